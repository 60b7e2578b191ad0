/*
 * Tests LameProgress, which picks percentages and messages out of lame's console output, and
 * RunEncoder, which runs lame on a WAV and reports through EncoderHooks. The progress cases feed
 * output in pieces, including reports split across reads and terminal escapes, and compare each
 * feed's percent and the kept messages. A successful encode is checked by decoding it back;
 * failing cases must leave the folder exactly as it was. The interrupt cases make lame wait on a
 * FIFO, then end it with a stop request, a time limit or the application quitting. Shown records
 * what the hooks report, and hasReader tells whether lame still has the FIFO open.
 */
#include "mp3/lameprogress.h"
#include "mp3/runencoder.h"
#include "support/qtprinters.h"
#include "support/testfiles.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtMath>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

using namespace korvo;
using namespace std::chrono_literals;

namespace {

// Seconds of sound in a PCM WAV file, from its header; -1 when it is none.
double wavSeconds(const QByteArray& wav)
{
    // Data shorter than 44 bytes, or lacking RIFF and WAVE, is not treated as a WAV.
    if (wav.size() < 44 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE")
        return -1;
    QDataStream in(wav);
    in.setByteOrder(QDataStream::LittleEndian);
    // Skips RIFF, the file size and WAVE to reach the first chunk; each chunk starts with a
    // four-byte id and a little-endian size.
    in.skipRawData(12);
    quint32 bytesPerSecond = 0;
    while (!in.atEnd()) {
        char id[4];
        quint32 size = 0;
        in.readRawData(id, 4);
        in >> size;
        if (QByteArray(id, 4) == "fmt ") {
            quint16 format, channels;
            quint32 rate;
            in >> format >> channels >> rate >> bytesPerSecond;
            in.skipRawData(int(size) - 12);
        } else if (QByteArray(id, 4) == "data") {
            // Seconds are data bytes over byte rate, e.g. 264600 / 88200 = 3.0; a data chunk
            // before any fmt chunk gives -1.
            return bytesPerSecond ? double(size) / bytesPerSecond : -1;
        } else {
            in.skipRawData(int(size));
        }
    }
    return -1;
}

// What the runner showed.
struct Shown
{
    // Labels in the order shown, one for each entry of percents.
    QStringList labels;
    std::vector<int> percents;
    // Set by hideProgress and cleared by any later showProgress, so it tells whether the last call
    // hid the progress.
    bool hidden = false;

    // The hooks capture this, so the Shown must outlive the run they are given to.
    EncoderHooks hooks()
    {
        EncoderHooks hooks;
        hooks.showProgress = [this](int percent, const QString& label) {
            percents.push_back(percent);
            labels.append(label);
            hidden = false;
        };
        hooks.hideProgress = [this] {
            hidden = true;
        };
        return hooks;
    }
};

// PATH set to something else for as long as this lives.

// Whether some process has the FIFO open for reading.
bool hasReader(const QString& fifo)
{
    // A non-blocking open for writing fails when no process has the FIFO open for reading, so
    // success means a reader exists; the descriptor is closed at once.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// The test cases below are structs whose first field is their name.
template <typename Case> auto operator<<(std::ostream& out, const Case& c) -> decltype(c.name, out)
{
    return out << c.name;
}

// Names each instantiated test after its case's name field.
const auto caseName = [](const auto& info) {
    return std::string(info.param.name);
};

// --- progress parsing --------------------------------------------------------------------

struct ProgressCase
{
    const char* name;
    // Output as it arrives, one read per entry.
    std::vector<QByteArray> pieces;
    std::vector<int> percents; // what each piece gives
    // Lines expected to be kept as messages once finish has been called.
    QStringList messages;
};

class LameProgressTest : public ::testing::TestWithParam<ProgressCase>
{
};

// Feeds the pieces in order, collecting each feed's result, and calls finish before reading the
// messages.
TEST_P(LameProgressTest, FindsTheReportsInLamesOutput)
{
    const ProgressCase& c = GetParam();
    LameProgress progress;
    std::vector<int> percents;
    for (const QByteArray& piece : c.pieces)
        percents.push_back(progress.feed(piece));
    progress.finish();
    EXPECT_EQ(percents, c.percents);
    EXPECT_EQ(progress.messages(), c.messages);
}

// The three lines lame prints before its reports; the first case expects them kept as messages.
const char kHeader[] = "LAME 3.100 64bits (http://lame.sf.net)\n"
                       "Encoding t.wav to t.mp3\n"
                       "Encoding as 22.05 kHz single-ch MPEG-2 Layer III VBR(q=0)\n";
const char kCaption[] =
    "\r    Frame          |  CPU time/estim | REAL time/estim | play/CPU |    ETA \n";
// The histogram after a report, drawn for a dumb terminal and for xterm (with "%" bars).
const char kDumbHistogram[] = "  8 [  8] ***********                       \n"
                              " 80 [ 53] *******************************\n"
                              "----------------------------------00:03-----\n"
                              "   kbps       mono %     long switch short %   \n"
                              "  102.3      100.0        29.0  24.0  47.0     ";
// "\x1b[K" clears to the end of the line and "\x1b[A" moves the cursor up, as lame's redraw on an
// xterm does.
const char kXtermHistogram[] = " 64 [  4] %%%%\x1b[K\n"
                               " 80 [ 75] %%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%%\x1b[K\n"
                               "----------00:17---------------------------\x1b[K\n"
                               "   kbps        LR  %     long switch short %\x1b[K\n"
                               "   84.0      100.0        98.5   1.0   0.5\x1b[K"
                               "\x1b[A\x1b[A\x1b[A\x1b[A\x1b[A";

// A feed before any complete report gives -1, a later feed without a new report repeats the last
// percent, an unreadable number gives 0, and only the last report within one read counts.
INSTANTIATE_TEST_SUITE_P(
    Output, LameProgressTest,
    ::testing::Values(
        ProgressCase{"DumbTerminalReport",
                     {QByteArray(kHeader) + kCaption +
                          "     0/       ( 0%)|    0:00/     :  |    0:00/     :  |         x|  "
                          "   :  \r\n",
                      QByteArray("\r   100/2298   ( 4%)|    0:00/    0:00|    0:00/    0:00|   "
                                 "155.61x|    0:00 \n") +
                          kDumbHistogram},
                     {0, 4},
                     {"LAME 3.100 64bits (http://lame.sf.net)", "Encoding t.wav to t.mp3",
                      "Encoding as 22.05 kHz single-ch MPEG-2 Layer III VBR(q=0)"}},
        ProgressCase{"XtermReportAfterEscapes",
                     {QByteArray(kXtermHistogram) +
                      "\r   200/767    (26%)|    0:00/    0:00|    0:00/    0:00|   155.83x|    "
                      "0:00 \n" +
                      kXtermHistogram},
                     {26},
                     {}},
        ProgressCase{"ReportSplitAcrossReads",
                     {"\r   200/767    (2", "6%", ")", "|    0:00/    0:00|", " 155.83x|\n"},
                     {-1, -1, -1, 26, 26},
                     {}},
        ProgressCase{"LastReportOfAReadCounts",
                     {"\r  100/767 (13%)|  0:00|\n 80 [ 75] %%%%\n\r  200/767 (26%)|  0:00|\n"
                      " 80 [153] %%%%%%%\n"},
                     {26},
                     {}},
        ProgressCase{"WholeAndSmallPercentages",
                     {"\r  219/219   (100%)|    0:00/    0:00|\n", "\r   10/219   (  5%)|\n",
                      "  19/ 32  (59%)|    0:00/    0:00|"},
                     {100, 5, 59},
                     {}},
        ProgressCase{"UnreadableNumberCountsZero", {"\r  frames (abcd)|\n"}, {0}, {}},
        ProgressCase{"FailureMessagesAreKept",
                     {"Could not open sound file \"missing.wav\".\n",
                      "Could not find \"missing.wav\".\nCan't init infile 'missing.wav'"},
                     {-1, -1},
                     {"Could not open sound file \"missing.wav\".",
                      "Could not find \"missing.wav\".", "Can't init infile 'missing.wav'"}}),
    caseName);

// --- the encoder -------------------------------------------------------------------------

TEST(RunEncoder, EncodesAWavIntoAnMp3ThatDecodesBack)
{
    QTemporaryDir folder;
    // Spaces, a leading dash and Chinese must reach lame as plain file names; an older file
    // of the target's name is replaced.
    const QString wav = folder.filePath(QStringLiteral("-talk 年度.wav"));
    const QString mp3 = folder.filePath(QStringLiteral("-talk 年度.mp3"));
    // A three-second tone, plus an existing file at the target's name that must be replaced.
    test::writeAll(wav, test::toneWav(3.0));
    test::writeAll(mp3, "an older file");

    Shown shown;
    // 10000 s is a time limit far above this short encode.
    const EncoderResult result =
        RunEncoder({QStringLiteral("-V5"), wav, mp3}, 1024, 10000s, shown.hooks());

    ASSERT_TRUE(result.succeeded) << result.status.toStdString();
    ASSERT_FALSE(shown.percents.empty());
    // Progress must only rise, end at 100 with the label "100% [mp3]", and be hidden at the end.
    EXPECT_TRUE(std::is_sorted(shown.percents.begin(), shown.percents.end()));
    EXPECT_EQ(shown.percents.back(), 100);
    EXPECT_EQ(shown.labels.last(), QStringLiteral("100% [mp3]"));
    EXPECT_TRUE(shown.hidden);
    // Only the two files remain beside each other, with nothing temporary left in the folder.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("-talk 年度.mp3"), QStringLiteral("-talk 年度.wav")}));

    const QString back = folder.filePath(QStringLiteral("back.wav"));
    QProcess decoder;
    decoder.start(QStringLiteral("lame"),
                  {QStringLiteral("--quiet"), QStringLiteral("--decode"), mp3, back});
    ASSERT_TRUE(decoder.waitForFinished(-1));
    ASSERT_EQ(decoder.exitCode(), 0) << decoder.readAllStandardError().toStdString();
    // The decoded file must hold 3 s of sound within 0.1 s.
    EXPECT_NEAR(wavSeconds(test::readAll(back)), 3.0, 0.1);
}

struct FailureCase
{
    const char* name;
    const char* quality;
    bool inputExists;
    bool lameOnPath;
    bool targetFolderExists;
    QString status; // the status holds this; empty: the status is empty
};

class RunEncoderFailure : public ::testing::TestWithParam<FailureCase>
{
};

TEST_P(RunEncoderFailure, FailsWithAReasonAndLeavesTheFilesAsTheyWere)
{
    const FailureCase& c = GetParam();
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("talk.wav"));
    // In the missing-folder case the target lies inside a folder named gone, which is never
    // created.
    const QString targetFolder =
        c.targetFolderExists ? folder.path() : folder.filePath(QStringLiteral("gone"));
    const QString mp3 = targetFolder + QStringLiteral("/talk.mp3");
    if (c.inputExists)
        test::writeAll(wav, test::toneWav(0.5));
    // An older talk.mp3 is written in every case; where the target folder is missing it is not the
    // target, but must still stay unchanged.
    test::writeAll(folder.filePath(QStringLiteral("talk.mp3")), "the user's older MP3");
    const auto before = test::folderSnapshot(folder.path());

    QTemporaryDir emptyFolder;
    std::optional<test::PathOverride> path;
    // Without lame, PATH holds only an empty folder for the run; reset restores it before the
    // checks.
    if (!c.lameOnPath)
        path.emplace(emptyFolder.path().toLocal8Bit());
    Shown shown;
    const EncoderResult result =
        RunEncoder({QString::fromLatin1(c.quality), wav, mp3}, 1024, 10000s, shown.hooks());
    path.reset();

    EXPECT_FALSE(result.succeeded);
    if (c.status.isEmpty())
        EXPECT_EQ(result.status, QString());
    else
        EXPECT_TRUE(result.status.contains(c.status)) << result.status.toStdString();
    // No progress may have been shown in any failure case.
    EXPECT_TRUE(shown.percents.empty());
    EXPECT_EQ(test::folderSnapshot(folder.path()), before);
}

// An empty quality must fail with an empty status; every other case's status must contain its
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunEncoderFailure,
    ::testing::Values(FailureCase{"MissingInput", "-V0", false, true, true,
                                  QStringLiteral("Could not open sound file")},
                      FailureCase{"NoLame", "-V0", true, false, true,
                                  QStringLiteral("File or command not found.")},
                      FailureCase{"TargetFolderMissing", "-V0", true, true, false,
                                  QStringLiteral("Cannot write into the folder")},
                      // Anything but a quality switch would reach lame as an option.
                      FailureCase{"NotAQualitySwitch", "--decode", true, true, true,
                                  QStringLiteral("Unknown MP3 quality")},
                      FailureCase{"EmptyQuality", "", true, true, true, QString()}),
    caseName);

struct InterruptCase
{
    const char* name;
    std::chrono::milliseconds timeLimit;
    bool stopRequest;
    bool applicationEnds;
    QString status;
};

class RunEncoderInterrupt : public ::testing::TestWithParam<InterruptCase>
{
};

// lame waits on an input that never comes, until the stop request or the time limit ends it.
TEST_P(RunEncoderInterrupt, EndsLameAndKeepsTheWindowsAlive)
{
    const InterruptCase& c = GetParam();
    // The FIFO sits in its own folder, so the output folder can be required to stay empty.
    QTemporaryDir fifoFolder;
    QTemporaryDir folder;
    const QString fifo = fifoFolder.filePath(QStringLiteral("talk.wav"));
    // lame opens this named pipe as its input and blocks reading it until data arrives.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0) << errno;
    const QString mp3 = folder.filePath(QStringLiteral("talk.mp3"));

    // Events are handled while lame runs.
    bool eventHandled = false;
    // The zero-delay timer fires only if the event loop runs while lame does.
    QTimer::singleShot(0, [&] { eventHandled = true; });
    // Holding the writing end open keeps lame waiting for the header.
    int writer = -1;
    EncoderHooks hooks;
    // Each call first opens the writing end once lame reads the FIFO, then, after the timer has
    // fired, may quit the application and answers whether to stop.
    hooks.shouldStop = [&] {
        // Opening the writer only after lame reads keeps the non-blocking open from failing, and
        // gives lame a writer so it keeps waiting instead of seeing the end of its input.
        if (writer < 0 && hasReader(fifo))
            writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (writer < 0 || !eventHandled)
            return false;
        if (c.applicationEnds)
            QCoreApplication::exit(0);
        return c.stopRequest;
    };
    const EncoderResult result =
        RunEncoder({QStringLiteral("-V0"), fifo, mp3}, 1024, c.timeLimit, hooks);

    EXPECT_FALSE(result.succeeded);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(eventHandled);
    // No reader left on the FIFO means lame has exited.
    EXPECT_FALSE(hasReader(fifo)) << "lame still runs";
    // The output folder must be empty, so no partial MP3 was left.
    EXPECT_TRUE(test::folderSnapshot(folder.path()).isEmpty());
    if (writer >= 0)
        ::close(writer);
    if (c.applicationEnds) {
        // A main loop that starts and ends again lets later tests run event loops.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
    }
}

// A stop request and the end of the application both give Stopped; a 300 ms limit gives Timeout.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunEncoderInterrupt,
    ::testing::Values(InterruptCase{"StopRequest", 0ms, true, false, QStringLiteral("Stopped")},
                      InterruptCase{"TimeLimit", 300ms, false, false, QStringLiteral("Timeout")},
                      InterruptCase{"ApplicationEnds", 0ms, false, true,
                                    QStringLiteral("Stopped")}),
    caseName);

} // namespace
