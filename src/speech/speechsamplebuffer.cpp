#include "speech/speechsamplebuffer.h"

#include "core/failure.h"

#include <algorithm>
#include <utility>

namespace korvo {

namespace {

constexpr long kInvalidArgument = 5;

} // namespace

bool SpeechSampleBuffer::isOpen() const
{
    return true;
}

void SpeechSampleBuffer::writeSamples(const qint16* samples, qsizetype count, int sourceRate)
{
    if (count <= 0)
        return;
    if (m_sampleRate != 0 && sourceRate != m_sampleRate && !m_samples.isEmpty())
        throw Failure(kInvalidArgument,
                      QStringLiteral("Cannot keep samples at %1 Hz beside samples at %2 Hz.")
                          .arg(sourceRate)
                          .arg(m_sampleRate));
    m_sampleRate = sourceRate;
    const qsizetype kept = m_samples.size();
    m_samples.resize(kept + count);
    std::copy(samples, samples + count, m_samples.begin() + kept);
}

void SpeechSampleBuffer::flush() {}

qint64 SpeechSampleBuffer::Seek(qint64, int)
{
    return qint64(m_samples.size()) * qint64(sizeof(qint16));
}

int SpeechSampleBuffer::sampleRate() const
{
    return m_sampleRate;
}

QVector<qint16> SpeechSampleBuffer::takeSamples()
{
    return std::exchange(m_samples, QVector<qint16>());
}

} // namespace korvo
