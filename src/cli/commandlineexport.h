#pragma once

#include "cli/commandlineoptions.h"
#include "cli/terminalprogress.h"
#include "export/exportdriver.h"
#include "export/exportrequest.h"

#include <memory>

namespace korvo {

class SpeechExportVoice;
class SpeechVoice;
class SystemShutdown;

// An export from the command line: the options become the export request, with messages and
// progress on standard error. The result appears under its name only when it is complete.
class CommandLineExport : public ExportHost
{
public:
    explicit CommandLineExport(const CommandLineOptions& options);
    ~CommandLineExport() override;

    // Runs the export; returns the exit code.
    int run();
    // Prints the voice list's names, one a line; returns the exit code.
    static int listVoices();

    ExportVoice* exportVoice() override;
    ProgressDisplay& progressDisplay() override;
    SystemShutdown& systemShutdown() override;

private:
    int prepareSettings();
    int chooseVoices();
    int readInput();
    int exportFile();

    const CommandLineOptions& m_options;
    TerminalProgress m_progress;
    ExportRequest m_request;
    QStringList m_entries;
    std::unique_ptr<SpeechVoice> m_voice;
    std::unique_ptr<SpeechExportVoice> m_exportVoice;
    std::unique_ptr<SystemShutdown> m_shutdown;
};

// The program run from a command line that asks for no window (see wantsCommandLine).
int runCommandLine(int argc, char* argv[]);

} // namespace korvo
