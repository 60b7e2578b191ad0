/*
 * Tests how VoiceDeclaration reads a key = value voice file into a name, language codes, a command
 * split into arguments and an output kind, and how it refuses bad files with a message that begins
 * with the file's path. Further tests cover splitting a command without a shell, filling
 * placeholders from Settings when arguments are built, and finding the program either on PATH or
 * relative to the folder that holds the declaration.
 */
#include "platform/voicedeclaration.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Only this path's folder and file name matter: workingFolder is its directory, and every problem
// message must begin with it.
const QString kPath = QStringLiteral("/home/amy/.config/korvo/voices/amy.voice");

// Reads text as if it came from kPath and leaves any error in problem.
std::optional<VoiceDeclaration> read(const QByteArray& text, QString& problem)
{
    return VoiceDeclaration::read(kPath, text, problem);
}

} // namespace

TEST(VoiceDeclaration, AWellFormedFileGivesItsVoice)
{
    QString problem;
    // Shows what is tolerated: a comment line, spaces around keys and values, a CRLF line end, a
    // blank line, and a quoted argument containing a space, which stays one argument. Language
    // codes come back lowercased with underscores turned into hyphens, while the name keeps its
    // case.
    const std::optional<VoiceDeclaration> voice =
        read("# Piper, read from its own folder\n"
             "name = EN_US Piper Amy\n"
             "  languages =  en_US, EN  \r\n"
             "\n"
             "command = piper --model \"en_US-amy medium.onnx\" --length_scale {stretch} "
             "--output_raw\n"
             "output = stdout-raw:22050\n",
             problem);
    ASSERT_TRUE(voice) << problem.toStdString();
    EXPECT_EQ(voice->name, QStringLiteral("EN_US Piper Amy"));
    EXPECT_EQ(voice->languages, QStringList({"en-us", "en"}));
    EXPECT_EQ(voice->command, QStringList({"piper", "--model", "en_US-amy medium.onnx",
                                           "--length_scale", "{stretch}", "--output_raw"}));
    EXPECT_EQ(voice->output, VoiceDeclaration::Output::StandardOutputRaw);
    // The number after the colon in stdout-raw:22050 becomes the raw sample rate.
    EXPECT_EQ(voice->rawSampleRate, 22050);
    EXPECT_EQ(voice->workingFolder(), QStringLiteral("/home/amy/.config/korvo/voices"));

    // The output defaults to a WAV on standard output.
    const std::optional<VoiceDeclaration> plain =
        read("name = E\nlanguages = en\ncommand = espeak-ng --stdout\n", problem);
    ASSERT_TRUE(plain) << problem.toStdString();
    EXPECT_EQ(plain->output, VoiceDeclaration::Output::StandardOutputWav);
}

// Every fault names the file, the line where there is one, and what is wrong.
TEST(VoiceDeclaration, FaultsAreRefusedNamingFileLineAndReason)
{
    const struct
    {
        const char* text;
        const char* problem;
    } cases[] = {
        {"name = A\nlanguages = en\n", "amy.voice: \"command\" is missing"},
        {"name = A\ncommand = x\n", "amy.voice: \"languages\" is missing"},
        {"name = A\nlanguages = en\ncommand = x\nvoice = y\n",
         "amy.voice, line 4: the key \"voice\" is unknown"},
        {"name = A\nname = B\n", "amy.voice, line 2: \"name\" is given a second time (first on "
                                 "line 1)"},
        {"name A\n", "amy.voice, line 1: \"key = value\" expected"},
        {"name = A\nlanguages = en\ncommand = espeak-ng {text}\n",
         "amy.voice, line 3: the placeholder {text} is unknown"},
        {"name = A\nlanguages = en\ncommand = x --speed {rate\n",
         "amy.voice, line 3: a \"{\" that is never closed"},
        {"name = A\nlanguages = en\ncommand = x \"--say it\n",
         "amy.voice, line 3: the quote \" at character 3 is never closed"},
        {"name = A\nlanguages = en\ncommand =\n", "amy.voice, line 3: the command is empty"},
        {"name = A\nlanguages = en\ncommand = x\noutput = file\n",
         "amy.voice, line 3: with output = file the command must say where the audio goes"},
        {"name = A\nlanguages = en\ncommand = x -o {output}\n",
         "amy.voice, line 3: {output} is only for output = file"},
        {"name = A\nlanguages = en\ncommand = x\noutput = stdout-raw:fast\n",
         "amy.voice, line 4: the sample rate of \"stdout-raw:fast\" is not a number"},
        {"name = A\nlanguages = en\ncommand = x\noutput = mp3\n",
         "amy.voice, line 4: the output \"mp3\" is unknown"},
        {"name = A\nlanguages = english\ncommand = x\n",
         "amy.voice, line 2: \"english\" is not a language code"},
        {"name = A\\B\nlanguages = en\ncommand = x\n",
         "amy.voice, line 1: the name may hold neither"},
        {"name =\nlanguages = en\ncommand = x\n", "amy.voice, line 1: the name is empty"},
        {"name = A\nlanguages = en\ncommand = {rate}x\n",
         "amy.voice, line 3: the program's name cannot hold a placeholder"},
    };
    // SCOPED_TRACE tags any failure with the case's text; besides being refused, the file must
    // produce a message that starts with the full path, not only the file name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QString problem;
        EXPECT_FALSE(read(c.text, problem));
        EXPECT_TRUE(problem.startsWith(kPath)) << problem.toStdString();
        EXPECT_TRUE(problem.contains(QString::fromUtf8(c.problem))) << problem.toStdString();
    }
}

TEST(VoiceDeclaration, CommandsSplitLikeADesktopEntryWithoutAShell)
{
    // Splitting follows desktop-entry rules without a shell. Whitespace separates arguments.
    // Double quotes take backslash escapes for ", $ and \. Single quotes are literal, and quoted
    // parts that touch are joined, so 'it''s' gives its. A backslash outside quotes keeps a space,
    // and an empty pair of quotes still gives an empty argument.
    const struct
    {
        const char* command;
        QStringList arguments;
    } cases[] = {
        {"  a   b\tc ", {"a", "b", "c"}},
        {"say \"two words\" 'it''s' \"a \\\"q\\\" \\$HOME \\\\\"",
         {"say", "two words", "its", "a \"q\" $HOME \\"}},
        {"x a\\ b \"\" ''", {"x", "a b", "", ""}},
        // Nothing a shell would do: no variables, no globs, no pipes, no redirections.
        {"x $HOME *.onnx | y > z ; w", {"x", "$HOME", "*.onnx", "|", "y", ">", "z", ";", "w"}},
    };
    for (const auto& c : cases) {
        QString problem;
        const std::optional<QStringList> arguments =
            VoiceDeclaration::splitCommand(QString::fromUtf8(c.command), problem);
        ASSERT_TRUE(arguments) << c.command;
        EXPECT_EQ(*arguments, c.arguments) << c.command;
    }
}

TEST(VoiceDeclaration, PlaceholdersAreFilledInsideArguments)
{
    // The placeholders sit inside larger arguments and are replaced there, and doubled braces give
    // literal braces; the program name x is not part of what arguments() returns.
    QString problem;
    const std::optional<VoiceDeclaration> voice =
        read("name = A\nlanguages = en\n"
             "command = x -s {rate} --setf duration_stretch={stretch} -p {pitch} "
             "--setf f0_shift={pitchfactor} -o {output} {{literal}}\n"
             "output = file\n",
             problem);
    ASSERT_TRUE(voice) << problem.toStdString();
    // Default Settings give 175 words per minute, pitch 50, and 1.00 for both the stretch and the
    // pitch factor.
    VoiceDeclaration::Settings settings;
    settings.outputFile = QStringLiteral("/tmp/w/speech.wav");
    EXPECT_EQ(voice->arguments(settings),
              QStringList({"-s", "175", "--setf", "duration_stretch=1.00", "-p", "50", "--setf",
                           "f0_shift=1.00", "-o", "/tmp/w/speech.wav", "{literal}"}));
    // When the rate doubles from 175 to 350 the stretch halves to 0.50, and pitch 100 gives a
    // factor of 1.64.
    settings.wordsPerMinute = 350;
    settings.pitch = 100;
    EXPECT_EQ(voice->arguments(settings),
              QStringList({"-s", "350", "--setf", "duration_stretch=0.50", "-p", "100", "--setf",
                           "f0_shift=1.64", "-o", "/tmp/w/speech.wav", "{literal}"}));
}

TEST(VoiceDeclaration, TheProgramIsFoundOnPathOrBesideTheDeclaration)
{
    // A folder holding a.voice beside bin/speak, so that a relative command can resolve against
    // the declaration's folder.
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("bin")));
    const QString script = folder.filePath(QStringLiteral("bin/speak"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    const QString path = folder.filePath(QStringLiteral("a.voice"));
    // Reads a declaration at path with the given command and returns what program() gives, or an
    // empty string when reading fails; problem carries either failure.
    const auto programOf = [&](const QByteArray& command, QString& problem) {
        const std::optional<VoiceDeclaration> voice = VoiceDeclaration::read(
            path, "name = A\nlanguages = en\ncommand = " + command + "\n", problem);
        return voice ? voice->program(problem) : QString();
    };
    QString problem;
    // A bare name is searched for on PATH, so this needs espeak-ng to be installed.
    EXPECT_TRUE(programOf("espeak-ng --stdout", problem).endsWith(QStringLiteral("/espeak-ng")));
    // A relative path containing a slash is taken from the declaration's folder, and a file there
    // that is not executable counts as absent.
    EXPECT_TRUE(programOf("bin/speak", problem).isEmpty()); // not executable yet
    EXPECT_TRUE(problem.contains(QStringLiteral("the program \"bin/speak\" is not there")))
        << problem.toStdString();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    EXPECT_EQ(programOf("bin/speak", problem), script);
    // An absolute path, encoded for the file system, is used as it stands.
    EXPECT_EQ(programOf(QFile::encodeName(script), problem), script);
    // A name that is not found on PATH fails, and the message again begins with the declaration's
    // path.
    EXPECT_TRUE(programOf("no-such-speech-program-here", problem).isEmpty());
    EXPECT_TRUE(problem.startsWith(path)) << problem.toStdString();
}
