#include "benchexporthost.h"

namespace korvo::bench {

bool StaysOn::powerOff(QString& refusal)
{
    refusal = QStringLiteral("a benchmark");
    return false;
}

void StaysOn::writeToJournal(const QString&) {}

TextExportHost::TextExportHost(ExportVoice& voice, QString text)
    : m_voice(voice), m_text(std::move(text))
{
    m_settings.wavFormat = 18; // 22 kHz 16-bit mono, as espeak-ng writes
    m_settings.mp3Quality = QStringLiteral("-V0");
}

QWidget* TextExportHost::exportWindow()
{
    return nullptr;
}

QString TextExportHost::exportText() const
{
    return m_text;
}

QStringList TextExportHost::voiceEntries() const
{
    return {QStringLiteral("EN_US_English")};
}

QString TextExportHost::selectedVoiceEntry() const
{
    return QStringLiteral("EN_US_English");
}

ExportVoice* TextExportHost::exportVoice()
{
    return &m_voice;
}

qint16 TextExportHost::exportPitchValue() const
{
    return 0;
}

void TextExportHost::setExportPitchMarkup(const QString&) {}

void TextExportHost::CancelReading() {}

void TextExportHost::setSentenceHighlight(bool) {}

ProgressDisplay& TextExportHost::progressDisplay()
{
    return m_progress;
}

ExportSettings& TextExportHost::exportSettings()
{
    return m_settings;
}

SmiStyle& TextExportHost::smiStyle()
{
    return m_style;
}

QString& TextExportHost::exportFolder()
{
    return m_folder;
}

SystemShutdown& TextExportHost::systemShutdown()
{
    return m_shutdown;
}

ExportCommand::ExportCommand(const QString& text, PrintedDialogs& answers)
    : m_answers(answers), m_host(m_exportVoice, text)
{
    for (const SpeechVoiceToken& token : m_voice.GetVoices(QStringLiteral("Name=EN_US_English")))
        m_voice.setVoice(token);
    m_driver.setOptionsDialog([](ExportSettings& settings, SmiStyle&, const QStringList&,
                                 QWidget*) { settings.dialogCancelled = 0; });
}

void ExportCommand::convert(const QString& target)
{
    m_answers.saveTarget = target;
    m_driver.ExportAudio();
}

} // namespace korvo::bench
