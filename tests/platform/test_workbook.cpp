/*
 * Drives Workbook against a real office process reached through OfficeSession. Workbooks made from
 * kSheets are opened, read, marked in column 3 and stored in place. The tests check formats,
 * failures that name the path, read-only and locked files, stop requests, offices that die, and
 * the lock and temporary files left beside a workbook. Most tests share the office and folder of
 * the OfficeTest fixture; the WorkbookStop tests start their own OfficeSession so they can freeze
 * or kill it. A fresh open after close shows what actually reached the disk.
 */
#include "core/failure.h"
#include "core/longoperation.h"
#include "platform/officesession.h"
#include "platform/workbook.h"
#include "support/officetest.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace korvo;

namespace {

// Cells with a #n:, #d:, #f: or #s: prefix read back as kAnimalTexts shows, e.g. #f:1+1 as 2 and
// #s:dog;s as dogs. The blank fifth row before "last" makes the last used row 6, and the second
// sheet has no rows at all.
const QList<test::TestSheet> kSheets = {
    {QStringLiteral("Animals"),
     {
         {QStringLiteral("cat"), QStringLiteral("猫"), QString()},
         {QStringLiteral("to be|not"), QStringLiteral("sein|nicht"), QStringLiteral("0")},
         {QStringLiteral("#n:42.5"), QStringLiteral("#d:2024-03-05"), QStringLiteral("1")},
         {QStringLiteral("#f:1+1"), QStringLiteral("#s:dog;s"), QString()},
         {QString(), QString(), QString()},
         {QStringLiteral("last"), QStringLiteral("letzte"), QString()},
     }},
    {QStringLiteral("空白"), {}},
};

// Element i holds sheet row i+1, so column 3 of row 1 is [0][2].
const QVector<QStringList> kAnimalTexts = {
    {"cat", "猫", ""},
    {"to be|not", "sein|nicht", "0"},
    {"42.5", "2024-03-05", "1"},
    {"2", "dogs", ""},
    {"", "", ""},
    {"last", "letzte", ""},
};

// Flattens each row to its columns a, b and c, so a read compares directly with kAnimalTexts.
QVector<QStringList> texts(const QVector<WorkbookRow>& rows)
{
    QVector<QStringList> result;
    for (const WorkbookRow& row : rows)
        result.append({row.a, row.b, row.c});
    return result;
}

// A flat workbook of kSheets, written without an office.
QString flatWorkbookIn(const QTemporaryDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    test::writeAll(path, test::flatSpreadsheet(kSheets));
    return path;
}

// Compares the first eight bytes with the OLE2 compound file signature, so a store that rewrote an
// .xls in another format fails the check.
bool isOle2(const QString& path)
{
    return test::readAll(path).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

class WorkbookTest : public test::OfficeTest
{
protected:
    // A workbook the office makes from kSheets, in the format of the given export filter.
    QString makeWorkbook(const QString& name, const QString& filter)
    {
        return OfficeTest::makeWorkbook(name, kSheets, filter);
    }
};

TEST_F(WorkbookTest, MarkWrittenIntoAnXlsIsReadBackFromTheStoredFile)
{
    const QString path =
        makeWorkbook(QStringLiteral("Words 词.xls"), QStringLiteral("MS Excel 97"));
    {
        Workbook workbook(office());
        workbook.open(path);
        EXPECT_EQ(workbook.sheetNames(), (QStringList{"Animals", "空白"}));
        // Row 5 is blank, so 6 shows the last used row is found past empty rows.
        const int last = workbook.lastUsedRow(QStringLiteral("Animals"));
        EXPECT_EQ(last, 6);
        EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), last)), kAnimalTexts);
        // An empty sheet reports row 1, not 0.
        EXPECT_EQ(workbook.lastUsedRow(QStringLiteral("空白")), 1);
        // Rows and columns count from 1, so row 1, column 3 is field c of the first row.
        workbook.writeText(QStringLiteral("Animals"), 1, 3, QStringLiteral("1"));
        workbook.store();
        workbook.close();
        EXPECT_FALSE(workbook.isOpen());
    }
    // Stored in place, still an .xls, and nothing left beside it (no lock file).
    EXPECT_TRUE(isOle2(path));
    // The folder must hold only the workbook: no lock or temporary file outlives close.
    EXPECT_EQ(test::folderSnapshot(m_folder.path()).keys(),
              QStringList{QStringLiteral("Words 词.xls")});

    Workbook again(office());
    again.open(path);
    auto expected = kAnimalTexts;
    // Only the written cell differs from what was read before the store.
    expected[0][2] = QStringLiteral("1");
    EXPECT_EQ(texts(again.readRows(QStringLiteral("Animals"), 6)), expected);
}

TEST_F(WorkbookTest, OtherWorkbookFormatsWorkTheSame)
{
    const struct
    {
        const char* name;
        const char* filter;
    } cases[] = {{"Words.xlsx", "Calc MS Excel 2007 XML"}, {"Words.ods", "calc8"}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString path =
            makeWorkbook(QString::fromLatin1(row.name), QString::fromLatin1(row.filter));
        const QByteArray before = test::readAll(path);
        Workbook workbook(office());
        workbook.open(path);
        EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), 6)), kAnimalTexts);
        workbook.writeText(QStringLiteral("Animals"), 6, 3, QStringLiteral("1"));
        workbook.store();
        workbook.close();
        // The first two bytes mark the kind of file, so a store that wrote another kind shows up
        // here.
        EXPECT_TRUE(test::readAll(path).startsWith(before.left(2))) << "format changed";
        // Reopening after close reads the stored file; row 6 is element 5.
        workbook.open(path);
        EXPECT_EQ(workbook.readRows(QStringLiteral("Animals"), 6).at(5).c, QStringLiteral("1"));
    }
}

TEST_F(WorkbookTest, BadWorkbooksFailWithTheirPathAndChangeNothing)
{
    const QString missing = m_folder.filePath(QStringLiteral("Missing.xls"));
    const QString noise = m_folder.filePath(QStringLiteral("Noise.xls"));
    // A fixed, repeatable pattern of bytes with an .xls name and no workbook inside.
    QByteArray bytes(4096, '\0');
    for (int index = 0; index < bytes.size(); ++index)
        bytes[index] = char((index * 7919) % 251);
    test::writeAll(noise, bytes);
    // A text document made by the office: a valid file, but not a spreadsheet.
    const QString text = makeFile(QStringLiteral("Letter.odt"), QStringLiteral("writer8"),
                                  "Dear reader,\n", QStringLiteral("letter.txt"));
    // Taken after all three files exist, so any lock or temporary file a failed open leaves shows
    // as a difference.
    const auto before = test::folderSnapshot(m_folder.path());

    for (const QString& path : {missing, noise, text}) {
        SCOPED_TRACE(path.toStdString());
        Workbook workbook(office());
        try {
            workbook.open(path);
            ADD_FAILURE() << "opened";
        } catch (const Failure& failure) {
            // The description must contain the path written with native separators.
            EXPECT_TRUE(failure.description().contains(QDir::toNativeSeparators(path)))
                << failure.description().toStdString();
        }
        EXPECT_FALSE(workbook.isOpen());
        // A failed open leaves the workbook closed, so calls that need an open workbook throw.
        EXPECT_THROW(workbook.sheetNames(), Failure);
    }
    EXPECT_EQ(test::folderSnapshot(m_folder.path()), before);
}

TEST_F(WorkbookTest, AReadOnlyWorkbookIsReadButNotStored)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QString path = makeWorkbook(QStringLiteral("Locked.xls"), QStringLiteral("MS Excel 97"));
    // Owner and group may only read, so the office can open the file but not write it.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    const QByteArray before = test::readAll(path);
    Workbook workbook(office());
    workbook.open(path);
    EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), 6)), kAnimalTexts);
    // The write succeeds in the open document; only the store is refused, with a reason naming
    // read-only.
    workbook.writeText(QStringLiteral("Animals"), 1, 3, QStringLiteral("1"));
    try {
        workbook.store();
        ADD_FAILURE() << "stored into a read-only file";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.description().contains(QLatin1String("read-only")))
            << failure.description().toStdString();
    }
    // The refused store must leave the file's bytes exactly as they were.
    EXPECT_EQ(test::readAll(path), before);
}

TEST(WorkbookStop, AStopRequestEndsTheWaitForTheOfficeAndTheOffice)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Words.xls"));
    // The content is no workbook; the stop comes while the office is still starting, before
    // anything is opened.
    test::writeAll(path, "never read");
    OfficeSession session;
    Workbook workbook(session);
    {
        // Asked while the office is starting up.
        LongOperation busy;
        // The zero-delay timer fires only once open runs the event loop while it waits, so the
        // stop lands during that wait.
        QTimer::singleShot(0, [] { LongOperation::requestStop(); });
        try {
            workbook.open(path);
            ADD_FAILURE() << "opened";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), FailureNumber::kStopped);
        }
    }
    // A process id of 0 shows the stop ended the starting office, not only the wait for it.
    EXPECT_EQ(session.processId(), 0);
    EXPECT_FALSE(workbook.isOpen());

    // Asked while the office hangs in a call: the call ends at once, not at its time limit.
    const QString words = flatWorkbookIn(folder, "Words.fods");
    workbook.open(words);
    const qint64 office = session.processId();
    ASSERT_NE(office, 0);
    // A negative pid sends SIGSTOP to the whole process group, so the office freezes and never
    // answers sheetNames.
    ASSERT_EQ(::kill(pid_t(-office), SIGSTOP), 0);
    QElapsedTimer clock;
    clock.start();
    {
        LongOperation busy;
        QTimer::singleShot(0, [] { LongOperation::requestStop(); });
        try {
            workbook.sheetNames();
            ADD_FAILURE() << "a stopped office answered";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), FailureNumber::kStopped);
        }
    }
    // The stop must end the frozen call well before its own time limit, and must also end the
    // office and close the workbook.
    EXPECT_LT(clock.elapsed(), 60000) << "waited for the time limit";
    EXPECT_EQ(session.processId(), 0);
    EXPECT_FALSE(workbook.isOpen());
}

// The office dies between two calls (killed, or crashed): the next call fails with a reason,
// the program lives on, and the lock the office kept beside the workbook goes.
TEST(WorkbookStop, AnOfficeThatDiesFailsTheNextCallAndLeavesNoLock)
{
    QTemporaryDir folder;
    const QString words = flatWorkbookIn(folder, "Words.fods");
    OfficeSession session;
    Workbook workbook(session);
    const struct
    {
        const char* after;
        // Each case runs one operation after the office was killed. The closing case records no
        // failure of its own, since close may either succeed or throw.
        std::function<void()> operation;
    } cases[] = {
        {"a call",
         [&] {
             workbook.sheetNames();
             ADD_FAILURE() << "a dead office answered";
         }},
        {"closing",
         [&] {
             workbook.close();
         }},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.after);
        workbook.open(words);
        // While the workbook is open the office keeps its lock beside it; the lock must be gone
        // once the death is noticed.
        ASSERT_TRUE(QFileInfo::exists(folder.filePath(QStringLiteral(".~lock.Words.fods#"))));
        test::killOffice(session.processId());
        QElapsedTimer clock;
        clock.start();
        // Any failure must give the office's unexpected end as its reason.
        try {
            row.operation();
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.description().contains(QStringLiteral("ended unexpectedly")))
                << failure.description().toStdString();
        }
        // Not after a new office has been started for a document it cannot have.
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_FALSE(workbook.isOpen());
        // Hidden files are listed too, because the lock file's name starts with a dot.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("Words.fods")});
    }
    // The next workbook opens on a new office.
    workbook.open(words);
    // kSheets has two sheets, so a working new office lists two names.
    EXPECT_EQ(workbook.sheetNames().size(), kSheets.size());
    workbook.close();
}

namespace {

// Kills an office group from a thread of its own the moment a file whose name starts with "lu"
// appears in the folder: the office stores through such a file and gets no time to finish.
class KillWhenStoring
{
public:
    // The watch and the eventfd are made before the thread starts. The thread then blocks in poll
    // on both until a created file's name starts with "lu" or the destructor signals the eventfd.
    KillWhenStoring(const QString& folder, qint64 group)
        : m_watch(::inotify_init1(IN_CLOEXEC)), m_stop(::eventfd(0, EFD_CLOEXEC))
    {
        ::inotify_add_watch(m_watch, QFile::encodeName(folder).constData(), IN_CREATE);
        m_thread = std::thread([this, group] {
            // Aligned for inotify_event, so each record in the buffer can be read through the cast
            // below.
            alignas(inotify_event) char events[4096];
            pollfd ready[2] = {{m_watch, POLLIN, 0}, {m_stop, POLLIN, 0}};
            // A signal on the eventfd ends the loop, and so does a poll error.
            while (::poll(ready, 2, -1) > 0 && !(ready[1].revents & POLLIN)) {
                const ssize_t size = ::read(m_watch, events, sizeof events);
                // One read may return several records. Each is a header followed by len bytes of
                // name, so at advances past both.
                for (ssize_t at = 0; at < size;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                    // The negative id kills the whole process group with SIGKILL. Returning ends
                    // the thread after the first match.
                    if (event->len > 0 && std::strncmp(event->name, "lu", 2) == 0) {
                        ::kill(pid_t(-group), SIGKILL);
                        m_killed = true;
                        return;
                    }
                    at += ssize_t(sizeof(inotify_event) + event->len);
                }
            }
        });
    }
    ~KillWhenStoring()
    {
        // Writing 1 to the eventfd wakes the poll, so the thread ends and join returns even when
        // no matching file ever appeared.
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_stop, &one, sizeof one);
        m_thread.join();
        ::close(m_watch);
        ::close(m_stop);
    }
    bool killed() const
    {
        return m_killed;
    }

private:
    int m_watch;
    int m_stop;
    // Atomic because the watch thread sets it and the test thread reads it.
    std::atomic<bool> m_killed{false};
    std::thread m_thread;
};

} // namespace

// An office killed while it stores a mark leaves its temporary file beside the workbook; it goes
// with the office's lock. The temporary files of a running office stay.
TEST(WorkbookStop, AnOfficeKilledWhileStoringLeavesNothingBesideTheWorkbook)
{
    QTemporaryDir folder;
    const QString words = flatWorkbookIn(folder, "Words.fods");
    OfficeSession session;
    Workbook workbook(session);
    workbook.open(words);
    workbook.writeText(QStringLiteral("Animals"), 1, 3, QStringLiteral("1"));
    const qint64 office = session.processId();
    {
        // The killer lives only around the store, so its thread is joined before the folder is
        // checked.
        KillWhenStoring killer(folder.path(), office);
        EXPECT_THROW(workbook.store(), Failure);
        // Shows the store failed because of the kill mid-store, not for another reason.
        ASSERT_TRUE(killer.killed());
    }
    // Waits for every process of the killed group to end before the folder is listed.
    ASSERT_TRUE(test::processGroupEnds(office));
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Words.fods")});

    // The same left by an office killed in another run: the next open clears it, but not the
    // file another running office is writing.
    QTemporaryDir elsewhere;
    const QString other = flatWorkbookIn(elsewhere, "Other.fods");
    OfficeSession otherSession;
    Workbook otherWorkbook(otherSession);
    otherWorkbook.open(other);
    // The first office is dead, so the only office of this program left running is the other one.
    const QList<qint64> running = test::officesOfThisProgram();
    ASSERT_EQ(running.size(), 1);
    // The names carry an office's process id: one from the killed office, one from the running
    // one.
    const QString dead = QStringLiteral("lu%1a1b2.tmp").arg(office);
    const QString live = QStringLiteral("lu%1c3d4.tmp").arg(running.first());
    test::writeAll(folder.filePath(dead), "half a workbook");
    test::writeAll(folder.filePath(live), "half a workbook");
    // Reopening starts a new office; the open clears the dead office's file and keeps the live
    // one's.
    workbook.open(words);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
              (QStringList{live, QStringLiteral("Words.fods")}));
    workbook.close();
    otherWorkbook.close();
}

// A workbook that a live office or another user has open is read but never written; the lock
// of an office that died is cleared, and the workbook is ours to mark.
TEST_F(WorkbookTest, LockedWorkbooksAreReadOnlyUnlessTheirOfficeDied)
{
    const QString path = makeWorkbook(QStringLiteral("Words.xls"), QStringLiteral("MS Excel 97"));
    // The office's lock for Words.xls sits beside it in the fixture folder.
    const QString lockPath = this->path(QStringLiteral(".~lock.Words.xls#"));
    OfficeSession other;
    Workbook holder(other);
    const struct
    {
        const char* holder;
        std::function<void()> hold;
        bool readOnly;
    } cases[] = {
        {"a live office", [&] { holder.open(path); }, true},
        {"an office that died",
         [&] {
             holder.open(path);
             test::killOffice(other.processId());
         },
         false},
        {"another user elsewhere",
         [&] {
             // A lock naming another user on another host, with no office of this program behind
             // it.
             test::writeAll(lockPath, ",Alice,elsewhere.example.org,01.01.2024 10:00,"
                                      "file:///home/alice/.config/libreoffice/4;");
         },
         true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.holder);
        row.hold();
        // Each holder must have left a lock before our workbook opens.
        const QByteArray lock = test::readAll(lockPath);
        ASSERT_FALSE(lock.isEmpty());
        const QByteArray before = test::readAll(path);

        // Opened on the fixture's office, a session separate from the holder's.
        Workbook workbook(office());
        workbook.open(path);
        // A live or foreign lock makes the workbook read-only; the lock of a dead office does not.
        EXPECT_EQ(workbook.isReadOnly(), row.readOnly);
        EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), 6)).at(5), kAnimalTexts.at(5));
        workbook.writeText(QStringLiteral("Animals"), 1, 3, QStringLiteral("1"));
        if (row.readOnly) {
            EXPECT_THROW(workbook.store(), Failure);
            workbook.close();
            EXPECT_EQ(test::readAll(path), before);
            EXPECT_EQ(test::readAll(lockPath), lock) << "the holder's lock was touched";
        } else {
            workbook.store();
            workbook.close();
            // After a store and close over a dead office's lock, that stale lock is gone as well.
            EXPECT_FALSE(QFileInfo::exists(lockPath));
            workbook.open(path);
            EXPECT_EQ(workbook.readRows(QStringLiteral("Animals"), 1).at(0).c, QStringLiteral("1"));
            workbook.close();
        }
        try {
            holder.close();
        } catch (const Failure&) {
            // its office was killed
        }
        // The lock written by hand in the last case has no office to remove it.
        QFile::remove(lockPath);
        EXPECT_EQ(test::folderSnapshot(m_folder.path()).keys(),
                  QStringList{QStringLiteral("Words.xls")});
    }
}

TEST_F(WorkbookTest, WritesAndStoresAskedForLaterReachTheFileInOrder)
{
    const QString path = makeWorkbook(QStringLiteral("Words.xls"), QStringLiteral("MS Excel 97"));
    Workbook workbook(office());
    workbook.open(path);
    // Both writes are only queued, yet isModified already counts them.
    workbook.writeTextLater(QStringLiteral("Animals"), 1, 3, QStringLiteral("1"));
    workbook.writeTextLater(QStringLiteral("Animals"), 6, 3, QStringLiteral("1"));
    EXPECT_TRUE(workbook.isModified());
    EventWait wait;
    std::optional<std::exception_ptr> outcome;
    // storeLater returns without waiting. Its callback gets a null exception_ptr on success, or
    // the error otherwise.
    workbook.storeLater([&](std::exception_ptr error) {
        outcome = error;
        wait.wake();
    });
    EXPECT_FALSE(outcome.has_value()) << "waited for the office";
    // Taken by the store asked for already.
    workbook.storeLater([](std::exception_ptr) { ADD_FAILURE() << "stored twice"; });
    // Runs the event loop for up to 60 seconds until the first callback has run.
    ASSERT_EQ(wait.until([&] { return outcome.has_value(); }, 60000), WaitResult::Done);
    EXPECT_EQ(*outcome, nullptr);
    // A finished store clears the modified state set by the queued writes.
    EXPECT_FALSE(workbook.isModified());

    // A read comes after the writes asked for before it.
    workbook.writeTextLater(QStringLiteral("Animals"), 2, 3, QStringLiteral("x"));
    // readRows waits for the write queued just before it, so it reads x. That write is never
    // stored, and the reread below shows close drops it.
    EXPECT_EQ(workbook.readRows(QStringLiteral("Animals"), 2).at(1).c, QStringLiteral("x"));
    workbook.close();

    // In the file: the two stored marks and nothing else changed.
    EXPECT_TRUE(isOle2(path));
    workbook.open(path);
    auto expected = kAnimalTexts;
    expected[0][2] = QStringLiteral("1");
    expected[5][2] = QStringLiteral("1");
    EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), 6)), expected);
    EXPECT_EQ(workbook.sheetNames(), (QStringList{"Animals", "空白"}));
    EXPECT_EQ(workbook.lastUsedRow(QStringLiteral("空白")), 1);
}

} // namespace
