/*
 * Exercises DeclaredEngine against a temporary folder of .voice declarations and small shell
 * scripts. It covers which declarations are listed or left out and why, and whether output matches
 * the programs run by hand. It also covers how text and placeholders reach a program, how each
 * kind of failure is reported, parallel jobs, cancellation and the README's own recipes. The
 * fixture points TMPDIR at a second temporary folder so leftover .korvo-* work folders can be
 * found, and it restores TMPDIR afterwards. Reference audio comes from QProcess runs: the samples
 * are read after the WAV data tag and converted to 22050 Hz with Resampler where the program's
 * rate differs.
 */
#include "platform/declaredengine.h"
#include "platform/resampler.h"
#include "support/enginejobs.h"
#include "support/qtprinters.h"
#include "support/workerprocesses.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// The espeak-ng comparison below applies no conversion, so the engine's output is expected to be
// at this rate already.
constexpr int kRate = 22050;
const QString kText = QStringLiteral("The birch canoe slid on the smooth planks.");

// A folder of declarations and the small programs they run.
class DeclaredVoices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // folder holds declarations and scripts. temporary receives the engine's work folders.
        ASSERT_TRUE(folder.isValid() && temporary.isValid());
        // Work folders of declared voices go here, where the test can look for leftovers.
        m_oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    }

    void TearDown() override
    {
        // If TMPDIR was unset, qgetenv gave an empty value, and that empty value is what gets put
        // back.
        qputenv("TMPDIR", m_oldTemporary);
    }

    QString path(const QString& name) const
    {
        return folder.filePath(name);
    }

    void write(const QString& name, const QByteArray& text, bool executable = false)
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // Every declaration gets the keys name, languages, command and output. output defaults to
    // stdout-wav, and the tests also use file and stdout-raw with a rate.
    void declare(const QString& file, const QByteArray& name, const QByteArray& command,
                 const QByteArray& output = "stdout-wav")
    {
        write(file, "name = " + name + "\nlanguages = en-us\ncommand = " + command +
                        "\noutput = " + output + "\n");
    }

    // A missing name records a non-fatal failure and returns an empty identifier.
    QString identifierOf(DeclaredEngine& engine, const QString& name)
    {
        for (const EngineVoice& voice : engine.voices()) {
            if (voice.name == name)
                return voice.identifier;
        }
        ADD_FAILURE() << "no voice " << name.toStdString();
        return {};
    }

    // Runs one single-piece job. value(0) gives a default EngineJob if no result came back.
    test::EngineJob speak(DeclaredEngine& engine, const QString& name, const QString& text = kText)
    {
        return test::runEngineJobs(engine,
                                   {test::synthesisRequest(text, identifierOf(engine, name))})
            .value(0);
    }

    // A program that never ends, and a child of its own that does not either; their process
    // numbers go into child.pid and grandchild.pid.
    void writeHangingProgram(const QString& name)
    {
        // $$ is the script's own process number and $! is the background sleep's. Writing
        // grandchild.tmp first and renaming it means a reader never sees a half-written
        // grandchild.pid. wait keeps the script alive while sleep runs.
        write(name,
              "#!/bin/sh\necho $$ > child.pid\nsleep 600 &\necho $! > grandchild.tmp\n"
              "mv grandchild.tmp grandchild.pid\nwait\n",
              true);
    }

    // Any visible or hidden .korvo-* entry counts as a leftover.
    bool workFoldersLeft() const
    {
        return !QDir(temporary.path())
                    .entryList({QStringLiteral(".korvo-*")}, QDir::AllEntries | QDir::Hidden)
                    .isEmpty();
    }

    QTemporaryDir folder;
    QTemporaryDir temporary;

private:
    QByteArray m_oldTemporary;
};

// The samples of a WAV file or of a program's WAV output (16-bit mono).
QVector<qint16> samplesOf(const QByteArray& wav)
{
    // Skips the data tag and its 4-byte length, then reads the rest as little-endian 16-bit
    // samples. An odd last byte is dropped by the division.
    const qsizetype data = wav.indexOf("data") + 8;
    QVector<qint16> samples((wav.size() - data) / 2);
    for (qsizetype i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<qint16>(wav.constData() + data + 2 * i);
    return samples;
}

// The input is written and standard input closed before waiting up to 60 seconds. Only standard
// output is returned.
QByteArray runDirectly(const QString& program, const QStringList& arguments,
                       const QByteArray& input = {})
{
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    return process.readAllStandardOutput();
}

QVector<qint16> resampled(const QVector<qint16>& samples, int from)
{
    Resampler resampler(from, kRate);
    QVector<qint16> result;
    resampler.process(samples.constData(), samples.size(), result);
    resampler.flush(result);
    return result;
}

// A missing or unreadable file gives 0, which callers treat as not yet written.
qint64 pidIn(const QString& file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll().trimmed().toLongLong() : 0;
}

} // namespace

TEST_F(DeclaredVoices, ListedWithWhyTheOthersAreLeftOut)
{
    // a and b are valid. c repeats a's name, d names a program that cannot be found and e has no
    // command. notes.txt lacks the .voice ending and appears nowhere.
    declare(QStringLiteral("a-espeak.voice"), "EN_US_Declared", "espeak-ng --stdout");
    write(QStringLiteral("b-zh.voice"),
          "name = ZH Reader\nlanguages = zh, en\ncommand = espeak-ng --stdout -v cmn\n");
    declare(QStringLiteral("c-same.voice"), "EN_US_Declared", "espeak-ng --stdout");
    declare(QStringLiteral("d-missing.voice"), "Missing", "no-such-speech-program --stdout");
    write(QStringLiteral("e-broken.voice"), "name = Broken\nlanguages = en\n");
    write(QStringLiteral("notes.txt"), "not a declaration");

    DeclaredEngine engine(folder.path(), kRate);
    EXPECT_TRUE(engine.unavailableReason().isEmpty());
    QStringList names;
    for (const EngineVoice& voice : engine.voices()) {
        names.append(voice.name);
        EXPECT_EQ(voice.engine, QStringLiteral("declared"));
        EXPECT_FALSE(voice.wordMarks);
        EXPECT_TRUE(voice.source.startsWith(folder.path()));
        if (voice.name == QLatin1String("ZH Reader")) {
            EXPECT_EQ(voice.languages, QStringList({"zh", "en"}));
        }
    }
    // Only the first declaration of a name is kept, and voices come in file order.
    EXPECT_EQ(names, QStringList({"EN_US_Declared", "ZH Reader"}));

    const QStringList leftOut = engine.leftOutVoices();
    // The reasons come in file order c, d, e, each one starting with the file name.
    ASSERT_EQ(leftOut.size(), 3) << leftOut.join(u'|').toStdString();
    EXPECT_TRUE(leftOut[0].contains(QStringLiteral("c-same.voice: the name \"EN_US_Declared\" is "
                                                   "already taken by")))
        << leftOut[0].toStdString();
    EXPECT_TRUE(leftOut[1].contains(QStringLiteral("d-missing.voice: the program "
                                                   "\"no-such-speech-program\" is not there")))
        << leftOut[1].toStdString();
    EXPECT_TRUE(leftOut[2].contains(QStringLiteral("e-broken.voice: \"command\" is missing")))
        << leftOut[2].toStdString();

    // A folder with no declarations makes the engine unavailable, with a reason and no voices.
    QTemporaryDir empty;
    DeclaredEngine none(empty.path(), kRate);
    EXPECT_FALSE(none.unavailableReason().isEmpty());
    EXPECT_TRUE(none.voices().isEmpty());
}

// espeak-ng on standard output, and the flite program into a file KORVO names, give what they
// give when run by hand, converted to the engine's rate; the work folder is gone afterwards.
TEST_F(DeclaredVoices, RealProgramsGiveTheirOwnAudio)
{
    // {rate} and {pitch} take the default values, which the run by hand spells out as 175 and 50.
    declare(QStringLiteral("espeak.voice"), "Espeak",
            "espeak-ng --stdout -v en-us -s {rate} -p {pitch}");
    // In file mode, {output} becomes a path that the engine reads the audio from afterwards.
    declare(QStringLiteral("flite.voice"), "Flite", "flite -voice slt -o {output}", "file");
    DeclaredEngine engine(folder.path(), kRate);

    const test::EngineJob espeak = speak(engine, QStringLiteral("Espeak"));
    ASSERT_TRUE(espeak.error.isEmpty()) << espeak.error.toStdString();
    // The run by hand sends the text on standard input with a trailing newline.
    const QVector<qint16> byHand = samplesOf(
        runDirectly(QStringLiteral("espeak-ng"),
                    {"--stdout", "-v", "en-us", "-s", "175", "-p", "50"}, kText.toUtf8() + '\n'));
    // The audio must last more than one second.
    ASSERT_GT(byHand.size(), kRate);
    EXPECT_TRUE(espeak.samples == byHand);
    EXPECT_TRUE(espeak.marks.isEmpty());

    const test::EngineJob flite = speak(engine, QStringLiteral("Flite"));
    ASSERT_TRUE(flite.error.isEmpty()) << flite.error.toStdString();
    const QString file = temporary.filePath(QStringLiteral("by-hand.wav"));
    // flite writes 16 kHz audio, so its file is resampled before the comparison.
    runDirectly(QStringLiteral("flite"), {"-voice", "slt", "-o", file}, kText.toUtf8() + '\n');
    QFile wav(file);
    ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
    EXPECT_TRUE(flite.samples == resampled(samplesOf(wav.readAll()), 16000));
    wav.remove();
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(DeclaredVoices, TheTextGoesToStandardInputNeverOnTheCommandLine)
{
    // The script saves its standard input and its arguments, one per line, in its own folder, then
    // speaks the saved text.
    write(QStringLiteral("record"),
          "#!/bin/sh\n"
          "cat > stdin.txt\n"
          "printf '%s\\n' \"$@\" > arguments.txt\n"
          "exec espeak-ng --stdout -f stdin.txt\n",
          true);
    // {pitchfactor} becomes 1.00 at the default pitch, and each placeholder stays inside its own
    // argument.
    declare(QStringLiteral("record.voice"), "Recorder", "./record -s {rate} --pitch={pitchfactor}");
    DeclaredEngine engine(folder.path(), kRate);
    // Quotes, a semicolon, rm -rf, Chinese characters and a CR LF break show that nothing is read
    // by a shell and that the text arrives as one line.
    const QString text = QStringLiteral("\u201CHello\u201D; rm -rf \u4F60\u597D\r\nsecond line");
    const test::EngineJob job = speak(engine, QStringLiteral("Recorder"), text);
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    EXPECT_GT(job.total, kRate / 2);

    // Each of CR and LF became a space, which gives the two spaces before "second line".
    QFile input(path(QStringLiteral("stdin.txt")));
    QFile arguments(path(QStringLiteral("arguments.txt")));
    ASSERT_TRUE(input.open(QIODevice::ReadOnly) && arguments.open(QIODevice::ReadOnly));
    // One line, in UTF-8.
    EXPECT_EQ(QString::fromUtf8(input.readAll()),
              QStringLiteral("\u201CHello\u201D; rm -rf \u4F60\u597D  second line\n"));
    // The arguments are split exactly as written in the declaration.
    EXPECT_EQ(arguments.readAll(), QByteArray("-s\n175\n--pitch=1.00\n"));
}

// Whatever way a program goes wrong, the job fails with a message naming the voice and what
// happened; no process and no work folder is left.
TEST_F(DeclaredVoices, BrokenProgramsFailTheJobNamingTheVoice)
{
    // fails writes two lines to standard error and exits with code 3. The expected message quotes
    // only the last line.
    write(QStringLiteral("fails"),
          "#!/bin/sh\ncat > /dev/null\necho 'loading the model' >&2\n"
          "echo 'Unable to find voice: amy.onnx' >&2\nexit 3\n",
          true);
    // garbage writes text where WAV is expected, silent writes nothing, and floods writes zeros
    // without end.
    write(QStringLiteral("garbage"), "#!/bin/sh\ncat > /dev/null\necho 'this is not audio'\n",
          true);
    write(QStringLiteral("silent"), "#!/bin/sh\ncat > /dev/null\n", true);
    writeHangingProgram(QStringLiteral("hangs"));
    write(QStringLiteral("floods"), "#!/bin/sh\ncat > /dev/null\nexec cat /dev/zero\n", true);
    // Each case pairs a declaration with the exact message expected for it.
    const struct
    {
        const char* voice;
        const char* command;
        const char* output;
        const char* message;
    } cases[] = {
        {"Fails", "./fails", "stdout-wav",
         "The voice \"Fails\" failed: the program \"fails\" ended with exit code 3 (Unable to "
         "find voice: amy.onnx)."},
        {"Garbage", "./garbage", "stdout-wav",
         "The voice \"Garbage\" failed: the program \"garbage\" wrote no WAV audio (This is not "
         "a WAV file)."},
        {"Silent", "./silent", "stdout-raw:22050",
         "The voice \"Silent\" failed: the program \"silent\" wrote no audio."},
        {"No file", "./silent {output}", "file",
         "The voice \"No file\" failed: the program \"silent\" wrote no audio file."},
        {"Hangs", "./hangs {output}", "file",
         "The voice \"Hangs\" failed: the program \"hangs\" gave no answer within 1.2 s."},
        {"Floods", "./floods", "stdout-raw:22050",
         "The voice \"Floods\" failed: the program \"floods\" wrote far more audio than the text "
         "can give."},
    };
    // The declarations are named 0.voice to 5.voice in case order.
    int index = 0;
    for (const auto& c : cases)
        declare(QStringLiteral("%1.voice").arg(index++), c.voice, c.command, c.output);
    DeclaredEngine engine(folder.path(), kRate);
    // A short limit lets the hanging case end within the test. Its message expects 1.2 s for this
    // text.
    engine.setTimeLimit(1000, 10);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        const test::EngineJob job =
            speak(engine, QString::fromUtf8(c.voice), QStringLiteral("Hello there, you."));
        EXPECT_EQ(job.error, QString::fromUtf8(c.message));
        // A failed job hands on no audio and leaves no work folder, and this is checked after
        // every case.
        EXPECT_EQ(job.total, 0);
        EXPECT_TRUE(job.samples.isEmpty());
        EXPECT_FALSE(workFoldersLeft());
    }
    // The hanging program and what it started are gone.
    const qint64 child = pidIn(path(QStringLiteral("child.pid")));
    const qint64 grandchild = pidIn(path(QStringLiteral("grandchild.pid")));
    // Both files must have been written, which proves the hanging program really ran.
    ASSERT_GT(child, 0);
    ASSERT_GT(grandchild, 0);
    // Each process gets up to 10 seconds to end. The grandchild is a separate sleep, so this
    // checks it was ended along with the script.
    EXPECT_TRUE(test::processEnds(child, 10000));
    EXPECT_TRUE(test::processEnds(grandchild, 10000));
}

// Jobs are spoken side by side and handed on in the order asked, each whole.
TEST_F(DeclaredVoices, SeveralJobsAtOnceHandedOnInOrder)
{
    // The script logs the start and end of each line it speaks in log.txt. Texts that begin with
    // Slow wait a second first.
    write(QStringLiteral("logged"),
          "#!/bin/sh\nread text\necho \"start $text\" >> log.txt\n"
          "case \"$text\" in Slow*) sleep 1;; esac\n"
          "echo \"$text\" | espeak-ng --stdout\necho \"end $text\" >> log.txt\n",
          true);
    declare(QStringLiteral("logged.voice"), "Logged", "./logged");
    DeclaredEngine engine(folder.path(), kRate);
    // With two pieces allowed at once, a quick job can start while the slow job's first piece is
    // still sleeping.
    engine.setParallelPieces(2);
    const QString voice = identifierOf(engine, QStringLiteral("Logged"));
    // The slow job has two pieces, yet it is expected to come as one chunk.
    SynthesisRequest slow = test::synthesisRequest(QStringLiteral("Slow one."), voice);
    slow.pieces.append(test::synthesisPiece(QStringLiteral("And its second part."), voice));
    const QVector<test::EngineJob> jobs = test::runEngineJobs(
        engine, {slow, test::synthesisRequest(QStringLiteral("Quick one."), voice),
                 test::synthesisRequest(QStringLiteral("Quick two."), voice)});
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(jobs[i].error.isEmpty()) << jobs[i].error.toStdString();
        EXPECT_EQ(jobs[i].endedAfter, i);
        EXPECT_EQ(jobs[i].chunks, 1);
        EXPECT_FALSE(jobs[i].audioAfterEnd);
        EXPECT_EQ(jobs[i].total, jobs[i].samples.size());
    }
    QFile log(path(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
    // The quick job ran while the slow one's first piece was still being made.
    EXPECT_LT(lines.indexOf("start Quick one."), lines.indexOf("end Slow one."))
        << log.fileName().toStdString();
}

TEST_F(DeclaredVoices, CancelEndsTheProgramAndWhatItStarted)
{
    writeHangingProgram(QStringLiteral("hangs"));
    declare(QStringLiteral("hangs.voice"), "Hangs", "./hangs");
    declare(QStringLiteral("espeak.voice"), "Espeak", "espeak-ng --stdout");
    DeclaredEngine engine(folder.path(), kRate);
    // With one piece at a time, the next job can speak only if the cancel frees the hanging
    // program's place.
    engine.setParallelPieces(1);
    const quint64 hanging = engine.synthesize(
        test::synthesisRequest(kText, identifierOf(engine, QStringLiteral("Hangs"))));
    // Once it is running, it is cancelled; the next job still speaks.
    QEventLoop started;
    // The folder is watched instead of polled. A directory change adds grandchild.pid to the
    // watch, and any change checks whether it holds a process number. A 20-second timer ends the
    // wait in any case.
    QFileSystemWatcher watcher({folder.path()});
    const auto check = [&] {
        if (pidIn(path(QStringLiteral("grandchild.pid"))) > 0)
            started.quit();
    };
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &started, check);
    QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, &started, check);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &started,
                     [&] { watcher.addPath(path(QStringLiteral("grandchild.pid"))); });
    QTimer::singleShot(20000, &started, &QEventLoop::quit);
    started.exec();
    const qint64 child = pidIn(path(QStringLiteral("child.pid")));
    const qint64 grandchild = pidIn(path(QStringLiteral("grandchild.pid")));
    // The cancel happens only once both the script and its sleep are running.
    ASSERT_GT(grandchild, 0);
    engine.cancel(hanging);
    const test::EngineJob next = speak(engine, QStringLiteral("Espeak"));
    EXPECT_TRUE(next.error.isEmpty()) << next.error.toStdString();
    EXPECT_GT(next.total, kRate);
    EXPECT_TRUE(test::processEnds(child, 10000));
    EXPECT_TRUE(test::processEnds(grandchild, 10000));
}

// Every declaration the README shows is taken and speaks: espeak-ng and flite as they are, Piper
// through a stand-in that takes Piper's command line as its documentation gives it.
TEST_F(DeclaredVoices, TheReadmesRecipesSpeak)
{
    QFile readme(QStringLiteral(KORVO_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // A recipe is an indented block starting with a name line. Its lines lose their four-space
    // indent and are saved as recipe-N.voice.
    const QStringList lines = QString::fromUtf8(readme.readAll()).split(u'\n');
    int recipes = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(QLatin1String("    name = ")))
            continue;
        QByteArray declaration;
        for (; i < lines.size() && lines[i].startsWith(QLatin1String("    ")); ++i)
            declaration += lines[i].mid(4).toUtf8() + '\n';
        write(QStringLiteral("recipe-%1.voice").arg(++recipes), declaration);
    }
    // The README must show at least four recipes.
    ASSERT_GE(recipes, 4);

    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("bin")));
    // The script takes both spellings of each option and exits with code 2 on any other option. It
    // needs the model file and a .json beside it, and turns the length scale into an espeak-ng
    // speed, so scale 0.5 gives 350. Raw output starts at byte 45, which drops the 44-byte WAV
    // header.
    write(QStringLiteral("bin/piper"),
          "#!/bin/sh\n"
          "model= scale=1 raw= file=\n"
          "while [ $# -gt 0 ]; do\n"
          "  case \"$1\" in\n"
          "    --model|-m) model=$2; shift 2;;\n"
          "    --length_scale|--length-scale) scale=$2; shift 2;;\n"
          "    --output_raw|--output-raw) raw=1; shift;;\n"
          "    --output_file|--output-file|-f) file=$2; shift 2;;\n"
          "    *) echo \"unknown option $1\" >&2; exit 2;;\n"
          "  esac\n"
          "done\n"
          "[ -f \"$model\" ] && [ -f \"$model.json\" ] || { echo \"Unable to find voice: $model\" "
          ">&2; exit 1; }\n"
          "rate=$(awk -v s=\"$scale\" 'BEGIN { printf \"%d\", 175 / s }')\n"
          "if [ -n \"$raw\" ]; then espeak-ng --stdout -s \"$rate\" | tail -c +45\n"
          "elif [ -n \"$file\" ]; then espeak-ng -s \"$rate\" -w \"$file\"\n"
          "else exit 2; fi\n",
          true);
    // Empty model files and their .json companions let the script's checks pass.
    for (const char* model : {"en_US-lessac-medium.onnx", "zh_CN-huayan-medium.onnx"}) {
        write(QString::fromLatin1(model), "model");
        write(QString::fromLatin1(model) + QStringLiteral(".json"), "{}");
    }
    // bin is first on PATH only while the engine is built. Speaking after PATH is restored shows
    // that the program lookup done then is enough.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(folder.filePath(QStringLiteral("bin"))) + ':' + path);
    DeclaredEngine engine(folder.path(), kRate);
    qputenv("PATH", path);

    EXPECT_TRUE(engine.leftOutVoices().isEmpty())
        << engine.leftOutVoices().join(u'\n').toStdString();
    const QVector<EngineVoice> voices = engine.voices();
    // Every recipe must be listed, none left out.
    ASSERT_EQ(voices.size(), recipes);
    for (const EngineVoice& voice : voices) {
        SCOPED_TRACE(voice.name.toStdString());
        SynthesisRequest asked = test::synthesisRequest(kText, voice.identifier);
        asked.pieces[0].rate = 350;
        const test::EngineJob job = test::runEngineJobs(engine, {asked}).value(0);
        EXPECT_TRUE(job.error.isEmpty()) << job.error.toStdString();
        // Twice the normal rate reaches the program: the sentence takes about a second.
        EXPECT_GT(job.total, kRate / 2);
        // The expected range is half a second to two seconds, that is 11025 to 44100 samples.
        EXPECT_LT(job.total, kRate * 2);
    }
    // Every recipe's work folder must be gone afterwards.
    EXPECT_FALSE(workFoldersLeft());
}
