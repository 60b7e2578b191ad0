#include "core/failure.h"
#include "platform/officesession.h"
#include "support/officetest.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <optional>
#include <unistd.h>

#include "support/documentlines.h"
#include "support/testfiles.h"

using namespace korvo;

namespace {

const QStringList kLines = test::documentLines();

// The text lines of a conversion, which must be UTF-8 without a byte order mark and with CR LF line
// ends.
QStringList convertedLines(const QByteArray& bytes)
{
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "byte order mark written";
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "line ends other than CR LF";
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Why an operation failed; nothing when it succeeded.
std::optional<QString> failureText(const std::function<void()>& operation)
{
    const std::optional<Failure> failure = test::failureOf(operation);
    return failure ? std::optional<QString>(failure->description()) : std::nullopt;
}

class OfficeSessionTest : public test::OfficeTest
{
protected:
    // A document made by the office from a UTF-8 text of kLines.
    QString makeDocument(const QString& name, const QString& filter, const QString& password = {})
    {
        return OfficeTest::makeDocument(name, filter, kLines, password);
    }
};

TEST_F(OfficeSessionTest, WordProcessorDocumentsConvertBackToTheirUtf8Text)
{
    const struct
    {
        const char* name;
        const char* filter;
    } cases[] = {
        {"Letter.doc", "MS Word 97"},
        {"Letter.docx", "MS Word 2007 XML"},
        {"Letter.odt", "writer8"},
        {"Letter.rtf", "Rich Text Format"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const QString document =
            makeDocument(QString::fromLatin1(row.name), QString::fromLatin1(row.filter));
        const QString output = path(QStringLiteral("converted.tmp"));
        office().convertToText(document, output);
        EXPECT_EQ(convertedLines(test::readAll(output)), kLines);
    }
}

TEST_F(OfficeSessionTest, ConversionWritesOnlyIntoTheOutputFile)
{
    // A folder and name with blanks, CJK and URL characters; a text file of the same base name
    // beside the document must survive.
    const QString folder = path(QStringLiteral("报告 #1 100%"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString made =
        makeDocument(QStringLiteral("made.docx"), QStringLiteral("MS Word 2007 XML"));
    const QString document = folder + QStringLiteral("/Report 年度.docx");
    ASSERT_TRUE(QFile::rename(made, document));
    test::writeAll(folder + QStringLiteral("/Report 年度.txt"), "the user's own notes\r\n");
    const auto before = test::folderSnapshot(folder);

    QTemporaryDir outputFolder;
    const QString output = outputFolder.filePath(QStringLiteral("open-1.txt"));
    test::writeAll(output, "stale content of the caller's fresh temporary file, replaced");
    office().convertToText(document, output);

    EXPECT_EQ(convertedLines(test::readAll(output)), kLines);
    EXPECT_EQ(test::folderSnapshot(folder), before);
    EXPECT_EQ(test::folderSnapshot(outputFolder.path()).keys(),
              QStringList{QStringLiteral("open-1.txt")});
}

TEST_F(OfficeSessionTest, BadDocumentsFailWithAReasonInsteadOfHanging)
{
    const QString encryptedDoc = makeDocument(
        QStringLiteral("Secret.doc"), QStringLiteral("MS Word 97"), QStringLiteral("korvo-secret"));
    const QString encryptedOdt = makeDocument(
        QStringLiteral("Secret.odt"), QStringLiteral("writer8"), QStringLiteral("korvo-secret"));
    const QString directory = path(QStringLiteral("Folder.doc"));
    ASSERT_TRUE(QDir().mkpath(directory));
    const QString missing = path(QStringLiteral("Missing.docx"));

    const struct
    {
        QString document;
        QString reason; // part of the failure's description
    } cases[] = {
        {encryptedDoc, QStringLiteral("password")},
        {encryptedOdt, QStringLiteral("password")},
        {missing, QStringLiteral("File not found: ") + missing},
        {directory, directory},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.document.toStdString());
        const QString output = path(QStringLiteral("out.tmp"));
        const auto failure = failureText([&] { office().convertToText(row.document, output); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->contains(row.reason)) << failure->toStdString();
    }

    // Random bytes behind a word-processor name: a failure or an empty text, never garbage.
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator generator(20240501);
    for (char& byte : noise)
        byte = char(generator.bounded(256));
    const QString randomDoc = path(QStringLiteral("Noise.doc"));
    test::writeAll(randomDoc, noise);
    const QString output = path(QStringLiteral("noise.tmp"));
    const auto failure = failureText([&] { office().convertToText(randomDoc, output); });
    if (!failure)
        EXPECT_TRUE(test::readAll(output).isEmpty()) << "random bytes converted into text";
    else
        EXPECT_TRUE(failure->contains(randomDoc)) << failure->toStdString();

    // The session goes on serving after all of them.
    const QString good = makeDocument(QStringLiteral("Good.odt"), QStringLiteral("writer8"));
    office().convertToText(good, output);
    EXPECT_EQ(convertedLines(test::readAll(output)), kLines);
}

TEST_F(OfficeSessionTest, OfficeEndsWithItsSessionAndComesBackAfterACrashOrHang)
{
    const QString document = makeDocument(QStringLiteral("Plain.odt"), QStringLiteral("writer8"));
    const QString output = path(QStringLiteral("out.tmp"));
    const qint64 sharedOffice = office().processId();
    ASSERT_NE(sharedOffice, 0);

    auto session = std::make_unique<OfficeSession>();
    EXPECT_EQ(session->processId(), 0) << "the office starts with the first conversion";
    session->convertToText(document, output);
    const qint64 first = session->processId();
    ASSERT_NE(first, 0);
    EXPECT_NE(first, sharedOffice);

    // An office killed behind the session's back is replaced on the next conversion.
    ASSERT_EQ(::kill(pid_t(-first), SIGKILL), 0);
    QFile::remove(output);
    session->convertToText(document, output);
    EXPECT_EQ(convertedLines(test::readAll(output)), kLines);
    const qint64 second = session->processId();
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);

    // A hung office is ended at the time limit instead of blocking for good; the next
    // conversion gets a new one.
    ASSERT_EQ(::kill(pid_t(-second), SIGSTOP), 0);
    session->setTimeLimit(3000);
    const auto hang = failureText([&] { session->convertToText(document, output); });
    ASSERT_TRUE(hang.has_value());
    EXPECT_TRUE(hang->contains(QLatin1String("did not finish"))) << hang->toStdString();
    EXPECT_TRUE(test::processGroupEnds(second));
    session->setTimeLimit(120000);
    QFile::remove(output);
    session->convertToText(document, output);
    EXPECT_EQ(convertedLines(test::readAll(output)), kLines);
    const qint64 third = session->processId();
    ASSERT_NE(third, 0);

    // The office and its launcher are gone once the session is.
    session.reset();
    EXPECT_TRUE(test::processGroupEnds(third));

    // The other session's office was left alone throughout.
    EXPECT_EQ(office().processId(), sharedOffice);
    office().convertToText(document, output);
    EXPECT_EQ(convertedLines(test::readAll(output)), kLines);
}

TEST_F(OfficeSessionTest, RandomBytesAreRefusedBeforeTheOfficeIsAsked)
{
    QByteArray noise(256 * 1024, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919 + 13) % 251);
    const QString document = path(QStringLiteral("Noise.doc"));
    test::writeAll(document, noise);
    OfficeSession fresh;
    const auto failure =
        failureText([&] { fresh.convertToText(document, path(QStringLiteral("out.tmp"))); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->contains(QLatin1String("does not know"))) << failure->toStdString();
    EXPECT_EQ(fresh.processId(), 0);
}

// The office is started ahead of the first document and never outlives its program, even one
// that is killed.
TEST(WarmOffice, StartsAheadAndDiesWithItsProgram)
{
    QProcess holder;
    holder.start(QStringLiteral(KORVO_OFFICE_HOLDER), {});
    ASSERT_TRUE(holder.waitForReadyRead(60000));
    const qint64 office = holder.readLine().trimmed().toLongLong();
    ASSERT_GT(office, 0);
    EXPECT_TRUE(QFileInfo(QStringLiteral("/proc/%1/exe").arg(office))
                    .symLinkTarget()
                    .endsWith(QLatin1String("soffice.bin")));
    holder.kill();
    holder.waitForFinished();
    EXPECT_TRUE(test::processGroupEnds(office));
}

TEST(OfficeSessionWithoutOffice, FailureNamesWhatToInstall)
{
    QTemporaryDir folder;
    const QString document = folder.filePath(QStringLiteral("Letter.odt"));
    test::writeAll(document, "not converted: no office gets that far");
    const QString output = folder.filePath(QStringLiteral("out.tmp"));
    // A program that is not there, and one that ends at once instead of serving.
    for (const QString& program : {folder.filePath(QStringLiteral("no-such-office/soffice")),
                                   QStringLiteral("/bin/false")}) {
        SCOPED_TRACE(program.toStdString());
        OfficeSession session(program);
        try {
            session.convertToText(document, output);
            ADD_FAILURE() << "converted without an office";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), 429);
            EXPECT_TRUE(failure.description().contains(QLatin1String("libreoffice-writer-nogui")))
                << failure.description().toStdString();
        }
        EXPECT_EQ(session.processId(), 0);
    }
}

} // namespace
