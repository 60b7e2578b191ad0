/*
 * Adapts a SpeechVoice, borrowed or owned, to the ExportVoice interface the export renderers use.
 * Each call but portable passes straight to that voice; portable gives its Id, rate and volume so
 * a render worker can speak alike, where the base class gives nothing and the export stays in this
 * process.
 */
#include "export/exportvoice.h"

#include "speech/speechfilestream.h"
#include "speech/speechvoice.h"

namespace korvo {

ExportVoice::~ExportVoice() = default;

std::optional<PortableVoice> ExportVoice::portable() const
{
    return std::nullopt;
}

SpeechExportVoice::SpeechExportVoice(SpeechVoice& voice) : m_voice(voice) {}

// m_own is declared before m_voice, so it is filled first and m_voice binds to the voice now
// owned.
SpeechExportVoice::SpeechExportVoice(std::unique_ptr<SpeechVoice> voice)
    : m_own(std::move(voice)), m_voice(*m_own)
{
}

SpeechExportVoice::~SpeechExportVoice() = default;

QString SpeechExportVoice::voiceName() const
{
    return m_voice.Voice().tail();
}

void SpeechExportVoice::setVoice(const SpeechVoiceToken& token)
{
    m_voice.setVoice(token);
}

int SpeechExportVoice::Rate() const
{
    return m_voice.Rate();
}

void SpeechExportVoice::setRate(int rate)
{
    m_voice.setRate(rate);
}

void SpeechExportVoice::setPriority(int priority)
{
    m_voice.setPriority(priority);
}

void SpeechExportVoice::setAudioOutputStream(SpeechFileStream* stream)
{
    m_voice.setAudioOutputStream(stream);
}

long SpeechExportVoice::Speak(const QString& text, int flags)
{
    return m_voice.Speak(text, flags);
}

bool SpeechExportVoice::WaitUntilDone(int milliseconds)
{
    return m_voice.WaitUntilDone(milliseconds);
}

std::optional<PortableVoice> SpeechExportVoice::portable() const
{
    return PortableVoice{m_voice.Voice().Id, m_voice.Rate(), m_voice.Volume()};
}

} // namespace korvo
