// A program that keeps a warm office and nothing else, for the test that kills it.
#include "platform/officesession.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    korvo::OfficeSession office;
    office.warmUp();
    std::printf("%lld\n", static_cast<long long>(office.processId()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
