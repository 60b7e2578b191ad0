/*
 * Describes a PCM file format by its number. The constructor and setType throw a Failure for
 * numbers outside kFirstType..kLastType. Every other accessor derives its value from the number,
 * using division and remainder by 4 and the two rate tables.
 */
#include "speech/speechaudioformat.h"

#include "core/failure.h"

namespace korvo {

namespace {

constexpr int kSampleRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
// Holds the kHz figures shown by name(), in the same order as kSampleRates.
constexpr int kRateNames[] = {8, 11, 12, 16, 22, 24, 32, 44, 48};

// The number that invalid arguments carry everywhere in the program.

void checkType(int type)
{
    if (!SpeechAudioFormat::isValidType(type))
        throw Failure(FailureNumber::kInvalidArgument,
                      QStringLiteral("Audio format %1 is not supported: the format number must "
                                     "be a PCM format from %2 to %3.")
                          .arg(type)
                          .arg(SpeechAudioFormat::kFirstType)
                          .arg(SpeechAudioFormat::kLastType));
}

} // namespace

SpeechAudioFormat::SpeechAudioFormat(int type) : m_type(type)
{
    // m_type is set before the check, but a throw means no object exists, so the bad value is
    // never read.
    checkType(type);
}

bool SpeechAudioFormat::isValidType(int type)
{
    return type >= kFirstType && type <= kLastType;
}

int SpeechAudioFormat::Type() const
{
    return m_type;
}

void SpeechAudioFormat::setType(int type)
{
    checkType(type);
    m_type = type;
}

int SpeechAudioFormat::rateIndex() const
{
    // Type 22 gives rate index (22-4)/4 = 4, which is 22050 Hz. Its variant 18 % 4 = 2 means 16
    // bit mono, so blockAlign is 2 and AvgBytesPerSec is 44100.
    return (m_type - kFirstType) / 4;
}

int SpeechAudioFormat::variant() const
{
    return (m_type - kFirstType) % 4;
}

int SpeechAudioFormat::sampleRate() const
{
    return kSampleRates[rateIndex()];
}

int SpeechAudioFormat::bitsPerSample() const
{
    // Variants 0 and 1 are 8 bit; variants 2 and 3 are 16 bit. Odd variants are stereo.
    return variant() < 2 ? 8 : 16;
}

int SpeechAudioFormat::channels() const
{
    return variant() % 2 == 0 ? 1 : 2;
}

int SpeechAudioFormat::blockAlign() const
{
    return channels() * bitsPerSample() / 8;
}

int SpeechAudioFormat::AvgBytesPerSec() const
{
    return sampleRate() * blockAlign();
}

QString SpeechAudioFormat::name() const
{
    return QStringLiteral("SAFT%1kHz%2Bit%3")
        .arg(kRateNames[rateIndex()])
        .arg(bitsPerSample())
        .arg(channels() == 1 ? QStringLiteral("Mono") : QStringLiteral("Stereo"));
}

} // namespace korvo
