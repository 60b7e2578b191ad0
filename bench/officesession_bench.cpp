// Converting a 50-page .docx to UTF-8 text from a cold office: OfficeSession (start a private
// office, connect, convert) against `soffice --headless --convert-to txt` on the same file, each
// with a fresh profile. Prints both medians and their ratio, and for scale the same conversion on
// the then warm office and the time the session takes to end it.

#include "benchstats.h"
#include "core/failure.h"
#include "platform/officesession.h"
#include "sofficepeer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace korvo;

using korvo::bench::median;

namespace {

constexpr int wantedPages = 50;
constexpr int rounds = 3;

// Paragraphs of English and Chinese sentences, the mix the program reads.
QByteArray documentText(int paragraphs)
{
    QRandomGenerator random(50);
    const QStringList english = {
        QStringLiteral("The reader follows the highlighted sentence while the "
                       "voice goes on."),
        QStringLiteral("Every chapter ends with a short list of new words and "
                       "their meanings."),
        QStringLiteral("Learners repeat the line after the speaker until it "
                       "sounds natural."),
    };
    const QStringList chinese = {
        QStringLiteral("读者跟着高亮的句子，一边听一边看。"),
        QStringLiteral("每一章的最后都有一张生词表和它们的意思。"),
        QStringLiteral("学习者跟着朗读，直到听起来自然为止。"),
    };
    QString text;
    for (int p = 0; p < paragraphs; ++p) {
        const int sentences = 4 + random.bounded(4);
        for (int s = 0; s < sentences; ++s) {
            const QStringList& pool = random.bounded(2) ? english : chinese;
            text += pool.at(random.bounded(pool.size())) + QLatin1Char(' ');
        }
        text += QLatin1Char('\n');
    }
    return "\xEF\xBB\xBF" + text.toUtf8();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

int pdfPages(const QString& pdf)
{
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    info.waitForFinished(-1);
    const auto match = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                           .match(QString::fromUtf8(info.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString soffice = OfficeSession::defaultProgram();
    if (!folder.isValid() || !QFileInfo(soffice).isExecutable()) {
        std::fprintf(stderr, "needs a temporary folder and LibreOffice (%s)\n",
                     qPrintable(soffice));
        return 1;
    }
    const QString source = folder.filePath(QStringLiteral("book.txt"));
    const QString docx = folder.filePath(QStringLiteral("book.docx"));
    const QString pdf = folder.filePath(QStringLiteral("book.pdf"));

    // Made once, outside the measurement: a .docx of about 50 pages.
    int pages = 0;
    try {
        OfficeSession maker;
        int paragraphs = 250;
        for (int attempt = 0; attempt < 3 && pages != wantedPages; ++attempt) {
            if (pages > 0)
                paragraphs = paragraphs * wantedPages / pages;
            if (!writeFile(source, documentText(paragraphs)))
                return 1;
            maker.storeCopy(source, docx, QStringLiteral("MS Word 2007 XML"));
            maker.storeCopy(docx, pdf, QStringLiteral("writer_pdf_Export"));
            pages = pdfPages(pdf);
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "cannot make the document: %s\n", qPrintable(failure.description()));
        return 1;
    }

    std::vector<double> peerTimes;
    std::vector<double> ourTimes;
    std::vector<double> warmTimes;
    std::vector<double> endTimes;
    qint64 ourBytes = 0;
    qint64 peerBytes = 0;
    std::vector<double> aheadTimes;
    for (int round = 0; round < rounds; ++round) {
        // The peer: its own fresh profile too, so both start cold.
        const auto peer = bench::convertWithSoffice(soffice, docx, QStringLiteral("txt"),
                                                    QStringLiteral("book.txt"));
        peerTimes.push_back(peer.milliseconds);
        peerBytes = peer.outputBytes;
        if (peerBytes <= 0) {
            std::fprintf(stderr, "soffice --convert-to made no text: %s\n",
                         peer.output.constData());
            return 1;
        }

        const QString output = folder.filePath(QStringLiteral("ours-%1.txt").arg(round));
        QElapsedTimer timer;
        timer.start();
        try {
            OfficeSession session;
            session.convertToText(docx, output);
            ourTimes.push_back(timer.nsecsElapsed() / 1e6);
            // The same file again, for the share of the office's start in the cold time.
            QElapsedTimer warm;
            warm.start();
            session.convertToText(docx, output);
            warmTimes.push_back(warm.nsecsElapsed() / 1e6);
            timer.restart();
        } catch (const Failure& failure) {
            std::fprintf(stderr, "OfficeSession failed: %s\n", qPrintable(failure.description()));
            return 1;
        }
        endTimes.push_back(timer.nsecsElapsed() / 1e6);
        ourBytes = QFileInfo(output).size();

        // As in the program: the office is started in the background when the window shows,
        // and is up by the time the user has picked a document.
        try {
            OfficeSession session;
            session.warmUp();
            // Ready to serve: a one-line text goes through, as no document of the user has.
            const QString tiny = folder.filePath(QStringLiteral("tiny.txt"));
            QFile note(tiny);
            if (note.open(QIODevice::WriteOnly))
                note.write("ready\n");
            note.close();
            session.convertToText(tiny, output);
            QElapsedTimer first;
            first.start();
            session.convertToText(docx, output);
            aheadTimes.push_back(first.nsecsElapsed() / 1e6);
        } catch (const Failure& failure) {
            std::fprintf(stderr, "OfficeSession failed: %s\n", qPrintable(failure.description()));
            return 1;
        }
    }

    const double peer = median(peerTimes);
    const double ours = median(ourTimes);
    std::printf("document: %d pages .docx, text %lld bytes (ours), %lld bytes "
                "(soffice)\n",
                pages, static_cast<long long>(ourBytes), static_cast<long long>(peerBytes));
    std::printf("soffice --convert-to txt:       %8.1f ms (median of %d)\n", peer, rounds);
    std::printf("OfficeSession, text ready:      %8.1f ms (median of %d; target: "
                "at most 3000)\n",
                ours, rounds);
    std::printf("OfficeSession, warm office:     %8.1f ms (median of %d)\n", median(warmTimes),
                rounds);
    std::printf("OfficeSession, ending office:   %8.1f ms (median of %d)\n", median(endTimes),
                rounds);
    std::printf("ratio OfficeSession / soffice:  %.2f\n", ours / peer);
    const double ahead = median(aheadTimes);
    std::printf("first document, office started ahead: %8.1f ms (median of %d)\n", ahead, rounds);
    std::printf("ratio started ahead / soffice:  %.2f (target: at most 0.3)\n", ahead / peer);
    return 0;
}
