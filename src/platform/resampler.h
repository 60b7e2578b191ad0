#pragma once

#include <QVector>
#include <QtGlobal>

struct soxr;

namespace korvo {

// Streams mono 16-bit audio from one sample rate to another through libsoxr at its high
// quality setting. Equal rates copy. Output is appended to the caller's vector (clear it
// between calls to reuse its memory). Over a signal ended by flush(), the output has exactly
// the input's length at the output rate (rounded), however the input was chunked.
class Resampler
{
public:
    // Throws Failure for a rate that is not positive or that libsoxr refuses.
    Resampler(int inputRate, int outputRate);
    ~Resampler();

    Resampler(const Resampler&) = delete;
    Resampler& operator=(const Resampler&) = delete;

    int inputRate() const;
    int outputRate() const;
    bool isPassThrough() const;

    // Resamples a chunk. The filter holds back a short stretch until more input or flush().
    // Float samples are full scale at +-1.0 (16-bit value / 32768).
    void process(const qint16* samples, qsizetype count, QVector<float>& output);
    void process(const qint16* samples, qsizetype count, QVector<qint16>& output);

    // Ends the signal: appends what the filter still holds, so that all input handed in so
    // far is out. The next process() starts a fresh signal.
    void flush(QVector<float>& output);
    void flush(QVector<qint16>& output);

    // Drops whatever is held back, without output (after a purge).
    void reset();

    // Output samples that the input so far will still give at the next flush.
    qint64 pendingOutput() const;

private:
    qsizetype expectedOutput() const;
    template <typename Sample>
    void passThrough(const qint16* samples, qsizetype count, QVector<Sample>& output);
    void appendFromSoxr(const qint16* samples, qsizetype count, QVector<float>& output);
    void drainTail(QVector<float>& output);
    void trimToExpected(QVector<float>& output, qsizetype appendedFrom);
    void checkError(const char* error) const;

    int m_inputRate;
    int m_outputRate;
    soxr* m_soxr = nullptr;
    // Counted since the last reset, so that rounding never piles up from chunk to chunk.
    qint64 m_inputCount = 0;
    qint64 m_outputCount = 0;
    // Samples that a previous flush emitted beyond the expected length, dropped next time.
    qint64 m_surplus = 0;
    qint64 m_inputAtFlush = 0;
    QVector<float> m_scratch;
};

} // namespace korvo
