#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <optional>

namespace korvo {

// What the command line asks for: a window (nothing), help, the voices, or an export.
struct CommandLineOptions
{
    enum class Action { Window, Help, ListVoices, Export };

    Action action = Action::Window;
    QString input; // "-" for standard input
    QString output;
    QString voice;
    QString voice2;
    QString layout;
    std::optional<QString> separator;
    QString format;
    std::optional<int> rate;
    std::optional<int> pitch;
    std::optional<int> quality;
    bool lrc = false;
    bool smi = false;
    bool srt = false;
    bool vtt = false;
    // Why the command line cannot be used, in the interface language; empty when it can.
    QString problem;
};

// Exit codes of a command-line run, as --help and the README give them.
enum ExitCode : int {
    kExitDone = 0,
    kExitFailed = 1,
    kExitUsage = 2,
    kExitInput = 3,
    kExitVoice = 4,
    kExitEncoder = 5,
    kExitStopped = 6,
};

// The arguments after the program's name. Anything that is not one of the program's options
// is a problem; values are checked for their form (numbers in range, the layout's words).
CommandLineOptions parseCommandLine(const QStringList& arguments);
// Whether the program runs without a window: a long option (--export, --list-voices, --help,
// or one it does not know) or -h is given.
bool wantsCommandLine(int argc, char* argv[]);
// The --help text in the language (0 Simplified Chinese, 1 English).
QString commandLineHelp(qint16 language);

} // namespace korvo
