/*
 * Turns the program's arguments into CommandLineOptions, tells whether a run needs no window, and
 * builds the --help text. parseCommandLine reads the arguments once, stores each option's value
 * and stops at the first problem, which it keeps in the options as a finished message. An export
 * then needs exactly two file names. The help text takes the wrapped WAV format names through its
 * %1 placeholder.
 */
#include "cli/commandlineoptions.h"

#include "core/messages.h"
#include "export/wavformattable.h"

#include <cstring>

namespace korvo {

namespace {

// Message numbers handed to messageText; each problem below is built from one of them and stored
// as text.
constexpr qint32 kUnknownOption = 180;
constexpr qint32 kMissingValue = 181;
constexpr qint32 kMissingFiles = 182;
constexpr qint32 kNumberOutOfRange = 185;
constexpr qint32 kUnknownLayout = 186;
constexpr qint32 kLayoutWithoutSecondVoice = 192;

// A whole number in [low, high], or a problem.
std::optional<int> number(const QString& option, const QString& value, int low, int high,
                          QString& problem)
{
    // toInt clears ok for text that is not a whole number, so "abc" and "3.5" take the problem
    // branch just as a number outside the bounds does.
    bool ok = false;
    const int parsed = value.toInt(&ok);
    if (ok && parsed >= low && parsed <= high)
        return parsed;
    // The message gets the option, then the low and high bounds, through successive arg calls; for
    // "--rate 12" that is the option, -10 and 10.
    problem = messageText(kNumberOutOfRange).arg(option).arg(low).arg(high);
    return std::nullopt;
}

QString formatList()
{
    QString list;
    int column = 0;
    for (int index = 0; index < WavFormatTable::kEntryCount; ++index) {
        const QString name = WavFormatTable::listText(index, 1);
        // A new line starts when the next name would pass 88 columns: at column 80, a name of 8
        // characters gives 80 + 8 + 1 = 89, so it starts a fresh line and the count restarts at
        // zero.
        if (column + name.size() + 1 > 88) {
            list += QStringLiteral("\n");
            column = 0;
        }
        list += QStringLiteral("  ") + name;
        column += int(name.size()) + 2;
    }
    return list;
}

} // namespace

// argv[0] is the program's path and is skipped; a single-dash option other than -h, or a bare file
// name, still opens the window.
bool wantsCommandLine(int argc, char* argv[])
{
    // Any long option: one the program does not know is a mistake to be told, not a window.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

CommandLineOptions parseCommandLine(const QStringList& arguments)
{
    CommandLineOptions options;
    QString& problem = options.problem;
    QStringList files;
    // The loop ends as soon as problem is set, so only the first mistake is reported; an option
    // given twice keeps its last value, the action included.
    for (int i = 0; i < arguments.size() && problem.isEmpty(); ++i) {
        const QString& argument = arguments[i];
        // Takes the next argument as this option's value and moves i past it so the loop does not
        // read it again; at the end of the list it sets the missing-value problem and returns an
        // empty text.
        const auto value = [&]() -> QString {
            if (i + 1 >= arguments.size()) {
                problem = messageText(kMissingValue).arg(argument);
                return {};
            }
            return arguments[++i];
        };
        // Help wins over everything after it: the remaining arguments are not read, so an unknown
        // option after --help goes unreported.
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            options.action = CommandLineOptions::Action::Help;
            return options;
        } else if (argument == QLatin1String("--list-voices")) {
            options.action = CommandLineOptions::Action::ListVoices;
        } else if (argument == QLatin1String("--export")) {
            options.action = CommandLineOptions::Action::Export;
        } else if (argument == QLatin1String("--voice")) {
            options.voice = value();
        } else if (argument == QLatin1String("--voice2")) {
            options.voice2 = value();
        } else if (argument == QLatin1String("--layout")) {
            options.layout = value();
            // Skipped when value() already failed, so a missing layout reports the missing value
            // and not an unknown layout.
            if (problem.isEmpty() && options.layout != QLatin1String("top-down") &&
                options.layout != QLatin1String("left-right"))
                problem = messageText(kUnknownLayout).arg(options.layout);
        } else if (argument == QLatin1String("--separator")) {
            // Kept as an optional, so an empty separator ("--separator ''") still counts as given
            // for the second-voice check below.
            options.separator = value();
        } else if (argument == QLatin1String("--format")) {
            options.format = value();
        } else if (argument == QLatin1String("--rate")) {
            const QString given = value();
            // number() runs only when a value was found; out of range, it leaves the option unset
            // and writes the problem.
            if (problem.isEmpty())
                options.rate = number(argument, given, -10, 10, problem);
        } else if (argument == QLatin1String("--pitch")) {
            const QString given = value();
            if (problem.isEmpty())
                options.pitch = number(argument, given, -10, 10, problem);
        } else if (argument == QLatin1String("--quality")) {
            const QString given = value();
            if (problem.isEmpty())
                options.quality = number(argument, given, 0, 9, problem);
        } else if (argument == QLatin1String("--lrc")) {
            options.lrc = true;
        } else if (argument == QLatin1String("--smi")) {
            options.smi = true;
        } else if (argument == QLatin1String("--srt")) {
            options.srt = true;
        } else if (argument == QLatin1String("--vtt")) {
            options.vtt = true;
        } else if (argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-")) {
            problem = messageText(kUnknownOption).arg(argument);
        } else {
            files.append(argument);
        }
    }
    if (!problem.isEmpty())
        return options;
    if (options.action == CommandLineOptions::Action::Export) {
        // An export needs exactly two names, input then output; with them, a layout or a separator
        // is accepted only beside --voice2, since both describe how two voices share the text.
        if (files.size() != 2)
            problem = messageText(kMissingFiles);
        else if ((!options.layout.isEmpty() || options.separator) && options.voice2.isEmpty())
            problem = messageText(kLayoutWithoutSecondVoice);
        else {
            options.input = files[0];
            options.output = files[1];
        }
    } else if (!files.isEmpty()) {
        // Without --export no file names are expected, so the first stray name is reported as an
        // unknown option.
        problem = messageText(kUnknownOption).arg(files.first());
    }
    return options;
}

// Language 0 gets the Simplified Chinese text and any other value the English one; both put the
// format list at %1.
QString commandLineHelp(qint16 language)
{
    if (language == 0) {
        return QStringLiteral(
                   "用法：korvo --export 输入 输出 [选项]\n"
                   "      korvo --list-voices\n"
                   "      korvo --help\n"
                   "\n"
                   "不打开窗口，把文本朗读成音频文件。输入可以是文本文件（\"打开\"命令能识别的任何"
                   "编码）、\n"
                   "Word 或 PDF 文档、EPUB 电子书；- "
                   "表示从标准输入读取。输出文件的扩展名决定格式：.wav 或 .mp3。\n"
                   "\n"
                   "选项：\n"
                   "  --voice 名称             语音（语音列表中的名称，或名称的一部分）\n"
                   "  --voice2 名称            双语文本的第二个语音\n"
                   "  --layout top-down|left-right\n"
                   "                           两个语音如何分配文本：上下句（默认）或左右分句\n"
                   "  --separator 文本         左右分句时两部分之间的分隔符\n"
                   "  --rate N                 语速，-10 到 10（默认 0）\n"
                   "  --pitch N                音调，-10 到 10（默认 0）\n"
                   "  --format 名称            WAV 格式（默认 48kHz16BitStereo），可选：\n"
                   "%1\n"
                   "  --quality N              MP3 质量，0（最好）到 9（默认 0）\n"
                   "  --lrc --smi --srt --vtt  在音频文件旁边写出字幕文件\n"
                   "  --list-voices            列出所有语音\n"
                   "  --help                   显示本说明\n"
                   "\n"
                   "进度写到标准错误输出。Ctrl+C 会停止转换，不留下不完整的输出文件。\n"
                   "\n"
                   "退出码：0 完成，1 转换失败，2 用法错误，3 无法读取输入，4 未知语音，\n"
                   "        5 MP3 编码器失败，6 已停止。\n")
            .arg(formatList());
    }
    return QStringLiteral(
               "Usage: korvo --export INPUT OUTPUT [options]\n"
               "       korvo --list-voices\n"
               "       korvo --help\n"
               "\n"
               "Reads a text into an audio file without a window. INPUT is a text file (in any\n"
               "encoding the Open command reads), a Word or PDF document or an EPUB book; - reads\n"
               "standard input. OUTPUT's extension picks the audio: .wav or .mp3.\n"
               "\n"
               "Options:\n"
               "  --voice NAME             the voice (a name of the voice list, or a part of one)\n"
               "  --voice2 NAME            a second voice for bilingual text\n"
               "  --layout top-down|left-right\n"
               "                           how the voices share the text: alternate lines\n"
               "                           (the default) or the two halves of each line\n"
               "  --separator TEXT         what divides the two halves of a line\n"
               "  --rate N                 speed, -10 to 10 (default 0)\n"
               "  --pitch N                pitch, -10 to 10 (default 0)\n"
               "  --format NAME            the WAV format (default 48kHz16BitStereo), one of:\n"
               "%1\n"
               "  --quality N              MP3 quality, 0 (best) to 9 (default 0)\n"
               "  --lrc --smi --srt --vtt  subtitle files beside the audio\n"
               "  --list-voices            lists the voices\n"
               "  --help                   shows this text\n"
               "\n"
               "Progress goes to standard error. Ctrl+C stops and leaves no partial output.\n"
               "\n"
               "Exit codes: 0 done, 1 the export failed, 2 bad usage, 3 unreadable input,\n"
               "            4 unknown voice, 5 the MP3 encoder failed, 6 stopped.\n")
        .arg(formatList());
}

} // namespace korvo
