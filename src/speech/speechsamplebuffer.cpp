/*
 * Keeps engine samples in memory at a single rate. Seek returns their size in bytes, flush has
 * nothing to do because nothing is held back, and clear empties the samples but keeps the last
 * rate.
 */
#include "speech/speechsamplebuffer.h"

#include "core/failure.h"

namespace korvo {

namespace {

} // namespace

bool SpeechSampleBuffer::isOpen() const
{
    return true;
}

void SpeechSampleBuffer::writeSamples(const qint16* samples, qsizetype count, int sourceRate)
{
    if (count <= 0)
        return;
    // The rate may change only while no samples are kept, such as after clear(); the first samples
    // set it.
    if (m_sampleRate != 0 && sourceRate != m_sampleRate && !m_samples.empty())
        throw Failure(FailureNumber::kInvalidArgument,
                      QStringLiteral("Cannot keep samples at %1 Hz beside samples at %2 Hz.")
                          .arg(sourceRate)
                          .arg(m_sampleRate));
    m_sampleRate = sourceRate;
    m_samples.insert(m_samples.end(), samples, samples + count);
}

void SpeechSampleBuffer::flush() {}

qint64 SpeechSampleBuffer::Seek(qint64, int)
{
    // offset and origin are ignored: 100 kept samples give 200.
    return qint64(m_samples.size()) * qint64(sizeof(qint16));
}

int SpeechSampleBuffer::sampleRate() const
{
    return m_sampleRate;
}

const std::vector<qint16>& SpeechSampleBuffer::samples() const
{
    return m_samples;
}

void SpeechSampleBuffer::clear()
{
    m_samples.clear();
}

} // namespace korvo
