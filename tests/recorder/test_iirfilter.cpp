/*
 * Checks IIRFilter by filtering sine tones and comparing their loudness before and after. It also
 * covers setters that recompute the filter while keeping its type, and the clamping of 16-bit and
 * 8-bit samples at their range limits. The last test shows that a disabled filter leaves samples
 * untouched and that an unknown type is refused without losing the earlier settings.
 */
#include "recorder/iirfilter.h"

#include "core/failure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace korvo;

namespace {

// The loudness a filter leaves of a tone, measured after it has settled.
double toneGain(IIRFilter& filter, double frequency, int rate)
{
    // Half a second of tone at amplitude 8000: 22050 samples at 44100 Hz.
    std::vector<qint16> samples(size_t(rate / 2));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qint16(std::lround(8000 * std::sin(2 * M_PI * frequency * double(i) / rate)));
    double before = 0;
    // Only the second half counts, so the filter's start-up transient is left out of both sums.
    for (size_t i = samples.size() / 2; i < samples.size(); ++i)
        before += double(samples[i]) * samples[i];
    // Filters in place, overwriting the samples.
    filter.ProcessSamples_16bit(samples.data(), qsizetype(samples.size()));
    double after = 0;
    for (size_t i = samples.size() / 2; i < samples.size(); ++i)
        after += double(samples[i]) * samples[i];
    // The square root of the energy ratio is an amplitude ratio: 2.0 means about +6 dB, 1.0
    // unchanged.
    return std::sqrt(after / before);
}

} // namespace

TEST(IIRFilter, EachTypePassesAndStopsTheRightTones)
{
    struct Case
    {
        const char* name;
        int type;
        float gainDB;
        double tone;
        double low;
        double high;
    };
    // Each case has its type and gain in dB, a tone frequency, and the range the measured gain
    // must lie in. Every filter is centred on 1000 Hz at 44100 Hz.
    const Case cases[] = {
        {"low-pass below", IIRFilter::LowPass, 0, 100, 0.97, 1.03},
        {"low-pass above", IIRFilter::LowPass, 0, 10000, 0, 0.02},
        // One octave of bandwidth is a Q of about 1.41: that much lift at the cut-off.
        {"low-pass at cut-off", IIRFilter::LowPass, 0, 1000, 1.35, 1.45},
        {"high-pass below", IIRFilter::HighPass, 0, 100, 0, 0.02},
        {"high-pass above", IIRFilter::HighPass, 0, 10000, 0.97, 1.03},
        {"band-pass centre", IIRFilter::BandPass, 0, 1000, 0.97, 1.03},
        {"band-pass far", IIRFilter::BandPass, 0, 10000, 0, 0.15},
        {"peaking 0 dB", IIRFilter::Peaking, 0, 1000, 0.999, 1.001},
        {"peaking +6 dB", IIRFilter::Peaking, 6, 1000, 1.97, 2.02},
        {"peaking -6 dB off centre", IIRFilter::Peaking, -6, 10000, 0.95, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IIRFilter filter;
        filter.CreateBiquadIIR(c.type, c.gainDB, 1000, 44100, 1);
        const double gain = toneGain(filter, c.tone, 44100);
        EXPECT_GE(gain, c.low);
        EXPECT_LE(gain, c.high);
    }
}

TEST(IIRFilter, ChangingAParameterRecomputesWithTheSameType)
{
    IIRFilter filter;
    // A fractional rate is kept as a whole number: 44100.4 becomes 44100.
    filter.CreateBiquadIIR(IIRFilter::Peaking, 0, 1000, 44100.4, 1);
    EXPECT_EQ(filter.samplerate(), 44100);
    // Each setter recomputes the filter from its stored parameters; here +6 dB is about a factor
    // of 2 at the centre.
    filter.setGainDB(6);
    EXPECT_NEAR(toneGain(filter, 1000, 44100), 2.0, 0.03);
    filter.setFrequency(4000);
    EXPECT_NEAR(toneGain(filter, 4000, 44100), 2.0, 0.03);
    // With the centre moved to 4000 Hz, a 1000 Hz tone gets much less of the lift.
    EXPECT_LT(toneGain(filter, 1000, 44100), 1.3);
    filter.setSamplerate(22050);
    EXPECT_NEAR(toneGain(filter, 4000, 22050), 2.0, 0.03);
    EXPECT_EQ(filter.IIRType(), IIRFilter::Peaking);
}

TEST(IIRFilter, SamplesAreHeldAtTheEndsOfTheirRange)
{
    IIRFilter filter;
    // A +20 dB lift on a 30000-amplitude tone goes far past the 16-bit range, so many samples must
    // be held at the limits.
    filter.CreateBiquadIIR(IIRFilter::Peaking, 20, 1000, 44100, 2);
    std::vector<qint16> input(4410);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = qint16(std::lround(30000 * std::sin(2 * M_PI * 1000 * double(i) / 44100)));
    std::vector<qint16> samples = input;
    filter.ProcessSamples_16bit(samples.data(), qsizetype(samples.size()));
    int high = 0;
    int low = 0;
    for (size_t i = 2205; i < samples.size(); ++i) {
        high += samples[i] == 32767;
        low += samples[i] == -32768;
        // At its centre the filter keeps the phase; a wrapped sample would turn its sign.
        if (std::abs(input[i]) > 5000) {
            ASSERT_EQ(samples[i] > 0, input[i] > 0) << i;
        }
    }
    EXPECT_GT(high, 100);
    EXPECT_GT(low, 100);

    IIRFilter eightBit;
    eightBit.CreateBiquadIIR(IIRFilter::Peaking, 20, 1000, 8000, 2);
    std::vector<quint8> bytes(800);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = quint8(128 + std::lround(120 * std::sin(2 * M_PI * 1000 * double(i) / 8000)));
    eightBit.ProcessSamples_8bit(bytes.data(), qsizetype(bytes.size()));
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), 255), bytes.end());
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), 0), bytes.end());

    // 8-bit samples are unsigned around 128, which counts as zero: silence goes through a low-pass
    // unchanged.
    std::vector<quint8> silence(100, 128);
    IIRFilter lowPass;
    lowPass.CreateBiquadIIR(IIRFilter::LowPass, 0, 1000, 8000, 1);
    lowPass.ProcessSamples_8bit(silence.data(), qsizetype(silence.size()));
    EXPECT_EQ(silence, std::vector<quint8>(100, 128));
}

TEST(IIRFilter, DisabledOrUnknownTypeChangesNothing)
{
    IIRFilter filter;
    filter.CreateBiquadIIR(IIRFilter::HighPass, 0, 5000, 44100, 1);
    filter.setEnabled(false);
    // Exactly 1.0: a disabled filter does not touch the samples at all.
    EXPECT_EQ(toneGain(filter, 100, 44100), 1.0);
    filter.setEnabled(true);
    try {
        // Type 4 is not one of the four known types; the Failure numbered 5 leaves the earlier
        // type, frequency and filtering in place.
        filter.CreateBiquadIIR(4, 0, 1000, 44100, 1);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), 5);
    }
    EXPECT_EQ(filter.IIRType(), IIRFilter::HighPass);
    EXPECT_EQ(filter.Frequency(), 5000.0f);
    EXPECT_LT(toneGain(filter, 100, 44100), 0.02);
}
