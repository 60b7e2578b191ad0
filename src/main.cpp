#include "app/form1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/korvo/korvo.svg")));

    korvo::Form1 window(nullptr);
    if (!window.startUp())
        return 1;
    window.show();
    return QApplication::exec();
}
