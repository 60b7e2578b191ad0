/*
 * Reads a RIFF format record and turns 16-bit PCM capture blocks into another PCM format. open
 * checks both formats and either marks a plain copy or builds one Resampler per plane; convert
 * splits each block's frames into planes of 16-bit samples, mixing stereo to mono first, and
 * resampleInto interleaves the resampled planes into the output at the destination's width. flush
 * drains the resamplers at the end; close, or a new open, drops them.
 */
#include "recorder/pcmconverter.h"

#include "platform/resampler.h"
#include "recorder/samplemath.h"

#include <QtEndian>

#include <algorithm>
#include <climits>

namespace korvo {

std::optional<WaveFormat> WaveFormat::parse(const QByteArray& record)
{
    if (record.size() < 16)
        return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(record.constData());
    WaveFormat format;
    format.formatTag = qFromLittleEndian<quint16>(bytes);
    format.channels = qFromLittleEndian<quint16>(bytes + 2);
    // Rates above INT_MAX are held at INT_MAX rather than turning negative.
    format.sampleRate = int(qMin<quint32>(qFromLittleEndian<quint32>(bytes + 4), INT_MAX));
    format.avgBytesPerSec = int(qMin<quint32>(qFromLittleEndian<quint32>(bytes + 8), INT_MAX));
    format.blockAlign = qFromLittleEndian<quint16>(bytes + 12);
    format.bitsPerSample = qFromLittleEndian<quint16>(bytes + 14);
    return format;
}

bool WaveFormat::operator==(const WaveFormat& other) const
{
    return formatTag == other.formatTag && channels == other.channels &&
           sampleRate == other.sampleRate && avgBytesPerSec == other.avgBytesPerSec &&
           blockAlign == other.blockAlign && bitsPerSample == other.bitsPerSample;
}

namespace {

bool isPlainPcm(const WaveFormat& format, std::initializer_list<int> bits, int maxChannels)
{
    // blockAlign must match the other fields exactly: two channels of 16 bits need 4.
    return format.formatTag == WaveFormat::kPcm && format.sampleRate > 0 && format.channels >= 1 &&
           format.channels <= maxChannels &&
           std::find(bits.begin(), bits.end(), format.bitsPerSample) != bits.end() &&
           format.blockAlign == format.channels * format.bitsPerSample / 8;
}

} // namespace

PcmConverter::PcmConverter() = default;

PcmConverter::~PcmConverter() = default;

bool PcmConverter::open(const WaveFormat& source, const WaveFormat& destination)
{
    // Closing first means a rejected open leaves the converter closed, not as it was before.
    close();
    if (!isPlainPcm(source, {16}, 0xFFFF))
        return false;
    m_source = source;
    m_destination = destination;
    // The copy case takes any channel count the first check allows; resampling is limited to two.
    if (source == destination) {
        m_copy = true;
        m_open = true;
        return true;
    }
    if (source.channels > 2 || !isPlainPcm(destination, {8, 16}, 2))
        return false;
    // A mix to mono is made before resampling, a mono source is spread after it.
    const size_t planes = size_t(qMin(source.channels, destination.channels));
    try {
        for (size_t i = 0; i < planes; ++i)
            m_resamplers.push_back(
                std::make_unique<Resampler>(source.sampleRate, destination.sampleRate));
    } catch (const std::exception&) {
        // If one resampler fails to build, the others go too and the converter stays closed.
        m_resamplers.clear();
        return false;
    }
    m_planes.resize(planes);
    m_resampled.resize(planes);
    m_open = true;
    return true;
}

void PcmConverter::close()
{
    m_resamplers.clear();
    m_planes.clear();
    m_resampled.clear();
    m_open = false;
    m_copy = false;
}

bool PcmConverter::isOpen() const
{
    return m_open;
}

bool PcmConverter::isCopy() const
{
    return m_copy;
}

qsizetype PcmConverter::convert(const char* data, qsizetype length, QByteArray& output)
{
    // With blockAlign 4 and 10 bytes, 8 are used as two frames and the last 2 are left to the
    // caller.
    const qsizetype used = length - length % m_source.blockAlign;
    if (m_copy) {
        output.append(data, used);
        return used;
    }
    const qsizetype frames = used / m_source.blockAlign;
    const auto* samples = reinterpret_cast<const uchar*>(data);
    const int channels = m_source.channels;
    for (auto& plane : m_planes)
        plane.resize(frames);
    for (qsizetype i = 0; i < frames; ++i) {
        const uchar* frame = samples + i * m_source.blockAlign;
        if (m_planes.size() == 1 && channels == 2) {
            const int left = qFromLittleEndian<qint16>(frame);
            const int right = qFromLittleEndian<qint16>(frame + 2);
            // Adding in int keeps 32767 + 32767 from overflowing; the halved sum fits 16 bits
            // again.
            m_planes[0][i] = qint16((left + right) / 2);
        } else {
            for (size_t c = 0; c < m_planes.size(); ++c)
                m_planes[c][i] = qFromLittleEndian<qint16>(frame + 2 * c);
        }
    }
    resampleInto(output, false);
    return used;
}

void PcmConverter::flush(QByteArray& output)
{
    // In copy mode nothing is held back, and a converter that is not open has no resamplers to
    // drain.
    if (m_open && !m_copy)
        resampleInto(output, true);
}

void PcmConverter::resampleInto(QByteArray& output, bool flushing)
{
    qsizetype frames = -1;
    for (size_t c = 0; c < m_resamplers.size(); ++c) {
        m_resampled[c].clear();
        if (flushing)
            m_resamplers[c]->flush(m_resampled[c]);
        else
            m_resamplers[c]->process(m_planes[c].constData(), m_planes[c].size(), m_resampled[c]);
        // frames ends as the shortest output among the planes, so each written frame has a sample
        // for every channel.
        frames = frames < 0 ? m_resampled[c].size() : qMin(frames, m_resampled[c].size());
    }
    if (frames <= 0)
        return;
    const qsizetype start = output.size();
    // The output grows once; the loop then writes straight into the new tail.
    output.resize(start + frames * m_destination.blockAlign);
    auto* out = reinterpret_cast<uchar*>(output.data() + start);
    const bool eightBit = m_destination.bitsPerSample == 8;
    for (qsizetype i = 0; i < frames; ++i) {
        for (int c = 0; c < m_destination.channels; ++c) {
            // With one resampled plane the same sample goes to every destination channel, which is
            // how a mono source is spread.
            const qint16 sample = m_resampled[m_resampled.size() == 1 ? 0 : size_t(c)][i];
            // 8-bit samples are unsigned: -32768 becomes 0 and 0 becomes 128.
            if (eightBit) {
                *out++ = saturateSample8(float(sample) / 256.0f + 128.0f);
            } else {
                qToLittleEndian<qint16>(sample, out);
                out += 2;
            }
        }
    }
}

} // namespace korvo
