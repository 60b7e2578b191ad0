/*
 * Chooses how the program runs, checked in this order: as a render worker, as a command-line run,
 * or as the windowed program.
 */
#include "app/mainprogram.h"
#include "cli/commandlineexport.h"
#include "cli/commandlineoptions.h"
#include "export/workers/renderworker.h"
#include "gui/busywindows.h"
#include "gui/qtdialogs.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (korvo::isRenderWorker(argc, argv))
        return korvo::runRenderWorker(argc, argv);
    // --export, --list-voices and --help run without a window (and without a display).
    if (korvo::wantsCommandLine(argc, argv))
        return korvo::runCommandLine(argc, argv);
    QApplication application(argc, argv);
    korvo::QtDialogs::install();
    korvo::BusyWindows::install();
    korvo::MainProgram program;
    // A failed start exits with status 1 before any event loop runs.
    if (!program.start())
        return 1;
    return QApplication::exec();
}
