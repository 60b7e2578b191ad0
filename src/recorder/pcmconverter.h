#pragma once

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <vector>

namespace korvo {

class Resampler;

// The fields of a RIFF format record (WAVEFORMATEX) that the conversion looks at.
struct WaveFormat
{
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int avgBytesPerSec = 0;
    int blockAlign = 0;
    int bitsPerSample = 0;

    static constexpr int kPcm = 1;
    // At least the 16 bytes every record has; nothing for a shorter one.
    static std::optional<WaveFormat> parse(const QByteArray& record);
    bool operator==(const WaveFormat& other) const;
};

// The conversion stream of the WAV encoder: 16-bit PCM capture audio to another PCM format
// (8 or 16 bits, one or two channels, any rate libsoxr takes). The same format is a copy.
class PcmConverter
{
public:
    PcmConverter();
    ~PcmConverter();

    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // False when the destination cannot be made from the source.
    bool open(const WaveFormat& source, const WaveFormat& destination);
    void close();
    bool isOpen() const;
    // Source and destination are the same: the bytes go through unchanged.
    bool isCopy() const;

    // Converts the whole source frames of data and appends the result to output; returns the
    // bytes used (a trailing partial frame is not). Throws what the resampler throws.
    qsizetype convert(const char* data, qsizetype length, QByteArray& output);
    // Ends the stream: appends what the resampler still holds back.
    void flush(QByteArray& output);

private:
    void resampleInto(QByteArray& output, bool flushing);

    WaveFormat m_source;
    WaveFormat m_destination;
    bool m_open = false;
    bool m_copy = false;
    // One resampler per channel that is resampled (after a stereo-to-mono mix, one).
    std::vector<std::unique_ptr<Resampler>> m_resamplers;
    std::vector<QVector<qint16>> m_planes;
    std::vector<QVector<qint16>> m_resampled;
};

} // namespace korvo
