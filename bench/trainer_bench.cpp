// The vocabulary trainer on the program's office, already warm (as after the first paint): a 30-row
// and a 10,000-row .xls from the open command to the first question shown, against
// `soffice --headless --convert-to csv` of the same file (with a fresh profile, as a user would
// run it). Then the time to answer a question (the right choice, so a new question is drawn and
// shown), also while the marks of a click on "learnt" are being stored.

#include "benchdialogs.h"
#include "benchstats.h"
#include "core/failure.h"
#include "core/longoperation.h"
#include "platform/officesession.h"
#include "sofficepeer.h"
#include "trainer/frm_words.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace korvo;

using korvo::bench::median;

namespace {

// Each open round also starts a fresh soffice, so few rounds are run; results are medians.
constexpr int kRounds = 3;
// Answers for the plain median; read-aloud uses 50 and the paced run 100.
constexpr int kAnswers = 500;
// Clicks on "learnt", each waited on until its marks are stored.
constexpr int kMarks = 5;

// A flat OpenDocument spreadsheet: word and meaning in columns A and B, no marks.
QByteArray wordList(int rows)
{
    // Row n holds "wordn" and "Bedeutung n 意思", so wordList(2) gives rows word1 and word2; main
    // writes these UTF-8 bytes as .fods and has the office turn them into .xls.
    QString xml = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\""
        " office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\">"
        "<office:body><office:spreadsheet><table:table table:name=\"Words\">\n");
    for (int row = 1; row <= rows; ++row)
        xml += QStringLiteral("<table:table-row><table:table-cell office:value-type=\"string\">"
                              "<text:p>word%1</text:p></table:table-cell><table:table-cell "
                              "office:value-type=\"string\"><text:p>Bedeutung %1 意思</text:p>"
                              "</table:table-cell></table:table-row>\n")
                   .arg(row);
    xml += QStringLiteral("</table:table></office:spreadsheet></office:body></office:document>\n");
    return xml.toUtf8();
}

// This thread's processor time in milliseconds: what answering costs, without the waits of a
// busy machine.
double threadMilliseconds()
{
    // CLOCK_THREAD_CPUTIME_ID counts only this thread, so work in the office process or in other
    // threads is left out.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds of answering the right choice once; cpu gets the processor time it took.
double answerOnce(frm_Words& window, double* cpu = nullptr)
{
    const auto choices = window.findChildren<QRadioButton*>(QStringLiteral("rdo_Choice"));
    // Index of the radio button whose label equals the expected answer, searched among the first
    // three.
    int right = 0;
    while (right < 3 && choices.at(right)->text() != window.quiz().expectedAnswer())
        ++right;
    // A space key press sent straight to the right radio button, the way a keyboard answer
    // arrives.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    const double started = threadMilliseconds();
    QElapsedTimer timer;
    timer.start();
    // sendEvent runs the handler before it returns, so wall covers the work done inside it; work
    // the handler queues for later is not counted.
    QApplication::sendEvent(choices.at(right), &space);
    const double wall = timer.nsecsElapsed() / 1e6;
    // The processor time is only taken when a caller asks for it.
    if (cpu)
        *cpu = threadMilliseconds() - started;
    return wall;
}

// Median milliseconds of answering the right choice count times.
double answerTime(frm_Words& window, int count)
{
    std::vector<double> times;
    for (int answer = 0; answer < count; ++answer) {
        times.push_back(answerOnce(window));
        // Queued work runs between answers, outside the timed span, so it does not pile up over
        // 500 answers.
        QApplication::processEvents();
    }
    return median(times);
}

bool asksAQuestion(frm_Words& window)
{
    // A question counts as shown once Label1 holds any text.
    return !window.findChild<QTextEdit*>(QStringLiteral("Label1"))->toPlainText().isEmpty();
}

// rows is set by main; peer and ours are filled by measureOpen.
struct OpenTimes
{
    int rows = 0;
    double peer = 0;
    double ours = 0;
};

// Our open against the peer's conversion, each the median of kRounds.
bool measureOpen(OfficeSession& office, const QString& soffice, const QString& xls,
                 bench::PrintedDialogs& dialogs, OpenTimes& result)
{
    std::vector<double> peerTimes;
    std::vector<double> ourTimes;
    for (int round = 0; round < kRounds; ++round) {
        // soffice names its output after the input, e.g. words-30.xls becomes words-30.csv, so the
        // name passed must match for the size check.
        const auto peer =
            bench::convertWithSoffice(soffice, xls, QStringLiteral("csv"),
                                      QFileInfo(xls).completeBaseName() + QStringLiteral(".csv"));
        // Its exit code is not used; no file, or an empty one, ends the benchmark.
        if (peer.outputBytes <= 0) {
            std::fprintf(stderr, "soffice --convert-to made no csv: %s\n", peer.output.constData());
            return false;
        }
        peerTimes.push_back(peer.milliseconds);

        // The path the dialogs installed in main hand to the open command of this round's window.
        dialogs.openTarget = xls;
        frm_Words window(
            office, [] { return QStringList{QStringLiteral("EN_US_English")}; },
            [] { return QString(); });
        window.showTrainer();
        QElapsedTimer timer;
        timer.start();
        // Timed until click returns; the check after it lets the time stand only if a question was
        // shown by then.
        window.findChild<QPushButton*>(QStringLiteral("cmd_SeekDict"))->click();
        ourTimes.push_back(timer.nsecsElapsed() / 1e6);
        if (!asksAQuestion(window)) {
            std::fprintf(stderr, "no question was asked\n");
            return false;
        }
        window.close();
    }
    result.peer = median(peerTimes);
    result.ours = median(ourTimes);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // With no platform chosen, offscreen lets the windows run without a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir folder;
    const QString soffice = OfficeSession::defaultProgram();
    // LibreOffice is needed both as the peer and as the office that makes the workbooks.
    if (!folder.isValid() || !QFileInfo(soffice).isExecutable()) {
        std::fprintf(stderr, "needs a temporary folder and LibreOffice (%s)\n",
                     qPrintable(soffice));
        return 1;
    }

    // The program's one office; making the workbooks warms it up.
    OfficeSession office;
    // Their order matches targets below: 0.25 for 30 rows, 0.3 for 10,000.
    std::vector<OpenTimes> opens = {{30}, {10000}};
    QStringList workbooks;
    for (const OpenTimes& open : opens) {
        // One source name serves both sizes; WriteOnly truncates the earlier list.
        const QString source = folder.filePath(QStringLiteral("words.fods"));
        const QString xls = folder.filePath(QStringLiteral("words-%1.xls").arg(open.rows));
        QFile file(source);
        if (!file.open(QIODevice::WriteOnly) || file.write(wordList(open.rows)) <= 0)
            return 1;
        file.close();
        try {
            // The office converts the .fods to .xls; these conversions are what warm it before any
            // timing.
            office.storeCopy(source, xls, QStringLiteral("MS Excel 97"));
        } catch (const Failure& failure) {
            std::fprintf(stderr, "cannot make the workbook: %s\n",
                         qPrintable(failure.description()));
            return 1;
        }
        workbooks.append(xls);
    }

    korvo::bench::PrintedDialogs dialogs;
    // Installed until setDialogs(nullptr) at the end, after the last window closes.
    setDialogs(&dialogs);
    for (int index = 0; index < int(opens.size()); ++index) {
        if (!measureOpen(office, soffice, workbooks.at(index), dialogs, opens[index]))
            return 1;
    }

    // Answering, on a copy of the 10,000 rows: plain, read aloud, and while marks are stored.
    dialogs.openTarget = folder.filePath(QStringLiteral("marked.xls"));
    // QFile::copy does not overwrite an existing file; the marks below are stored into this copy.
    if (!QFile::copy(workbooks.last(), dialogs.openTarget))
        return 1;
    frm_Words window(
        office, [] { return QStringList{QStringLiteral("EN_US_English")}; },
        [] { return QString(); });
    window.showTrainer();
    window.findChild<QPushButton*>(QStringLiteral("cmd_SeekDict"))->click();
    if (!asksAQuestion(window)) {
        std::fprintf(stderr, "no question was asked\n");
        return 1;
    }
    const double answerPlain = answerTime(window, kAnswers);
    // Paced as below, without a store: the peer of answering while marks are stored.
    std::vector<double> paced;
    // The wait's condition is never true, so each pause lasts its full 20 ms.
    for (int answer = 0; answer < 100; ++answer) {
        paced.push_back(answerOnce(window));
        EventWait pause;
        pause.until([] { return false; }, 20);
    }
    auto* read = window.findChild<QCheckBox*>(QStringLiteral("chk_Read"));
    // With chk_Read set the answers are also read aloud; it is cleared again before the marks are
    // timed.
    read->setChecked(true);
    const double answerRead = answerTime(window, 50);
    read->setChecked(false);

    bool stored = false;
    // Set from the window's signal and polled by the loop below.
    QObject::connect(&window, &frm_Words::marksStored, [&stored] { stored = true; });
    auto* learnt = window.findChild<QPushButton*>(QStringLiteral("cmd_Remembered"));
    std::vector<double> whileStoring;
    std::vector<double> whileStoringCpu;
    std::vector<double> markTimes;
    std::vector<double> storeTimes;
    for (int mark = 0; mark < kMarks; ++mark) {
        stored = false;
        QElapsedTimer clock;
        // One clock gives both the time until click returns and the time until the marks are
        // stored.
        clock.start();
        learnt->click();
        markTimes.push_back(clock.nsecsElapsed() / 1e6);
        // Answers keep coming, one every 20 ms, until the marks are in the file.
        while (!stored) {
            double cpu = 0;
            whileStoring.push_back(answerOnce(window, &cpu));
            whileStoringCpu.push_back(cpu);
            EventWait pause;
            // Ends after 20 ms or once stored turns true, so the store time is known to within
            // about one answer and one pause.
            pause.until([&stored] { return stored; }, 20);
            // Gives up on a reported failure or after 120,000 ms, two minutes from the click.
            if (dialogs.failed || clock.elapsed() > 120000) {
                std::fprintf(stderr, "the marks were not stored\n");
                return 1;
            }
        }
        storeTimes.push_back(clock.nsecsElapsed() / 1e6);
    }
    window.close();
    setDialogs(nullptr);

    std::sort(whileStoring.begin(), whileStoring.end());
    const double slowest = whileStoring.back();
    // Index size × 95 / 100 after sorting: with 40 answers, index 38, the 39th fastest.
    const double p95 = whileStoring[whileStoring.size() * 95 / 100];
    std::printf("office already warm; peer: soffice --headless --convert-to csv, fresh profile\n");
    const double targets[] = {0.25, 0.3};
    for (int index = 0; index < int(opens.size()); ++index) {
        const OpenTimes& open = opens[index];
        std::printf("%5d rows .xls: soffice %8.1f ms, open to first question %8.1f ms "
                    "(medians of %d)\n",
                    open.rows, open.peer, open.ours, kRounds);
        std::printf("ratio trainer / soffice, %5d rows: %.2f (target: at most %.2f)\n", open.rows,
                    open.ours / open.peer, targets[index]);
    }
    std::printf("answering, right choice:           %8.3f ms (median of %d; target: under 5)\n",
                answerPlain, kAnswers);
    std::printf("answering, read aloud:             %8.3f ms (median of 50)\n", answerRead);
    std::printf("marking learnt, click to question: %8.3f ms (median of %d)\n", median(markTimes),
                kMarks);
    std::printf("click to marks stored in the file: %8.1f ms (median of %d)\n", median(storeTimes),
                kMarks);
    // With 100 paced answers the 95% value is at index 95.
    std::sort(paced.begin(), paced.end());
    std::printf("answering every 20 ms, no store:   %8.3f ms median, %.3f ms at 95%%, %.3f ms "
                "slowest (%zu answers)\n",
                median(paced), paced[paced.size() * 95 / 100], paced.back(), paced.size());
    std::printf("answering while marks are stored:  %8.3f ms median, %.3f ms at 95%%, %.3f ms "
                "slowest (%zu answers; target: under 5)\n",
                median(whileStoring), p95, slowest, whileStoring.size());
    // Unlike the wall times above, this leaves out time the thread spent waiting.
    std::printf("  the same in processor time of the window's thread: %.3f ms slowest\n",
                *std::max_element(whileStoringCpu.begin(), whileStoringCpu.end()));
    // Above 1, the slowest answer missed the 5 ms target.
    std::printf("ratio slowest answer while storing / 5 ms target: %.3f\n", slowest / 5.0);
    return 0;
}
