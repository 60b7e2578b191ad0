#include "shownreporter.h"

#include <QApplication>
#include <QWidget>

// The peer: a minimal Qt program that opens one empty window.
int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    ShownReporter reporter;
    QWidget window;
    window.resize(939, 719);
    window.installEventFilter(&reporter);
    window.show();
    return QApplication::exec();
}
