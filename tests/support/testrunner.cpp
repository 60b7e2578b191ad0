#include "support/testrunner.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <clocale>

namespace korvo::test {

int runTests(int argc, char* argv[])
{
    qputenv("LC_ALL", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace korvo::test
