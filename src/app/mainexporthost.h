#pragma once

#include "export/exportdriver.h"
#include "export/exportrequest.h"

#include <memory>

namespace korvo {

class Form1;
class ReadingController;
class SpeechExportVoice;
class SpeechVoice;
class VoiceList;

// What the export needs of the running program: the window, the voice list's voice, the
// reading that it ends and whose pitch it uses, the progress strip and the computer's
// power-off.
class MainExportHost : public ExportHost
{
public:
    // voices: null when the voices are not the installed ones (tests); reading: null until the
    // speech has started.
    MainExportHost(Form1& window, ProgressDisplay& progress, VoiceList* voices,
                   const std::unique_ptr<ReadingController>& reading);
    ~MainExportHost() override;

    // The window's text, selected voice and pitch, as the convert command starts from them.
    ExportRequest draft() const;
    // Replaces the computer's power-off (not owned); null for the real one.
    void setSystemShutdown(SystemShutdown* shutdown);

    ExportVoice* exportVoice() override;
    ProgressDisplay& progressDisplay() override;
    SystemShutdown& systemShutdown() override;
    QWidget* exportWindow() override;
    void setExporting(bool exporting) override;
    void setPitchMarkup(const QString& markup) override;

private:
    Form1& m_window;
    ProgressDisplay& m_progress;
    VoiceList* m_voices;
    const std::unique_ptr<ReadingController>& m_reading;
    SpeechVoice* m_exportVoiceOf = nullptr;
    std::unique_ptr<SpeechExportVoice> m_exportVoice;
    SystemShutdown* m_shutdown = nullptr;
    std::unique_ptr<SystemShutdown> m_ownShutdown;
};

} // namespace korvo
