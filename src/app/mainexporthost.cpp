#include "app/mainexporthost.h"

#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/textarea.h"
#include "app/voicelist.h"
#include "export/exportvoice.h"
#include "speech/readingcontroller.h"

#include <QComboBox>

namespace korvo {

MainExportHost::MainExportHost(MainProgram& program, ProgressDisplay& progress)
    : m_program(program), m_progress(progress)
{
}

MainExportHost::~MainExportHost() = default;

QWidget* MainExportHost::exportWindow()
{
    return &m_program.window();
}

QString MainExportHost::exportText() const
{
    return m_program.window().textArea().text();
}

QStringList MainExportHost::voiceEntries() const
{
    return m_program.voiceEntries();
}

QString MainExportHost::selectedVoiceEntry() const
{
    return m_program.window().voiceList().currentText();
}

ExportVoice* MainExportHost::exportVoice()
{
    VoiceList* voices = m_program.ownVoices();
    SpeechVoice* voice = voices ? voices->voice() : nullptr;
    if (!voice)
        return nullptr;
    if (voice != m_exportVoiceOf) {
        m_exportVoice = std::make_unique<SpeechExportVoice>(*voice);
        m_exportVoiceOf = voice;
    }
    return m_exportVoice.get();
}

qint16 MainExportHost::exportPitchValue() const
{
    const ReadingController* reading = m_program.readingOrNull();
    return reading ? reading->pitchValue() : 0;
}

void MainExportHost::setExportPitchMarkup(const QString& markup)
{
    if (ReadingController* reading = m_program.readingOrNull())
        reading->setPitchMarkup(markup);
}

void MainExportHost::CancelReading()
{
    if (ReadingController* reading = m_program.readingOrNull())
        reading->CancelReading();
}

void MainExportHost::setSentenceHighlight(bool on)
{
    if (ReadingController* reading = m_program.readingOrNull())
        reading->setSentenceHighlight(on);
}

ProgressDisplay& MainExportHost::progressDisplay()
{
    return m_progress;
}

ExportSettings& MainExportHost::exportSettings()
{
    return m_program.exportSettings();
}

SmiStyle& MainExportHost::smiStyle()
{
    return m_program.smiStyle();
}

QString& MainExportHost::exportFolder()
{
    return m_program.folders().exportAudio;
}

SystemShutdown& MainExportHost::systemShutdown()
{
    return m_program.systemShutdown();
}

} // namespace korvo
