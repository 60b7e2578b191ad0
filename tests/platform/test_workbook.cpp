#include "core/failure.h"
#include "core/longoperation.h"
#include "platform/officesession.h"
#include "platform/workbook.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"
#include "support/testworkbook.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace korvo;

namespace {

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

const QVector<QStringList> kAnimalTexts = {
    {"cat", "猫", ""},
    {"to be|not", "sein|nicht", "0"},
    {"42.5", "2024-03-05", "1"},
    {"2", "dogs", ""},
    {"", "", ""},
    {"last", "letzte", ""},
};

QVector<QStringList> texts(const QVector<WorkbookRow>& rows)
{
    QVector<QStringList> result;
    for (const WorkbookRow& row : rows)
        result.append({row.a, row.b, row.c});
    return result;
}

bool isOle2(const QString& path)
{
    return test::readAll(path).startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}

class WorkbookTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_session = new OfficeSession;
    }
    static void TearDownTestSuite()
    {
        delete s_session;
        s_session = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
    }

    // A workbook the office makes from kSheets, in the format of the given export filter.
    QString makeWorkbook(const QString& name, const QString& filter)
    {
        const QString source = m_folder.filePath(QStringLiteral("source.fods"));
        test::writeAll(source, test::flatSpreadsheet(kSheets));
        const QString workbook = m_folder.filePath(name);
        s_session->storeCopy(source, workbook, filter);
        QFile::remove(source);
        return workbook;
    }

    static OfficeSession* s_session;
    QTemporaryDir m_folder;
};

OfficeSession* WorkbookTest::s_session = nullptr;

TEST_F(WorkbookTest, MarkWrittenIntoAnXlsIsReadBackFromTheStoredFile)
{
    const QString path =
        makeWorkbook(QStringLiteral("Words 词.xls"), QStringLiteral("MS Excel 97"));
    {
        Workbook workbook(*s_session);
        workbook.open(path);
        EXPECT_EQ(workbook.sheetNames(), (QStringList{"Animals", "空白"}));
        const int last = workbook.lastUsedRow(QStringLiteral("Animals"));
        EXPECT_EQ(last, 6);
        EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), last)), kAnimalTexts);
        EXPECT_EQ(workbook.lastUsedRow(QStringLiteral("空白")), 1);
        workbook.writeText(QStringLiteral("Animals"), 1, 3, QStringLiteral("1"));
        workbook.store();
        workbook.close();
        EXPECT_FALSE(workbook.isOpen());
    }
    // Stored in place, still an .xls, and nothing left beside it (no lock file).
    EXPECT_TRUE(isOle2(path));
    EXPECT_EQ(test::folderSnapshot(m_folder.path()).keys(),
              QStringList{QStringLiteral("Words 词.xls")});

    Workbook again(*s_session);
    again.open(path);
    auto expected = kAnimalTexts;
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
        Workbook workbook(*s_session);
        workbook.open(path);
        EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), 6)), kAnimalTexts);
        workbook.writeText(QStringLiteral("Animals"), 6, 3, QStringLiteral("1"));
        workbook.store();
        workbook.close();
        EXPECT_TRUE(test::readAll(path).startsWith(before.left(2))) << "format changed";
        workbook.open(path);
        EXPECT_EQ(workbook.readRows(QStringLiteral("Animals"), 6).at(5).c, QStringLiteral("1"));
    }
}

TEST_F(WorkbookTest, BadWorkbooksFailWithTheirPathAndChangeNothing)
{
    const QString missing = m_folder.filePath(QStringLiteral("Missing.xls"));
    const QString noise = m_folder.filePath(QStringLiteral("Noise.xls"));
    QByteArray bytes(4096, '\0');
    for (int index = 0; index < bytes.size(); ++index)
        bytes[index] = char((index * 7919) % 251);
    test::writeAll(noise, bytes);
    const QString text = m_folder.filePath(QStringLiteral("Letter.odt"));
    const QString source = m_folder.filePath(QStringLiteral("letter.txt"));
    test::writeAll(source, "Dear reader,\n");
    s_session->storeCopy(source, text, QStringLiteral("writer8"));
    QFile::remove(source);
    const auto before = test::folderSnapshot(m_folder.path());

    for (const QString& path : {missing, noise, text}) {
        SCOPED_TRACE(path.toStdString());
        Workbook workbook(*s_session);
        try {
            workbook.open(path);
            ADD_FAILURE() << "opened";
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.description().contains(QDir::toNativeSeparators(path)))
                << failure.description().toStdString();
        }
        EXPECT_FALSE(workbook.isOpen());
        EXPECT_THROW(workbook.sheetNames(), Failure);
    }
    EXPECT_EQ(test::folderSnapshot(m_folder.path()), before);
}

TEST_F(WorkbookTest, AReadOnlyWorkbookIsReadButNotStored)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not bind root";
    const QString path = makeWorkbook(QStringLiteral("Locked.xls"), QStringLiteral("MS Excel 97"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup));
    const QByteArray before = test::readAll(path);
    Workbook workbook(*s_session);
    workbook.open(path);
    EXPECT_EQ(texts(workbook.readRows(QStringLiteral("Animals"), 6)), kAnimalTexts);
    workbook.writeText(QStringLiteral("Animals"), 1, 3, QStringLiteral("1"));
    try {
        workbook.store();
        ADD_FAILURE() << "stored into a read-only file";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.description().contains(QLatin1String("read-only")))
            << failure.description().toStdString();
    }
    EXPECT_EQ(test::readAll(path), before);
}

TEST(WorkbookStop, AStopRequestEndsTheWaitForTheOfficeAndTheOffice)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Words.xls"));
    test::writeAll(path, "never read");
    OfficeSession session;
    Workbook workbook(session);
    {
        // Asked while the office is starting up.
        LongOperation busy;
        QTimer::singleShot(0, [] { LongOperation::requestStop(); });
        try {
            workbook.open(path);
            ADD_FAILURE() << "opened";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), Workbook::kStopped);
        }
    }
    EXPECT_EQ(session.processId(), 0);
    EXPECT_FALSE(workbook.isOpen());

    // Asked while the office hangs in a call: the call ends at once, not at its time limit.
    const QString words = folder.filePath(QStringLiteral("Words.fods"));
    test::writeAll(words, test::flatSpreadsheet(kSheets));
    workbook.open(words);
    const qint64 office = session.processId();
    ASSERT_NE(office, 0);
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
            EXPECT_EQ(failure.number(), Workbook::kStopped);
        }
    }
    EXPECT_LT(clock.elapsed(), 60000) << "waited for the time limit";
    EXPECT_EQ(session.processId(), 0);
    EXPECT_FALSE(workbook.isOpen());
}

// The office dies between two calls (killed, or crashed): the next call fails with a reason
// and the program lives on.
TEST(WorkbookStop, AnOfficeThatDiesFailsTheNextCall)
{
    QTemporaryDir folder;
    const QString words = folder.filePath(QStringLiteral("Words.fods"));
    test::writeAll(words, test::flatSpreadsheet(kSheets));
    OfficeSession session;
    Workbook workbook(session);
    workbook.open(words);
    const qint64 office = session.processId();
    ASSERT_NE(office, 0);
    ASSERT_EQ(::kill(pid_t(-office), SIGKILL), 0);
    QElapsedTimer clock;
    clock.start();
    try {
        for (int call = 0; call < 50; ++call)
            workbook.sheetNames();
        ADD_FAILURE() << "a dead office answered";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.description().contains(QStringLiteral("ended unexpectedly")))
            << failure.description().toStdString();
    }
    // Not after a new office has been started for a document it cannot have.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(workbook.isOpen());
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Words.fods")});
    // The next workbook opens on a new office.
    workbook.open(words);
    EXPECT_EQ(workbook.sheetNames().size(), kSheets.size());
    workbook.close();
}

} // namespace
