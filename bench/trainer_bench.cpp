// The vocabulary trainer on a 10,000-row .xls: from the open command to the first question shown,
// office start included, against `soffice --headless --convert-to csv` of the same file (each with
// a fresh profile); then the time to answer a question (the right choice, so a new question is
// drawn and shown), without and with reading aloud.

#include "benchdialogs.h"
#include "benchstats.h"
#include "core/failure.h"
#include "platform/officesession.h"
#include "sofficepeer.h"
#include "trainer/frm_words.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdio>
#include <vector>

using namespace korvo;

using korvo::bench::median;

namespace {

constexpr int kRows = 10000;
constexpr int kRounds = 3;
constexpr int kAnswers = 500;

// A flat OpenDocument spreadsheet: word and meaning in columns A and B, no marks.
QByteArray wordList()
{
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\""
        " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Words\">\n");
    for (int row = 1; row <= kRows; ++row)
        xml += QStringLiteral("<table:table-row><table:table-cell office:value-type=\"string\">"
                              "<text:p>word%1</text:p></table:table-cell><table:table-cell "
                              "office:value-type=\"string\"><text:p>Bedeutung %1 意思</text:p>"
                              "</table:table-cell></table:table-row>\n")
                   .arg(row);
    xml += QStringLiteral("</table:table></office:spreadsheet></office:body></office:document>\n");
    return xml.toUtf8();
}

// Median milliseconds of answering the right choice count times.
double answerTime(frm_Words& window, int count)
{
    const auto choices = window.findChildren<QRadioButton*>(QStringLiteral("rdo_Choice"));
    std::vector<double> times;
    for (int answer = 0; answer < count; ++answer) {
        int right = 0;
        while (right < 3 && choices.at(right)->text() != window.quiz().expectedAnswer())
            ++right;
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QElapsedTimer timer;
        timer.start();
        QApplication::sendEvent(choices.at(right), &space);
        times.push_back(timer.nsecsElapsed() / 1e6);
        QApplication::processEvents();
    }
    return median(times);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString soffice = OfficeSession::defaultProgram();
    if (!folder.isValid() || !QFileInfo(soffice).isExecutable()) {
        std::fprintf(stderr, "needs a temporary folder and LibreOffice (%s)\n",
                     qPrintable(soffice));
        return 1;
    }
    const QString source = folder.filePath(QStringLiteral("words.fods"));
    const QString xls = folder.filePath(QStringLiteral("words.xls"));
    {
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(wordList()) <= 0)
            return 1;
    }
    try {
        OfficeSession().storeCopy(source, xls, QStringLiteral("MS Excel 97"));
    } catch (const Failure& failure) {
        std::fprintf(stderr, "cannot make the workbook: %s\n", qPrintable(failure.description()));
        return 1;
    }

    korvo::bench::PrintedDialogs dialogs;
    dialogs.openTarget = xls;
    setDialogs(&dialogs);

    std::vector<double> peerTimes;
    std::vector<double> ourTimes;
    std::vector<double> closeTimes;
    std::vector<double> warmTimes;
    double answerPlain = 0;
    double answerRead = 0;
    int entries = 0;
    for (int round = 0; round < kRounds; ++round) {
        const auto peer = bench::convertWithSoffice(soffice, xls, QStringLiteral("csv"),
                                                    QStringLiteral("words.csv"));
        peerTimes.push_back(peer.milliseconds);
        if (peer.outputBytes <= 0) {
            std::fprintf(stderr, "soffice --convert-to made no csv: %s\n", peer.output.constData());
            return 1;
        }

        OfficeSession office;
        frm_Words window(
            office, [] { return QStringList{QStringLiteral("EN_US_English")}; },
            [] { return QString(); });
        window.showTrainer();
        auto* open = window.findChild<QPushButton*>(QStringLiteral("cmd_SeekDict"));
        QElapsedTimer timer;
        timer.start();
        open->click();
        ourTimes.push_back(timer.nsecsElapsed() / 1e6);
        if (window.findChild<QTextEdit*>(QStringLiteral("Label1"))->toPlainText().isEmpty()) {
            std::fprintf(stderr, "no question was asked\n");
            return 1;
        }
        entries = window.quiz().entryCount();
        if (round == 0) {
            answerPlain = answerTime(window, kAnswers);
            window.findChild<QCheckBox*>(QStringLiteral("chk_Read"))->setChecked(true);
            answerRead = answerTime(window, 50);
        }
        // The same workbook again on the running office (saves and closes it first).
        timer.restart();
        open->click();
        warmTimes.push_back(timer.nsecsElapsed() / 1e6);
        timer.restart();
        window.close();
        closeTimes.push_back(timer.nsecsElapsed() / 1e6);
    }
    setDialogs(nullptr);

    const double peer = median(peerTimes);
    const double ours = median(ourTimes);
    std::printf("workbook: %d rows .xls, %d entries loaded\n", kRows, entries);
    std::printf("soffice --convert-to csv:          %8.1f ms (median of %d)\n", peer, kRounds);
    std::printf("open to first question:            %8.1f ms (median of %d; target: at most "
                "3000)\n",
                ours, kRounds);
    std::printf("ratio trainer / soffice:           %.2f\n", ours / peer);
    std::printf("open again, office running:        %8.1f ms (median of %d)\n", median(warmTimes),
                kRounds);
    std::printf("close (save, end office):          %8.1f ms (median of %d)\n", median(closeTimes),
                kRounds);
    std::printf("answering, right choice:           %8.3f ms (median of %d; target: under 5)\n",
                answerPlain, kAnswers);
    std::printf("answering, read aloud:             %8.3f ms (median of 50)\n", answerRead);
    std::printf("ratio answer / 5 ms target:        %.3f\n", answerPlain / 5.0);
    return 0;
}
