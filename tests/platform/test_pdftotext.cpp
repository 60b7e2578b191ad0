/*
 * Tests the pdftotext wrapper on PDFs exported by an office session from known text lines, and on
 * a hand-built image-only PDF. They check where output goes, the failure numbers and reasons, a
 * missing program, and ending a hung converter. That converter is a shell script standing in for
 * pdftotext, stopped by a time limit or a stop request.
 */
#include "core/failure.h"
#include "core/longoperation.h"
#include "platform/officesession.h"
#include "platform/pdftotext.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

#include <gtest/gtest.h>

#include <optional>

#include "support/documentlines.h"
#include "support/testfiles.h"

using namespace korvo;
using test::failureOf;

namespace {

const QStringList kLines = test::documentLines();

// Splits on LF, trims each line and drops blank ones. The comparison with kLines therefore ignores
// layout spacing, stray CRs and empty lines.
QStringList textLines(const QByteArray& bytes)
{
    QStringList lines;
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    return lines;
}

// A PDF the office exports from a UTF-8 text of kLines; pdfFilterOptions may encrypt it.
void makePdf(const QString& pdfPath, const QString& pdfFilterOptions = {})
{
    const QString source = pdfPath + QStringLiteral(".source.txt");
    // A UTF-8 byte order mark, then the lines joined by LF with a final LF.
    test::writeAll(source, "\xEF\xBB\xBF" + kLines.join(QLatin1Char('\n')).toUtf8() + '\n');
    // A fresh session per PDF. It exports the temporary text beside the PDF, which is removed
    // afterwards.
    OfficeSession office;
    office.storeCopy(source, pdfPath, QStringLiteral("writer_pdf_Export"), pdfFilterOptions);
    QFile::remove(source);
}

// A one-page PDF holding only a picture, as a scanner makes it: no text layer at all.
QByteArray scannedPagePdf()
{
    // Draws one small inline image scaled up by the cm operator, with no text operators, so the
    // page has no text layer.
    const QByteArray content = "q 180 0 0 180 10 10 cm\n"
                               "BI /W 2 /H 2 /CS /RGB /BPC 8 /F /AHx ID\n"
                               "FF0000 00FF00 0000FF FFFFFF>\nEI Q\n";
    // Object numbers are the list index plus one, which matches the "2 0 R", "3 0 R" and "4 0 R"
    // references.
    const QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content +
            "endstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Each object's byte offset is recorded before it is appended, for the cross-reference
        // table.
        offsets.append(int(pdf.size()));
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    // objects.size() + 1 entries; entry 0 is the head of the free list.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (int offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    // startxref gives the byte offset of the xref keyword, taken before it was written.
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

TEST(PdfToText, ConvertsIntoTheGivenFileOnlyAndLeavesTheNeighbourAlone)
{
    QTemporaryDir folder;
    // Report.txt beside Report.pdf is the user's own file; a name with a leading dash must stay a
    // file name.
    const QString documents = folder.filePath(QStringLiteral("x.pdf.d"));
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString pdf = documents + QStringLiteral("/-Report 年度.pdf");
    makePdf(pdf);
    test::writeAll(documents + QStringLiteral("/-Report 年度.txt"), "the user's own notes\r\n");
    const auto before = test::folderSnapshot(documents);

    QTemporaryDir outputFolder;
    const QString output = outputFolder.filePath(QStringLiteral("open-1.txt"));
    // Creates the output beforehand, empty.
    test::writeAll(output, "");
    // Relative to the working folder, as a name like this would reach the options parser.
    const QString previous = QDir::currentPath();
    // The relative name is passed from inside the documents folder. The folder is restored before
    // any assertion, so a failed assertion cannot leave the working folder changed.
    ASSERT_TRUE(QDir::setCurrent(documents));
    const auto failure =
        failureOf([&] { PdfToText().convert(QStringLiteral("-Report 年度.pdf"), output); });
    QDir::setCurrent(previous);
    ASSERT_FALSE(failure.has_value()) << failure->description().toStdString();

    EXPECT_EQ(textLines(test::readAll(output)), kLines);
    // Nothing was added beside the PDF, and the neighbouring .txt still holds the user's notes.
    EXPECT_EQ(test::folderSnapshot(documents), before);
}

TEST(PdfToText, PageWithoutTextLayerGivesAnEmptyText)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Scan.pdf"));
    test::writeAll(pdf, scannedPagePdf());
    const QString output = folder.filePath(QStringLiteral("out.tmp"));
    PdfToText().convert(pdf, output);
    EXPECT_TRUE(test::readAll(output).trimmed().isEmpty()) << test::readAll(output).toStdString();
}

TEST(PdfToText, FailureShowsPdftotextsReason)
{
    QTemporaryDir folder;
    const QString encrypted = folder.filePath(QStringLiteral("Secret.pdf"));
    makePdf(encrypted, QStringLiteral(R"({"EncryptFile":{"type":"boolean","value":"true"},)"
                                      R"("DocumentOpenPassword":{"type":"string","value":"x"}})"));
    const QString notPdf = folder.filePath(QStringLiteral("Letter.pdf"));
    test::writeAll(notPdf, "Dear reader,\nthis is plain text behind a PDF name.\n");
    const QString scan = folder.filePath(QStringLiteral("Scan.pdf"));
    test::writeAll(scan, scannedPagePdf());
    const QString missing = folder.filePath(QStringLiteral("Missing.pdf"));

    // Each case writes to its own output. The last one points into a folder that does not exist,
    // so the failure comes from writing rather than reading.
    const struct
    {
        QString pdf;
        QString output;
        QString reason; // pdftotext's own words
    } cases[] = {
        {missing, folder.filePath(QStringLiteral("a.tmp")), QStringLiteral("Couldn't open file")},
        {notPdf, folder.filePath(QStringLiteral("b.tmp")), QStringLiteral("Couldn't")},
        {encrypted, folder.filePath(QStringLiteral("c.tmp")), QStringLiteral("password")},
        {scan, folder.filePath(QStringLiteral("no-such-folder/d.tmp")),
         QStringLiteral("Couldn't open text file")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.pdf.toStdString());
        const auto failure = failureOf([&] { PdfToText().convert(row.pdf, row.output); });
        ASSERT_TRUE(failure.has_value());
        // Every case fails as a component failure, naming the PDF path with native separators and
        // pdftotext's reason, case-insensitively.
        EXPECT_EQ(failure->number(), FailureNumber::kComponentFailure);
        EXPECT_TRUE(failure->description().contains(QDir::toNativeSeparators(row.pdf)))
            << failure->description().toStdString();
        EXPECT_TRUE(failure->description().contains(row.reason, Qt::CaseInsensitive))
            << failure->description().toStdString();
    }
}

TEST(PdfToText, MissingProgramNamesThePackage)
{
    QTemporaryDir folder;
    const QString pdf = folder.filePath(QStringLiteral("Scan.pdf"));
    test::writeAll(pdf, scannedPagePdf());
    const auto failure = failureOf([&] {
        // A program path that does not exist gives kFileNotFound and names the package to install.
        PdfToText(folder.filePath(QStringLiteral("bin/pdftotext")))
            .convert(pdf, folder.filePath(QStringLiteral("out.tmp")));
    });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), FailureNumber::kFileNotFound);
    EXPECT_TRUE(failure->description().contains(QLatin1String("poppler-utils")))
        << failure->description().toStdString();
}

// A converter that never ends: the time limit and a close request both end it, and the wait
// ends with it.
TEST(PdfToText, AHungConverterIsEndedByTheTimeLimitOrACloseRequest)
{
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("pdftotext"));
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    // The script writes its own pid and then execs sleep. The sleep keeps that pid, so the file
    // names the process that must be ended.
    test::writeAll(program, "#!/bin/sh\necho $$ > \"" + pidFile.toUtf8() + "\"\nexec sleep 600\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString pdf = folder.filePath(QStringLiteral("Book.pdf"));
    test::writeAll(pdf, scannedPagePdf());
    // True if the script never wrote its pid, or if the pid it wrote no longer exists (kill with
    // signal 0 fails). An unreadable pid counts as not gone.
    const auto gone = [&] {
        QFile file(pidFile);
        // Ended before it got this far.
        if (!file.open(QIODevice::ReadOnly))
            return true;
        const pid_t pid = file.readAll().trimmed().toInt();
        return pid > 0 && ::kill(pid, 0) != 0;
    };

    PdfToText converter(program);
    // 300 ms, so the time limit, not the script, ends the first run.
    converter.setTimeLimit(300);
    const auto timedOut =
        failureOf([&] { converter.convert(pdf, folder.filePath(QStringLiteral("out.tmp"))); });
    ASSERT_TRUE(timedOut.has_value());
    EXPECT_EQ(timedOut->number(), FailureNumber::kComponentFailure);
    EXPECT_TRUE(gone());

    // Removing the old pid file lets the second check see only the second run.
    QFile::remove(pidFile);
    // A ten-minute limit, so only the stop request can end the second run.
    converter.setTimeLimit(600000);
    LongOperation busy;
    // The timer can fire only if convert handles events while it waits. The stop request must then
    // make it throw OperationStopped and end the script.
    QTimer::singleShot(100, [] { LongOperation::requestStop(); });
    EXPECT_THROW(converter.convert(pdf, folder.filePath(QStringLiteral("out.tmp"))),
                 OperationStopped);
    EXPECT_TRUE(gone());
}

} // namespace
