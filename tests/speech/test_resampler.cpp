/*
 * Tests a Resampler that takes 16-bit samples at one rate and appends them at another rate to a
 * float or qint16 vector. Input goes in through process() in pieces of any size, and flush() then
 * emits whatever is held back. The checks are: the way the input is chunked leaves the output
 * unchanged; the flushed length is the input count scaled by to/from and rounded; repeated
 * process-and-flush rounds the running total rather than each piece; pitch and peak survive; an
 * equal-rate resampler copies the input; reset() discards held-back input; bad rates throw
 * Failure.
 */
#include "core/failure.h"
#include "platform/resampler.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace korvo;

namespace {

// Sine of amplitude 12000, sampled at rate, so one second at 440 Hz is 22050 samples.
QVector<qint16> tone(int count, double frequency, int rate)
{
    QVector<qint16> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = qint16(std::lround(12000 * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

// Expected output length, e.g. 1001 samples from 22050 to 8000 gives 1001*8000/22050 = 363.17,
// rounded to 363.
qint64 rounded(qint64 count, int from, int to)
{
    return std::llround(double(count) * to / from);
}

} // namespace

// However the engine chunks its audio, the output is the same signal of the exact length.
TEST(Resampler, ChunkingChangesNothingAndFlushGivesTheExactLength)
{
    const QVector<qint16> input = tone(22050, 440, 22050);
    for (int rate : {8000, 11025, 16000, 44100, 48000}) {
        SCOPED_TRACE(rate);
        QVector<float> whole;
        Resampler once(22050, rate);
        once.process(input.constData(), input.size(), whole);
        once.flush(whole);
        EXPECT_EQ(whole.size(), rounded(input.size(), 22050, rate));

        QVector<float> chunked;
        Resampler pieces(22050, rate);
        const int sizes[] = {1, 7, 300, 4096, 999};
        qsizetype done = 0;
        // Cycles through sizes 1, 7, 300, 4096 and 999 so piece boundaries fall at odd places, and
        // clips the last piece with qMin.
        for (int k = 0; done < input.size(); ++k) {
            const qsizetype size = qMin<qsizetype>(sizes[k % 5], input.size() - done);
            pieces.process(input.constData() + done, size, chunked);
            done += size;
        }
        pieces.flush(chunked);
        ASSERT_EQ(chunked.size(), whole.size());
        for (qsizetype i = 0; i < whole.size(); ++i)
            ASSERT_NEAR(chunked[i], whole[i], 1e-6) << i;
    }
}

// Rounding at every flush must not add up over the many pieces of a long export.
TEST(Resampler, ManyFlushedPiecesKeepTheRunningLengthExact)
{
    const QVector<qint16> piece = tone(1001, 300, 22050);
    for (int rate : {8000, 12000, 48000}) {
        Resampler resampler(22050, rate);
        QVector<qint16> output;
        // The total after k pieces must be round(k*1001*to/from), not k times the rounded piece;
        // at 8000 Hz, three pieces give 1089.52, so 1090 is expected where 3*363 would be 1089.
        for (int k = 1; k <= 200; ++k) {
            resampler.process(piece.constData(), piece.size(), output);
            resampler.flush(output);
            ASSERT_EQ(output.size(), rounded(qint64(k) * piece.size(), 22050, rate))
                << rate << " piece " << k;
        }
    }
}

TEST(Resampler, KeepsPitchAndLoudnessAndCopiesAtTheSameRate)
{
    const QVector<qint16> input = tone(22050, 1000, 22050);
    Resampler up(22050, 48000);
    QVector<qint16> output;
    up.process(input.constData(), input.size(), output);
    up.flush(output);
    int changes = 0;
    int peak = 0;
    for (qsizetype i = 1; i < output.size(); ++i) {
        // Counts sign flips; a 1000 Hz tone lasting one second crosses zero about 2000 times.
        changes += (output[i - 1] < 0) != (output[i] < 0);
        // Measures the peak only between 0.1 s and 0.9 s at 48000 Hz, away from the start and end
        // of the output.
        if (i > 4800 && i < 43200)
            peak = qMax(peak, std::abs(int(output[i])));
    }
    EXPECT_NEAR(changes, 2000, 4);
    EXPECT_NEAR(peak, 12000, 120);

    Resampler same(22050, 22050);
    EXPECT_TRUE(same.isPassThrough());
    QVector<qint16> copy;
    same.process(input.constData(), input.size(), copy);
    same.flush(copy);
    EXPECT_EQ(copy, input);
}

TEST(Resampler, ResetDropsHeldBackAudioAndBadRatesAreRefused)
{
    const QVector<qint16> input = tone(5000, 440, 22050);
    Resampler resampler(22050, 44100);
    QVector<float> output;
    resampler.process(input.constData(), input.size(), output);
    resampler.reset();
    output.clear();
    // After reset, 2000 input samples doubled must give exactly 4000; any audio kept from the
    // first call would make it longer.
    resampler.process(input.constData(), 2000, output);
    resampler.flush(output);
    EXPECT_EQ(output.size(), 4000);

    EXPECT_THROW(Resampler(0, 44100), Failure);
    EXPECT_THROW(Resampler(22050, -1), Failure);
}
