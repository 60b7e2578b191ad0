/*
 * Entry point that hands its arguments to the shared test runner.
 */
#include "support/testrunner.h"

int main(int argc, char* argv[])
{
    return korvo::test::runTests(argc, argv);
}
