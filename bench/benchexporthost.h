#pragma once

#include "exportbench.h"

#include "benchdialogs.h"

#include "core/exportsettings.h"
#include "export/exportdriver.h"
#include "export/exportvoice.h"
#include "export/smistyle.h"
#include "platform/systemshutdown.h"
#include "speech/speechvoice.h"

namespace korvo::bench {

// The computer of a benchmark stays on.
class StaysOn : public SystemShutdown
{
public:
    bool powerOff(QString& refusal) override;
    void writeToJournal(const QString&) override;
};

// The window's export of a text read by EN_US_English, at 22 kHz 16-bit mono (as espeak-ng
// writes) and MP3 -V0, without a window.
class TextExportHost : public ExportHost
{
public:
    TextExportHost(ExportVoice& voice, QString text);

    QWidget* exportWindow() override;
    QString exportText() const override;
    QStringList voiceEntries() const override;
    QString selectedVoiceEntry() const override;
    ExportVoice* exportVoice() override;
    qint16 exportPitchValue() const override;
    void setExportPitchMarkup(const QString&) override;
    void CancelReading() override;
    void setSentenceHighlight(bool) override;
    ProgressDisplay& progressDisplay() override;
    ExportSettings& exportSettings() override;
    SmiStyle& smiStyle() override;
    QString& exportFolder() override;
    SystemShutdown& systemShutdown() override;

private:
    ExportVoice& m_voice;
    QString m_text;
    NoProgress m_progress;
    ExportSettings m_settings;
    SmiStyle m_style;
    QString m_folder;
    StaysOn m_shutdown;
};

// The export command of this process over a text in the voice EN_US_English, the options
// dialog answered with OK.
class ExportCommand
{
public:
    ExportCommand(const QString& text, PrintedDialogs& answers);
    // Exports into `target`, the answer of the save dialog.
    void convert(const QString& target);

private:
    PrintedDialogs& m_answers;
    SpeechVoice m_voice;
    SpeechExportVoice m_exportVoice{m_voice};
    TextExportHost m_host;
    ExportDriver m_driver{m_host};
};

} // namespace korvo::bench
