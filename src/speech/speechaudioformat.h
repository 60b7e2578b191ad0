#pragma once

#include <QString>

namespace korvo {

// One of the 36 PCM formats a speech file stream can write, numbered 4..39: the rate index
// (n - 4) / 4 over 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100 and 48000 Hz, the
// variant (n - 4) % 4 over 8 bit mono, 8 bit stereo, 16 bit mono and 16 bit stereo.
class SpeechAudioFormat
{
public:
    static constexpr int kFirstType = 4;
    static constexpr int kLastType = 39;

    // Throws Failure for a type outside 4..39.
    explicit SpeechAudioFormat(int type = 22);

    static bool isValidType(int type);

    int Type() const;
    // Throws Failure for a type outside 4..39 and keeps the current one.
    void setType(int type);

    int sampleRate() const;
    int bitsPerSample() const;
    int channels() const;
    // Bytes of one sample frame (all channels).
    int blockAlign() const;
    int AvgBytesPerSec() const;
    // "SAFT22kHz16BitMono"
    QString name() const;

private:
    int rateIndex() const;
    int variant() const;

    int m_type;
};

} // namespace korvo
