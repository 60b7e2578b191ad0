#pragma once

#include "export/exportdriver.h"

#include <memory>

namespace korvo {

class MainProgram;
class SpeechExportVoice;
class SpeechVoice;

// What the export needs of the running program: the text, the voice list and its voice, the
// reading's pitch, the progress strip, the export choices and the computer's power-off.
class MainExportHost : public ExportHost
{
public:
    MainExportHost(MainProgram& program, ProgressDisplay& progress);
    ~MainExportHost() override;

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
    MainProgram& m_program;
    ProgressDisplay& m_progress;
    SpeechVoice* m_exportVoiceOf = nullptr;
    std::unique_ptr<SpeechExportVoice> m_exportVoice;
};

} // namespace korvo
