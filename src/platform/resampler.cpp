/*
 * Converts mono 16-bit audio from one rate to another with soxr, or copies it when the rates
 * match, appending to float or 16-bit vectors. Running counts of input and output let flush() pad
 * or trim so the total output equals the input length times the rate ratio, rounded. Output that
 * flush() cannot cut from its own tail is taken from the front of the next process() output.
 */
#include "platform/resampler.h"

#include "core/failure.h"

#include <soxr.h>

#include <algorithm>

namespace korvo {

namespace {

constexpr qsizetype kTailChunk = 4096;
// -32768 maps to -1.0 and 32767 to just under 1.0.
constexpr float kInt16Scale = 32768.0f;

// Appends after what output holds; clamping makes 1.0 give 32767 rather than wrap.
void convertToInt16(const QVector<float>& input, QVector<qint16>& output)
{
    const qsizetype start = output.size();
    output.resize(start + input.size());
    qint16* out = output.data() + start;
    for (float sample : input)
        *out++ = qint16(qRound(std::clamp(sample * kInt16Scale, -32768.0f, 32767.0f)));
}

template <typename Sample> Sample asSample(qint16 sample);

template <> qint16 asSample<qint16>(qint16 sample)
{
    return sample;
}

template <> float asSample<float>(qint16 sample)
{
    return sample / kInt16Scale;
}

} // namespace

// Rates of zero or below throw; equal rates need no soxr object. soxr takes int16 and gives
// float32, one channel, high quality, one thread.
Resampler::Resampler(int inputRate, int outputRate)
    : m_inputRate(inputRate), m_outputRate(outputRate)
{
    if (inputRate <= 0 || outputRate <= 0)
        throw Failure(
            FailureNumber::kInvalidArgument,
            QStringLiteral("Cannot resample from %1 Hz to %2 Hz.").arg(inputRate).arg(outputRate));
    if (isPassThrough())
        return;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    m_soxr = soxr_create(inputRate, outputRate, 1, &error, &io, &quality, &runtime);
    if (error || !m_soxr) {
        soxr_delete(m_soxr);
        m_soxr = nullptr;
        checkError(error ? error : "cannot create the resampler");
    }
}

Resampler::~Resampler()
{
    soxr_delete(m_soxr);
}

int Resampler::inputRate() const
{
    return m_inputRate;
}

int Resampler::outputRate() const
{
    return m_outputRate;
}

bool Resampler::isPassThrough() const
{
    return m_inputRate == m_outputRate;
}

void Resampler::checkError(const char* error) const
{
    if (error)
        throw Failure(FailureNumber::kInternalError,
                      QStringLiteral("Resampling from %1 Hz to %2 Hz failed: %3.")
                          .arg(m_inputRate)
                          .arg(m_outputRate)
                          .arg(QString::fromUtf8(error)));
}

// Example: 1000 samples from 22050 to 16000 Hz give (32000000 + 22050) / 44100 = 726, the nearest
// to 725.6.
qsizetype Resampler::expectedOutput() const
{
    // Rounded to the nearest sample, in integers: exact for any length of text.
    return qsizetype((m_inputCount * m_outputRate * 2 + m_inputRate) / (qint64(m_inputRate) * 2));
}

void Resampler::process(const qint16* samples, qsizetype count, QVector<float>& output)
{
    if (count <= 0)
        return;
    if (isPassThrough())
        passThrough(samples, count, output);
    else
        appendFromSoxr(samples, count, output);
}

// Resampling goes through m_scratch as floats, so both versions share one soxr state and one set
// of counts.
void Resampler::process(const qint16* samples, qsizetype count, QVector<qint16>& output)
{
    if (count <= 0)
        return;
    if (isPassThrough()) {
        passThrough(samples, count, output);
        return;
    }
    m_scratch.clear();
    appendFromSoxr(samples, count, m_scratch);
    convertToInt16(m_scratch, output);
}

// Both counts grow by count, so expectedOutput() equals the output so far.
template <typename Sample>
void Resampler::passThrough(const qint16* samples, qsizetype count, QVector<Sample>& output)
{
    const qsizetype start = output.size();
    output.resize(start + count);
    std::transform(samples, samples + count, output.begin() + start,
                   [](qint16 sample) { return asSample<Sample>(sample); });
    m_inputCount += count;
    m_outputCount += count;
}

// Feeds the input in as many soxr calls as it takes, each vector shrunk to what was produced; soxr
// holds some samples back for its filter until flush() drains them.
void Resampler::appendFromSoxr(const qint16* samples, qsizetype count, QVector<float>& output)
{
    const qsizetype first = output.size();
    qsizetype consumed = 0;
    while (consumed < count) {
        const qsizetype remaining = count - consumed;
        // Expected output plus a margin: 1000 samples from 22050 to 16000 Hz get room for 725 +
        // 1024.
        const qsizetype room =
            qsizetype(double(remaining) * m_outputRate / m_inputRate) + kTailChunk / 4;
        const qsizetype start = output.size();
        output.resize(start + room);
        size_t used = 0;
        size_t produced = 0;
        const soxr_error_t error =
            soxr_process(m_soxr, samples + consumed, size_t(remaining), &used,
                         output.data() + start, size_t(room), &produced);
        output.resize(start + qsizetype(produced));
        checkError(error);
        // A call that neither takes input nor gives output would loop forever, so it fails.
        if (used == 0 && produced == 0)
            checkError("no progress");
        consumed += qsizetype(used);
        m_outputCount += qsizetype(produced);
    }
    m_inputCount += count;
    trimToExpected(output, first);
}

// Null input tells soxr the input has ended; chunks of 4096 are asked for until one comes back
// empty.
void Resampler::drainTail(QVector<float>& output)
{
    for (;;) {
        const qsizetype start = output.size();
        output.resize(start + kTailChunk);
        size_t produced = 0;
        const soxr_error_t error =
            soxr_process(m_soxr, nullptr, 0, nullptr, output.data() + start, kTailChunk, &produced);
        output.resize(start + qsizetype(produced));
        checkError(error);
        m_outputCount += qsizetype(produced);
        if (produced == 0)
            break;
    }
}

// Drops output that an earlier flush gave beyond the expected length, from what was just
// appended, so that later audio is not shifted.
void Resampler::trimToExpected(QVector<float>& output, qsizetype appendedFrom)
{
    if (m_surplus <= 0)
        return;
    // Example: surplus 3 and 100 appended: 3 go; with 2 appended both go and 1 waits for the next
    // call.
    const qsizetype drop = qMin<qsizetype>(m_surplus, output.size() - appendedFrom);
    output.remove(appendedFrom, drop);
    m_outputCount -= drop;
    m_surplus -= drop;
}

// Drains the tail and clears soxr so the next input starts fresh. Example: 726 expected, 724 out:
// two zeros are appended; 728 out: two are cut from what this flush appended, or later.
void Resampler::flush(QVector<float>& output)
{
    // Clearing soxr costs a little, so an idle flush does nothing.
    if (isPassThrough() || m_inputCount == m_inputAtFlush)
        return;
    m_inputAtFlush = m_inputCount;
    const qsizetype first = output.size();
    drainTail(output);
    checkError(soxr_clear(m_soxr));
    trimToExpected(output, first);
    // The filter's tail is a sample longer or shorter than the input now and then; silence
    // or a cut at the very end keeps the running length exact.
    const qint64 difference = m_outputCount - expectedOutput();
    if (difference < 0) {
        output.resize(output.size() - difference);
        m_outputCount -= difference;
    } else if (difference > 0) {
        m_surplus = difference;
        trimToExpected(output, first);
    }
}

void Resampler::flush(QVector<qint16>& output)
{
    if (isPassThrough())
        return;
    m_scratch.clear();
    flush(m_scratch);
    convertToInt16(m_scratch, output);
}

// Counts and any surplus start over, and soxr's held samples are dropped.
void Resampler::reset()
{
    if (m_soxr)
        checkError(soxr_clear(m_soxr));
    m_inputCount = 0;
    m_outputCount = 0;
    m_surplus = 0;
    m_inputAtFlush = 0;
}

// Samples the expected length still lacks, such as those soxr holds until flush(); zero while a
// surplus is outstanding.
qint64 Resampler::pendingOutput() const
{
    return qMax<qint64>(0, expectedOutput() - m_outputCount);
}

} // namespace korvo
