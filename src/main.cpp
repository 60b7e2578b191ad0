#include "app/commandlineexport.h"
#include "app/commandlineoptions.h"
#include "app/mainprogram.h"
#include "export/renderworker.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (korvo::isRenderWorker(argc, argv))
        return korvo::runRenderWorker(argc, argv);
    // --export, --list-voices and --help run without a window (and without a display).
    if (korvo::wantsCommandLine(argc, argv))
        return korvo::runCommandLine(argc, argv);
    QApplication application(argc, argv);
    korvo::MainProgram program;
    if (!program.start())
        return 1;
    return QApplication::exec();
}
