/*
 * Chains a speech voice, its export adapter, a host and an export driver so a benchmark runs the
 * window's export without a window; the request is filled once in the constructor, and each
 * convert only sets its target before running the driver.
 */
#include "benchexporthost.h"

namespace korvo::bench {

bool StaysOn::powerOff(QString& refusal)
{
    // The refusal tells the caller why the shutdown did not happen.
    refusal = QStringLiteral("a benchmark");
    return false;
}

void StaysOn::writeToJournal(const QString&) {}

BenchExportHost::BenchExportHost(ExportVoice& voice) : m_voice(voice) {}

ExportVoice* BenchExportHost::exportVoice()
{
    return &m_voice;
}

ProgressDisplay& BenchExportHost::progressDisplay()
{
    return m_progress;
}

SystemShutdown& BenchExportHost::systemShutdown()
{
    return m_shutdown;
}

WindowExport::WindowExport(const QString& text, const QString& voiceName, qint16 wavFormat)
{
    // Each token matching the name is set in turn, so with several matches the last stays; with
    // none, setVoice is not called.
    for (const SpeechVoiceToken& token : m_voice.GetVoices(QStringLiteral("Name=") + voiceName))
        m_voice.setVoice(token);
    m_request.text = text;
    m_request.voiceName = voiceName;
    m_request.settings.wavFormat = wavFormat;
    m_request.settings.mp3Quality = QStringLiteral("-V0");
}

void WindowExport::setRenderWorkers(int workers)
{
    m_driver.setRenderWorkers(workers);
}

void WindowExport::convert(const QString& target)
{
    m_request.target = target;
    m_driver.run(m_request);
}

} // namespace korvo::bench
