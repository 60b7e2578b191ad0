#include "support/officetest.h"

#include "platform/officesession.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace korvo::test {

namespace {

enum class Zombies { Left, Counted };

// The processes whose stat field at index (after the command name) is value: 1 the parent, 2 the
// process group.
QList<qint64> processesWith(int field, qint64 value, Zombies zombies)
{
    QList<qint64> found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs)) {
        const QByteArray stat = readAll(proc.filePath(pid + QStringLiteral("/stat")));
        // pid (comm) state ppid pgrp ...; comm may hold blanks, so count from its ')'.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 2 && (zombies == Zombies::Counted || fields[0] != "Z") &&
            fields[field].toLongLong() == value)
            found.append(pid.toLongLong());
    }
    return found;
}

} // namespace

void killOffice(qint64 processGroup)
{
    ASSERT_GT(processGroup, 0);
    ASSERT_EQ(::kill(pid_t(-processGroup), SIGKILL), 0);
    ASSERT_TRUE(processGroupEnds(processGroup));
}

bool processGroupEnds(qint64 processGroup)
{
    // A process whose first thread has ended shows as a zombie while its other threads still
    // hold its files (the office's sockets and locks); its descriptor reports the whole end.
    for (const qint64 pid : processesWith(2, processGroup, Zombies::Counted)) {
        const int descriptor = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
        if (descriptor < 0)
            continue; // gone already
        pollfd exit{descriptor, POLLIN, 0};
        const int ready = ::poll(&exit, 1, 20000);
        ::close(descriptor);
        if (ready <= 0)
            return false;
    }
    return true;
}

QList<qint64> officesOfThisProgram()
{
    QList<qint64> offices;
    for (const qint64 pid : processesWith(1, ::getpid(), Zombies::Left)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                .symLinkTarget()
                .endsWith(QLatin1String("soffice.bin")))
            offices.append(pid);
    }
    return offices;
}

OfficeSession* OfficeTest::s_office = nullptr;

void OfficeTest::SetUpTestSuite()
{
    s_office = new OfficeSession;
}

void OfficeTest::TearDownTestSuite()
{
    delete s_office;
    s_office = nullptr;
}

void OfficeTest::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
}

OfficeSession& OfficeTest::office()
{
    return *s_office;
}

QString OfficeTest::path(const QString& name) const
{
    return m_folder.filePath(name);
}

QString OfficeTest::makeFile(const QString& name, const QString& filter, const QByteArray& source,
                             const QString& sourceName, const QString& password)
{
    // The source stays out of the test's folder.
    QTemporaryDir scratch;
    const QString sourcePath = scratch.filePath(sourceName);
    writeAll(sourcePath, source);
    const QString made = path(name);
    office().storeCopy(sourcePath, made, filter, {}, password);
    return made;
}

QString OfficeTest::makeDocument(const QString& name, const QString& filter,
                                 const QStringList& lines, const QString& password)
{
    return makeFile(name, filter, "\xEF\xBB\xBF" + lines.join(QLatin1Char('\n')).toUtf8() + '\n',
                    QStringLiteral("source.txt"), password);
}

QString OfficeTest::makeWorkbook(const QString& name, const QList<TestSheet>& sheets,
                                 const QString& filter)
{
    return makeFile(name, filter, flatSpreadsheet(sheets), QStringLiteral("source.fods"));
}

} // namespace korvo::test
