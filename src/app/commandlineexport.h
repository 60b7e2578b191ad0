#pragma once

#include "app/commandlineoptions.h"
#include "app/terminalprogress.h"
#include "core/exportsettings.h"
#include "export/exportdriver.h"
#include "export/smistyle.h"

#include <memory>

namespace korvo {

class SpeechExportVoice;
class SpeechVoice;
class SystemShutdown;

// An export from the command line: the window's export with the options as its choices, into
// a file named on the command line, with messages and progress on standard error. The result
// appears under its name only when it is complete.
class CommandLineExport : public ExportHost
{
public:
    explicit CommandLineExport(const CommandLineOptions& options);
    ~CommandLineExport() override;

    // Runs the export; returns the exit code.
    int run();
    // Prints the voice list's names, one a line; returns the exit code.
    static int listVoices();

    QWidget* exportWindow() override;
    QString exportText() const override;
    QStringList voiceEntries() const override;
    QString selectedVoiceEntry() const override;
    ExportVoice* exportVoice() override;
    qint16 exportPitchValue() const override;
    void setExportPitchMarkup(const QString& markup) override;
    void CancelReading() override;
    void setSentenceHighlight(bool on) override;
    ProgressDisplay& progressDisplay() override;
    ExportSettings& exportSettings() override;
    SmiStyle& smiStyle() override;
    QString& exportFolder() override;
    SystemShutdown& systemShutdown() override;

private:
    int prepareSettings();
    int chooseVoices();
    int readInput();
    int exportAndPlace();

    const CommandLineOptions& m_options;
    TerminalProgress m_progress;
    ExportSettings m_settings;
    SmiStyle m_smiStyle;
    QString m_folder;
    QString m_text;
    QStringList m_entries;
    QString m_voiceName;
    std::unique_ptr<SpeechVoice> m_voice;
    std::unique_ptr<SpeechExportVoice> m_exportVoice;
    std::unique_ptr<SystemShutdown> m_shutdown;
};

// The program run from a command line that asks for no window (see wantsCommandLine).
int runCommandLine(int argc, char* argv[]);

} // namespace korvo
