/*
 * Supplies the export with the running program's parts. It builds a draft request from the window.
 * It keeps one export-voice wrapper for the voice currently selected. It switches reading off and
 * on around an export. It provides a power-off that can be injected or created on demand.
 */
#include "app/mainexporthost.h"

#include "app/form1.h"
#include "app/textarea.h"
#include "app/voicelist.h"
#include "export/exportvoice.h"
#include "platform/systemshutdown.h"
#include "speech/readingcontroller.h"

#include <QComboBox>

namespace korvo {

MainExportHost::MainExportHost(Form1& window, ProgressDisplay& progress, VoiceList* voices,
                               const std::unique_ptr<ReadingController>& reading)
    : m_window(window), m_progress(progress), m_voices(voices), m_reading(reading)
{
}

MainExportHost::~MainExportHost() = default;

ExportRequest MainExportHost::draft() const
{
    ExportRequest request;
    request.text = m_window.textArea().text();
    request.voiceName = m_window.voiceList().currentText();
    // Without a reading controller, the pitch is 0.
    request.pitchValue = m_reading ? m_reading->pitchValue() : qint16(0);
    return request;
}

void MainExportHost::setSystemShutdown(SystemShutdown* shutdown)
{
    m_shutdown = shutdown;
}

QWidget* MainExportHost::exportWindow()
{
    return &m_window;
}

ExportVoice* MainExportHost::exportVoice()
{
    SpeechVoice* voice = m_voices ? m_voices->voice() : nullptr;
    if (!voice)
        return nullptr;
    // The wrapper is rebuilt only when the list hands back a different voice object. Selecting the
    // same voice again reuses the existing wrapper.
    if (voice != m_exportVoiceOf) {
        m_exportVoice = std::make_unique<SpeechExportVoice>(*voice);
        m_exportVoiceOf = voice;
    }
    return m_exportVoice.get();
}

ProgressDisplay& MainExportHost::progressDisplay()
{
    return m_progress;
}

void MainExportHost::setExporting(bool exporting)
{
    if (!m_reading)
        return;
    // Starting an export cancels any reading and turns off the sentence highlight. Ending it turns
    // the highlight back on but does not restart the reading.
    if (exporting)
        m_reading->CancelReading();
    m_reading->setSentenceHighlight(!exporting);
}

void MainExportHost::setPitchMarkup(const QString& markup)
{
    if (m_reading)
        m_reading->setPitchMarkup(markup);
}

SystemShutdown& MainExportHost::systemShutdown()
{
    // When no power-off was injected, the real one is made on the first call and owned here.
    // Passing null to setSystemShutdown later makes this happen again.
    if (!m_shutdown) {
        m_ownShutdown = std::make_unique<SystemctlShutdown>();
        m_shutdown = m_ownShutdown.get();
    }
    return *m_shutdown;
}

} // namespace korvo
