#include "export/workers/renderworker.h"
#include "support/testrunner.h"

// The export starts its render workers from its own executable: here, this test program.
int main(int argc, char* argv[])
{
    if (korvo::isRenderWorker(argc, argv))
        return korvo::runRenderWorker(argc, argv);
    return korvo::test::runTests(argc, argv);
}
