/*
 * Runs the built korvo program as a separate process with a trimmed environment, then checks its
 * exit code, standard output, standard error and the files left in a temporary working folder. The
 * fixture's korvo() starts the program, feeds it optional standard input, waits for it to end and
 * returns an Outcome; path() and files() look at that same folder, so each test sees only what a
 * run created or left behind. Some tests compare against the window's export through
 * RealExportFixture or read subtitles with a player's parser. Others send signals or use failing
 * declared voices, and then check that the user's files are untouched and no work folder remains.
 */
#include "cli/commandlineexport.h"
#include "export/exportdriver.h"
#include "mp3/runencoder.h"
#include "support/qtprinters.h"
#include "support/realexportfixture.h"
#include "support/subtitleprobe.h"
#include "support/testepub.h"
#include "support/testfiles.h"
#include "support/workerprocesses.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <unistd.h>

using namespace korvo;

namespace {

// Three CRLF-ended lines, English, Chinese and English, that hold five sentences between them; the
// MP3 test expects one LRC start time for each.
const QString kLesson = QStringLiteral("Good morning. This is our lesson.\r\n"
                                       "早上好。我们学习中文。\r\n"
                                       "Good night!\r\n");

// exitCode stays -1 when the program did not exit normally, for example when a signal killed it.
struct Outcome
{
    int exitCode = -1;
    QString output;
    QString errors;
};

// The korvo program as a user runs it from a shell.
class CommandLine : public ::testing::Test
{
protected:
    // Each call starts a fresh process whose environment is the test process's own at that moment,
    // so a variable unset just before the call stays unset for the program; extraEnvironment is
    // applied last and overrides the rest.
    Outcome korvo(const QStringList& arguments, const QByteArray& input = {},
                  const QByteArray& locale = "en_US.UTF-8")
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // LC_ALL chooses the language of messages and help, as the help test shows with
        // zh_CN.UTF-8.
        environment.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        // No display and no sound server are needed.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        environment.remove(QStringLiteral("PULSE_SERVER"));
        for (const QString& name : extraEnvironment.keys())
            environment.insert(name, extraEnvironment.value(name));
        program.setProcessEnvironment(environment);
        // Relative paths in the arguments are resolved inside the temporary folder.
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral(KORVO_PROGRAM), arguments);
        EXPECT_TRUE(program.waitForStarted());
        if (!input.isEmpty())
            program.write(input);
        // Closing the write channel gives the program end of input, which it needs when it reads
        // the text from standard input through "-".
        program.closeWriteChannel();
        // Up to three minutes, which allows for exports of long texts with real voices.
        EXPECT_TRUE(program.waitForFinished(180000));
        return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
                QString::fromUtf8(program.readAllStandardOutput()),
                QString::fromUtf8(program.readAllStandardError())};
    }
    QString path(const char* name) const
    {
        return folder.filePath(QString::fromUtf8(name));
    }
    // Hidden entries and folders are listed as well, so a work folder or temporary file left
    // beside the output makes the expected list fail.
    QStringList files() const
    {
        return QDir(folder.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir folder;
    // Set for the program on top of the test's own.
    QProcessEnvironment extraEnvironment;
};

} // namespace

// A lesson to MP3 with every kind of subtitles: a real player's parser reads the SRT and the
// WebVTT with the LRC's cues, and the MP3 is as long as the window's export of the same text.
TEST_F(CommandLine, ALessonBecomesAnMp3WithAllFourSubtitles)
{
    // The MP3 path needs the lame encoder; without it the test is skipped rather than failed.
    if (findLameProgram().isEmpty())
        GTEST_SKIP() << "lame is not installed";
    test::writeAll(path("lesson.txt"), kLesson.toUtf8());
    const Outcome run = korvo({"--export", "lesson.txt", "lesson.mp3", "--voice", "EN_US",
                               "--quality", "5", "--lrc", "--smi", "--srt", "--vtt"});
    ASSERT_EQ(run.exitCode, kExitDone) << run.errors.toStdString();
    // Progress goes to standard error, and the mp3 stage must reach 100%.
    EXPECT_TRUE(run.errors.contains(QStringLiteral("100% [mp3]")));
    EXPECT_EQ(files(), (QStringList{"lesson.lrc", "lesson.mp3", "lesson.smi", "lesson.srt",
                                    "lesson.txt", "lesson.vtt"}));
    const std::vector<qint64> lrc = test::lrcStartTimes(path("lesson.lrc"));
    ASSERT_EQ(lrc.size(), 5u);
    // The cues that the player's parser reads from the SRT and the WebVTT must start at the same
    // times as the LRC's lines.
    EXPECT_EQ(test::playerCueStarts(path("lesson.srt")), lrc);
    EXPECT_EQ(test::playerCueStarts(path("lesson.vtt")), lrc);

    // The window's export of the same text with the same choices.
    test::RealExportFixture window;
    window.host.text = kLesson;
    // -V5 is the window's form of --quality 5, so both MP3s are encoded with the same setting.
    window.host.settings.mp3Quality = QStringLiteral("-V5");
    window.driver.run(window.host.request(window.folder.filePath(QStringLiteral("window.mp3"))));
    const double windows =
        test::playerDuration(window.folder.filePath(QStringLiteral("window.mp3")));
    ASSERT_GT(windows, 5.0);
    // espeak-ng's output varies by a few samples between runs: one MP3 frame at the most.
    EXPECT_NEAR(test::playerDuration(path("lesson.mp3")), windows, 0.03);
}

TEST_F(CommandLine, InputsOfEveryKindAndFromStandardInput)
{
    // A byte-order mark followed by the lesson's UTF-16 code units, two bytes each, so the reader
    // has to detect the encoding from the mark.
    test::writeAll(path("utf16.txt"), QByteArray("\xFF\xFE") +
                                          QByteArray(reinterpret_cast<const char*>(kLesson.utf16()),
                                                     kLesson.size() * 2));
    ASSERT_TRUE(test::writeZip(path("book.epub"), test::threeChapterBook()));
    // The input "-" reads the text from standard input, here the lesson as UTF-8.
    const struct
    {
        const char* input;
        QByteArray piped;
    } cases[] = {{"utf16.txt", {}}, {"book.epub", {}}, {"-", kLesson.toUtf8()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // Removed first, so a file left by an earlier case cannot pass the size check.
        QFile::remove(path("out.wav"));
        const Outcome run =
            korvo({"--export", c.input, "out.wav", "--format", "11kHz8BitMono"}, c.piped);
        EXPECT_EQ(run.exitCode, kExitDone) << run.errors.toStdString();
        EXPECT_GT(QFileInfo(path("out.wav")).size(), 10000);
        // In a standard WAV header, bytes 22 and 23 hold the channel count in little-endian order;
        // 1 means mono, as 11kHz8BitMono asks.
        EXPECT_EQ(test::readAll(path("out.wav")).mid(22, 2), QByteArray("\x01\x00", 2));
    }
}

TEST_F(CommandLine, MistakesGiveTheirExitCodeAndMessageAndWriteNothing)
{
    test::writeAll(path("lesson.txt"), kLesson.toUtf8());
    test::writeAll(path("empty.txt"), QByteArray());
    // A file of the user's under the output name, which no mistaken command may replace or change.
    test::writeAll(path("out.wav"), "the user's own file");
    const struct
    {
        QStringList arguments;
        int exitCode;
        const char* said;
    } cases[] = {
        {{"--export", "lesson.txt"}, kExitUsage, "Name the input and the output"},
        {{"--export", "lesson.txt", "out.ogg"}, kExitUsage, "must end in .wav or .mp3"},
        {{"--export", "lesson.txt", "out.wav", "--rate", "11"}, kExitUsage, "--rate takes"},
        {{"--export", "lesson.txt", "out.wav", "--rate"}, kExitUsage, "needs a value"},
        {{"--export", "lesson.txt", "out.wav", "--format", "Loud"}, kExitUsage, "Unknown WAV"},
        {{"--export", "lesson.txt", "out.wav", "--layout", "left-right"},
         kExitUsage,
         "go with --voice2"},
        {{"--export", "lesson.txt", "out.wav", "--loud"}, kExitUsage, "Unknown option: --loud"},
        {{"--frobnicate"}, kExitUsage, "Unknown option"},
        {{"--export", "missing.txt", "out.wav"}, kExitInput, "Cannot read missing.txt"},
        {{"--export", "empty.txt", "out.wav"}, kExitInput, "No text to convert"},
        {{"--export", "lesson.txt", "out.wav", "--voice", "Elvish"},
         kExitVoice,
         "No installed voice matches \"Elvish\""},
        {{"--export", "lesson.txt", "out.wav", "--voice2", "Elvish"}, kExitVoice, "Elvish"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const Outcome run = korvo(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(run.errors.contains(QString::fromUtf8(c.said))) << run.errors.toStdString();
        // After every case the folder holds only the three files written above, so a refused run
        // leaves no partial output.
        EXPECT_EQ(files(), (QStringList{"empty.txt", "lesson.txt", "out.wav"}));
        EXPECT_EQ(test::readAll(path("out.wav")), QByteArray("the user's own file"));
    }
}

TEST_F(CommandLine, HelpIsInTheLocalesLanguageAndNamesTheExitCodes)
{
    const Outcome english = korvo({"--help"});
    EXPECT_EQ(english.exitCode, kExitDone);
    EXPECT_TRUE(english.output.contains(QStringLiteral("Usage: korvo --export INPUT OUTPUT")));
    EXPECT_TRUE(english.output.contains(QStringLiteral("4 unknown voice")));
    EXPECT_TRUE(english.output.contains(QStringLiteral("22kHz16BitStereo")));
    // The same option under a Chinese locale gives the help in Chinese.
    const Outcome chinese = korvo({"--help"}, {}, "zh_CN.UTF-8");
    EXPECT_TRUE(chinese.output.contains(QStringLiteral("用法：korvo --export 输入 输出")));
    const Outcome voices = korvo({"--list-voices"});
    EXPECT_EQ(voices.exitCode, kExitDone);
    // Voice names come one per line, so the test matches a whole line.
    EXPECT_TRUE(voices.output.split(u'\n').contains(QStringLiteral("CN_Mandarin")));
}

// Outside a desktop session (ssh, cron, a container) there is no runtime folder; standard error
// still holds only the program's own lines.
TEST_F(CommandLine, WithoutADesktopSessionStandardErrorHoldsOnlyItsOwnLines)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // The variable is unset in the test process itself, and korvo() copies that environment into
    // the program; afterwards it is restored only if it had a value.
    qunsetenv("XDG_RUNTIME_DIR");
    test::writeAll(path("lesson.txt"), kLesson.toUtf8());
    const Outcome voices = korvo({"--list-voices"});
    const Outcome exported = korvo({"--export", "lesson.txt", "lesson.wav"});
    if (!runtime.isEmpty())
        qputenv("XDG_RUNTIME_DIR", runtime);

    EXPECT_EQ(voices.exitCode, kExitDone);
    // Listing voices writes nothing at all to standard error.
    EXPECT_EQ(voices.errors, QString());
    EXPECT_EQ(exported.exitCode, kExitDone);
    // Its progress, and what it tells under its own name.
    static const QRegularExpression own(QStringLiteral("^(\\d+% \\[wav\\]|korvo: .*)$"));
    // Every non-empty line must be a WAV progress line or a message that begins with "korvo:", so
    // any other library's output on standard error fails the test.
    for (const QString& line : exported.errors.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(own.match(line).hasMatch()) << line.toStdString();
}

// Ctrl+C or a kill stops the export as a close stops the window's: no partial file under the
// target's name, the user's old file untouched, and no work folder left. A terminal's Ctrl+C
// or hang-up reaches the whole process group, the render workers included: it is told as a
// stop and nothing else.
TEST_F(CommandLine, AStopLeavesNoPartialTarget)
{
    QString text;
    // 1500 sentences keep the export running long enough for it to be interrupted while it
    // renders.
    for (int i = 0; i < 1500; ++i)
        text += QStringLiteral("This is sentence number %1 of a long text.\n").arg(i);
    test::writeAll(path("long.txt"), text.toUtf8());
    test::writeAll(path("long.wav"), "the user's old file");
    // The cases are SIGINT and SIGTERM sent to korvo alone, then SIGINT and SIGHUP sent to its
    // whole process group.
    const struct
    {
        int signal;
        bool group; // as a terminal sends it, to the program and its workers
    } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGINT, true}, {SIGHUP, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << strsignal(c.signal) << (c.group ? " to the group" : ""));
        QProcess program;
        program.setWorkingDirectory(folder.path());
        // A process group of its own, as a shell gives a command it starts.
        program.setChildProcessModifier([] { ::setsid(); });
        program.start(QStringLiteral(KORVO_PROGRAM), {"--export", "long.txt", "long.wav", "--lrc"});
        // Once the workers are rendering, it is told to stop.
        QByteArray errors;
        QEventLoop rendering;
        // Matches a progress percentage whose last digit is 1 to 9, such as 3% [wav]; a bare 0%
        // [wav] does not match, so the signal is sent only after rendering has made some progress.
        const QRegularExpression started(QStringLiteral("[1-9]%\\ \\[wav\\]"));
        // Standard error arrives in chunks, so it is accumulated and the whole text is searched
        // each time.
        QObject::connect(&program, &QProcess::readyReadStandardError, &rendering, [&] {
            errors += program.readAllStandardError();
            if (QString::fromUtf8(errors).contains(started))
                rendering.quit();
        });
        QObject::connect(&program, &QProcess::finished, &rendering, &QEventLoop::quit);
        // The loop also ends when the program finishes or after one minute; the assertion below
        // then shows what was written.
        QTimer::singleShot(60000, &rendering, &QEventLoop::quit);
        rendering.exec();
        ASSERT_TRUE(QString::fromUtf8(errors).contains(started)) << errors.toStdString();
        // setsid made the program the leader of a new process group whose id equals its pid, so
        // kill with -pid reaches korvo and every process still in that group.
        const pid_t pid = pid_t(program.processId());
        ::kill(c.group ? -pid : pid, c.signal);
        ASSERT_TRUE(program.waitForFinished(10000));
        // Reads what was written after the signal, including the stop message.
        errors += program.readAllStandardError();
        EXPECT_EQ(program.exitCode(), kExitStopped);
        QStringList said;
        // The text is split at both carriage returns and newlines, and only lines that begin with
        // "korvo:" are compared, so progress output is left out.
        for (const QString& line :
             QString::fromUtf8(errors).split(QRegularExpression("[\\r\\n]"))) {
            if (line.startsWith(QLatin1String("korvo: ")))
                said.append(line);
        }
        EXPECT_EQ(said, QStringList{"korvo: Stopped; no file was written."});
        // Neither the output nor the LRC nor a work folder remains, and the old long.wav keeps its
        // content.
        EXPECT_EQ(files(), (QStringList{"long.txt", "long.wav"}));
        EXPECT_EQ(test::readAll(path("long.wav")), QByteArray("the user's old file"));
    }
}

TEST_F(CommandLine, TwoVoicesReadTheHalvesOfEachLine)
{
    // Each line holds an English half and a Chinese half on either side of the | separator.
    test::writeAll(path("two.txt"),
                   QStringLiteral("Good morning|早上好\nThank you|谢谢\n").toUtf8());
    const Outcome run =
        korvo({"--export", "two.txt", "two.wav", "--voice", "EN_US", "--voice2", "CN_Mandarin",
               "--layout", "left-right", "--separator", "|", "--lrc"});
    ASSERT_EQ(run.exitCode, kExitDone) << run.errors.toStdString();
    QStringList lines;
    for (const QString& line : QString::fromUtf8(test::readAll(path("two.lrc"))).split(u'\n')) {
        // Drops the time tag by taking what follows the first ]; each half becomes its own LRC
        // line, left half first.
        const QString text = line.section(u']', 1).trimmed();
        if (!text.isEmpty())
            lines.append(text);
    }
    EXPECT_EQ(lines, (QStringList{"Good morning", "早上好", "Thank you", "谢谢"}));
}

// Voices of every engine from the command line: flite's own, and voices declared in the user's
// configuration folder, also when render workers speak a long text. A declared voice whose
// program fails ends the export with its message and exit code 1, and leaves neither a target
// nor a work folder; a declaration that cannot be used is named, not fatal.
TEST_F(CommandLine, FliteAndDeclaredVoicesAndOneWhoseProgramFails)
{
    // XDG_CONFIG_HOME points at config, so declared voices are read from config/korvo/voices;
    // TMPDIR points at tmp, so leftover work folders can be looked for there.
    const QString voices = path("config/korvo/voices");
    ASSERT_TRUE(QDir().mkpath(voices));
    ASSERT_TRUE(QDir().mkpath(path("tmp")));
    extraEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
    extraEnvironment.insert(QStringLiteral("TMPDIR"), path("tmp"));
    // A declared voice that runs espeak-ng with its sound on standard output; {rate} and {pitch}
    // in the command stand for the values korvo fills in.
    test::writeAll(voices + QStringLiteral("/espeak.voice"),
                   "name = EN_US_Espeak_Stdout\nlanguages = en-us\n"
                   "command = espeak-ng --stdout -v en-us -s {rate} -p {pitch}\n");
    // A program that reads all its input, writes a message to standard error and exits with 4; the
    // failure message below must quote both the message and the exit code.
    test::writeAll(voices + QStringLiteral("/fails"),
                   "#!/bin/sh\ncat > /dev/null\necho 'no model here' >&2\nexit 4\n");
    // Owner read and execute only, which is enough for the declared command to run it.
    QFile::setPermissions(voices + QStringLiteral("/fails"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    test::writeAll(voices + QStringLiteral("/fails.voice"),
                   "name = Fails\nlanguages = en\ncommand = ./fails\n");
    // A declaration without languages, which must be named on standard error and left out without
    // failing the listing.
    test::writeAll(voices + QStringLiteral("/broken.voice"), "name = Broken\ncommand = x\n");
    QString longText;
    // The lesson is repeated until the text reaches at least 6000 characters, giving the long text
    // that the render workers speak.
    while (longText.size() < 6000)
        longText += kLesson;
    test::writeAll(path("lesson.txt"), kLesson.toUtf8());
    test::writeAll(path("long.txt"), longText.toUtf8());

    const Outcome list = korvo({"--list-voices"});
    ASSERT_EQ(list.exitCode, kExitDone);
    // Flite's voices, the espeak declaration and Fails must all be listed, while broken.voice is
    // left out.
    for (const char* name : {"EN_US_English", "EN_US_Flite_Slt", "EN_US_Espeak_Stdout", "Fails"})
        EXPECT_TRUE(list.output.split(u'\n').contains(QLatin1String(name))) << name;
    EXPECT_TRUE(list.errors.contains(QStringLiteral("Voice left out: ") + voices +
                                     QStringLiteral("/broken.voice: \"languages\" is missing")))
        << list.errors.toStdString();

    const struct
    {
        const char* input;
        const char* voice;
        const char* voice2;
    } spoken[] = {{"lesson.txt", "EN_US_Flite_Slt", nullptr},
                  {"lesson.txt", "EN_US_Espeak_Stdout", "CN_Mandarin"},
                  {"long.txt", "EN_US_Flite_Rms", "CN_Mandarin"},
                  {"long.txt", "EN_US_Espeak_Stdout", nullptr}};
    for (const auto& c : spoken) {
        SCOPED_TRACE(c.voice);
        QStringList arguments = {"--export", c.input, "out.wav", "--voice", c.voice, "--srt"};
        if (c.voice2)
            arguments += {"--voice2", c.voice2};
        const Outcome run = korvo(arguments);
        ASSERT_EQ(run.exitCode, kExitDone) << run.errors.toStdString();
        EXPECT_GT(QFileInfo(path("out.wav")).size(), 22050 * 2);
        EXPECT_FALSE(test::playerCueStarts(path("out.srt")).empty());
        // Removed so that the next case starts with no output.
        QFile::remove(path("out.wav"));
        QFile::remove(path("out.srt"));
    }

    for (const char* input : {"lesson.txt", "long.txt"}) {
        SCOPED_TRACE(input);
        // The listing before the run; a failed export must leave the folder exactly as it was.
        const QStringList before = files();
        const Outcome failed =
            korvo({"--export", input, "failed.mp3", "--voice", "Fails", "--lrc"});
        EXPECT_EQ(failed.exitCode, kExitFailed);
        EXPECT_TRUE(failed.errors.contains(QStringLiteral(
            "The voice \"Fails\" failed: the program \"fails\" ended with exit code 4 (no model "
            "here).")))
            << failed.errors.toStdString();
        EXPECT_EQ(files(), before);
        // No work folder whose name starts with .korvo- may be left in TMPDIR.
        EXPECT_TRUE(QDir(path("tmp"))
                        .entryList({QStringLiteral(".korvo-*")}, QDir::AllEntries | QDir::Hidden)
                        .isEmpty());
    }
}

// A declared voice's program dies with the program that runs it: with what it started when
// korvo is stopped, itself when korvo is killed.
TEST_F(CommandLine, ADeclaredVoicesProgramNeverOutlivesKorvo)
{
    const QString voices = path("config/korvo/voices");
    ASSERT_TRUE(QDir().mkpath(voices));
    // The script starts sleep in the background, writes its own pid and sleep's pid, then waits;
    // it writes to started.tmp and renames the file, so started never appears half written.
    test::writeAll(voices + QStringLiteral("/hangs"),
                   "#!/bin/sh\nsleep 600 &\necho $$ $! > started.tmp\nmv started.tmp started\n"
                   "wait\n");
    QFile::setPermissions(voices + QStringLiteral("/hangs"),
                          QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    test::writeAll(voices + QStringLiteral("/hangs.voice"),
                   "name = Hangs\nlanguages = en\ncommand = ./hangs\n");
    test::writeAll(path("lesson.txt"), kLesson.toUtf8());
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        QFile::remove(voices + QStringLiteral("/started"));
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), path("config"));
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(folder.path());
        // The watcher's directory event ends the wait once started exists, and a one-minute timer
        // ends it otherwise, in which case the open below fails the test.
        QFileSystemWatcher watcher({voices});
        QEventLoop started;
        QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &started, [&] {
            if (QFileInfo::exists(voices + QStringLiteral("/started")))
                started.quit();
        });
        program.start(QStringLiteral(KORVO_PROGRAM),
                      {"--export", "lesson.txt", "out.wav", "--voice", "Hangs"});
        QTimer::singleShot(60000, &started, &QEventLoop::quit);
        started.exec();
        QFile file(voices + QStringLiteral("/started"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> pids = file.readAll().trimmed().split(' ');
        ASSERT_EQ(pids.size(), 2);
        ::kill(pid_t(program.processId()), signal);
        // The signal goes to korvo alone, not to its group, so anything that ends the voice's
        // programs is korvo's own doing.
        EXPECT_TRUE(program.waitForFinished(20000));
        EXPECT_TRUE(test::processEnds(pids[0].toLongLong(), 20000));
        // A stop must end the script and the sleep it started and give kExitStopped; after SIGKILL
        // korvo runs no more code, so only the script is expected to end.
        if (signal == SIGTERM) {
            EXPECT_TRUE(test::processEnds(pids[1].toLongLong(), 20000));
            EXPECT_EQ(program.exitCode(), kExitStopped);
        } else {
            ::kill(pid_t(pids[1].toLongLong()), SIGKILL); // only its parent dies with korvo
        }
        // Under either signal, no file is left under the target name.
        EXPECT_FALSE(QFileInfo::exists(path("out.wav")));
    }
}
