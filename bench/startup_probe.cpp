#include "app/form1.h"
#include "app/mainprogram.h"
#include "shownreporter.h"

#include <QApplication>

// Starts the real program and reports when its main window is shown.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    ShownReporter reporter;
    korvo::MainProgram program;
    program.window().installEventFilter(&reporter);
    if (!program.start())
        return 1;
    return QApplication::exec();
}
