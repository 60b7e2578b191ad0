#include "app/mainprogram.h"
#include "export/renderworker.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (korvo::isRenderWorker(argc, argv))
        return korvo::runRenderWorker(argc, argv);
    QApplication application(argc, argv);
    korvo::MainProgram program;
    if (!program.start())
        return 1;
    return QApplication::exec();
}
