#include "app/mainprogram.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    korvo::MainProgram program;
    if (!program.start())
        return 1;
    return QApplication::exec();
}
