/*
 * Checks clsDSP, the recorder's effect chain, by running ProcessSamples in place over generated
 * 16-bit buffers and comparing the result with exact samples or with measured loudness. Each test
 * first sets rate, channels and effect flags, through ready or by hand, then tunes one effect's
 * parameters, then processes. A setter that refuses a value must throw Failure with a number and a
 * text and leave the earlier value standing. Signals come from sine for measurable tones and from
 * seeded noise for repeatable broadband input.
 */
#include "recorder/clsdsp.h"

#include "core/failure.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace korvo;

namespace {

// Rounds amplitude·sin(2πfi/rate) to the nearest integer; for amplitude 10000 at 1000 Hz and 44100
// Hz, i = 1 gives 1420.
std::vector<qint16> sine(int count, double frequency, int rate, double amplitude)
{
    std::vector<qint16> samples(size_t(count), 0);
    for (int i = 0; i < count; ++i)
        samples[size_t(i)] =
            qint16(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

// The seeded QRandomGenerator makes the same noise on every run, so expected buffers can be
// compared exactly; values are drawn from -amplitude to amplitude inclusive.
std::vector<qint16> noise(int count, quint32 seed, int amplitude)
{
    QRandomGenerator random(seed);
    std::vector<qint16> samples(static_cast<size_t>(count), 0);
    for (auto& sample : samples)
        sample = qint16(random.bounded(-amplitude, amplitude + 1));
    return samples;
}

// Root mean square from index from to the end; callers skip the opening part so that a filter's
// settling does not count.
double rms(const std::vector<qint16>& samples, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(samples.size() - from));
}

clsDSP ready(int rate, int channels, int effects)
{
    clsDSP dsp;
    dsp.setSamplerate(rate);
    dsp.setChannels(qint16(channels));
    dsp.setEffectsUsed(effects);
    return dsp;
}

// Passes only when action throws Failure carrying both the number and the exact description;
// returning without a throw is reported as a failure of its own.
void expectFailure(const std::function<void()>& action, long number, const char* text)
{
    try {
        action();
        ADD_FAILURE() << "no failure, expected " << text;
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), number);
        EXPECT_EQ(failure.description(), QString::fromLatin1(text));
    }
}

} // namespace

TEST(clsDSP, RefusesInvalidSettingsAndKeepsTheOldValue)
{
    clsDSP dsp;
    dsp.setSamplerate(96000);
    dsp.setChannels(2);
    struct Case
    {
        std::function<void()> action;
        long number;
        const char* text;
    };
    // The accepted ranges show at the edges: a rate above zero up to 96000, 1 or 2 channels, 1 to
    // 10 equalizer bands, band indexes below the current count of 7, and echo lengths from 0 to
    // 60000.
    const Case cases[] = {
        {[&] { dsp.setSamplerate(96001); }, 32000, "invalid samplerate"},
        {[&] { dsp.setSamplerate(0); }, 32000, "invalid samplerate"},
        {[&] { dsp.setSamplerate(-44100); }, 32000, "invalid samplerate"},
        {[&] { dsp.setChannels(0); }, 32000, "invalid channels"},
        {[&] { dsp.setChannels(3); }, 32000, "invalid channels"},
        {[&] { dsp.setEqualizerBands(0); }, 32000, "Out Of Bounds!"},
        {[&] { dsp.setEqualizerBands(11); }, 32000, "Out Of Bounds!"},
        {[&] { dsp.setEqualizerBandGainDB(7, 3); }, 9, "Subscript out of range"},
        {[&] { dsp.setEchoLength(-1); }, 380, "Invalid property value"},
        {[&] { dsp.setEchoLength(60001); }, 380, "Invalid property value"},
    };
    for (const Case& c : cases)
        expectFailure(c.action, c.number, c.text);
    // After every refusal the values set before, and the defaults of 7 bands and echo length 100,
    // are still in place.
    EXPECT_EQ(dsp.samplerate(), 96000);
    EXPECT_EQ(dsp.Channels(), 2);
    EXPECT_EQ(dsp.EqualizerBands(), 7);
    EXPECT_EQ(dsp.EchoLength(), 100);
}

TEST(clsDSP, EchoFeedbackIsHeldWithinNineTenths)
{
    clsDSP dsp;
    // 0.89999998f is the float nearest 0.9, so out-of-range feedback is clamped to ±0.9 on either
    // side rather than refused.
    EXPECT_EQ(dsp.EchoAmp(), 0.4f);
    dsp.setEchoAmp(1.5f);
    EXPECT_EQ(dsp.EchoAmp(), 0.89999998f);
    dsp.setEchoAmp(-1.5f);
    EXPECT_EQ(dsp.EchoAmp(), -0.89999998f);
}

// The recorder runs the chain with no effect switched on; nothing may change then, nor
// before the rate and channels are known.
TEST(clsDSP, LeavesSamplesAloneWithoutEffectsOrFormat)
{
    // Full-scale noise, so any effect would show; the recorder case has every flag off, while the
    // unset case has flags 15 and a rate but no channel count.
    const std::vector<qint16> input = noise(5120, 1, 32768);
    clsDSP recorder = ready(44100, 2, 0);
    clsDSP unset;
    unset.setEffectsUsed(15);
    unset.setSamplerate(44100);
    for (clsDSP* dsp : {&recorder, &unset}) {
        std::vector<qint16> samples = input;
        dsp->ProcessSamples(samples.data(), qsizetype(samples.size()));
        EXPECT_EQ(samples, input);
    }
}

TEST(clsDSP, EffectsGiveTheirDocumentedSamples)
{
    struct Case
    {
        const char* name;
        int rate;
        int effects;
        std::function<void(clsDSP&)> setUp;
        std::vector<qint16> input;
        std::vector<qint16> expected;
    };
    // Amplify defaults to 3 dB: 10000 × 10^(3/20) gives 14125, and 30000 would give 42376, which
    // is clipped to 32767. At -6 dB the factor 0.5012 turns -32768 into -16423. An echo length of
    // 1 at 4000 Hz delays by 4 samples, so the length counts milliseconds, and the default
    // feedback 0.4 returns 1000 as 400 and then as 160.
    const Case cases[] = {
        {"amplify 3 dB",
         44100,
         clsDSP::Amplify,
         [](clsDSP&) {},
         {10000, 30000, -30000, -1, 0},
         {14125, 32767, -32768, -1, 0}},
        {"amplify -6 dB",
         44100,
         clsDSP::Amplify,
         [](clsDSP& d) { d.setAmplifyDB(-6); },
         {10000, -32768},
         {5012, -16423}},
        {"echo of 4 samples",
         4000,
         clsDSP::Echo,
         [](clsDSP& d) { d.setEchoLength(1); },
         {1000, 0, 0, 0, 0, 0, 0, 0, 0},
         {1000, 0, 0, 0, 400, 0, 0, 0, 160}},
        // Halves of the fed-back value go to the even neighbour.
        {"echo rounding",
         4000,
         clsDSP::Echo,
         [](clsDSP& d) {
             // Same 4-sample delay as the case above; with feedback 0.5 the inputs 1, 3, 5, 7 come
             // back as 0.5, 1.5, 2.5 and 3.5 before rounding.
             d.setEchoLength(1);
             d.setEchoAmp(0.5f);
         },
         {1, 3, 5, 7, 0, 0, 0, 0},
         {1, 3, 5, 7, 0, 2, 2, 4}},
        {"echo stays within range",
         4000,
         clsDSP::Echo,
         [](clsDSP& d) {
             // 30000 plus 0.9 × 30000 is 57000, which must be clamped to 32767, and -57000 to
             // -32768.
             d.setEchoLength(1);
             d.setEchoAmp(0.9f);
         },
         {30000, -30000, 0, 0, 30000, -30000},
         {30000, -30000, 0, 0, 32767, -32768}},
        {"no echo line",
         4000,
         clsDSP::Echo,
         [](clsDSP& d) { d.setEchoLength(0); },
         {1000, 0, 0, 0, 0},
         {1000, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Mono, so every sample in the lists is one frame and the delays count in samples.
        clsDSP dsp = ready(c.rate, 1, c.effects);
        c.setUp(dsp);
        std::vector<qint16> samples = c.input;
        dsp.ProcessSamples(samples.data(), qsizetype(samples.size()));
        EXPECT_EQ(samples, c.expected);
    }
}

// Consecutive buffers are one signal: the delay line, the sweep and the filter states carry
// over from one call to the next.
TEST(clsDSP, BuffersInPiecesGiveTheSameSignalAsOneBlock)
{
    // 44100 samples in 5120-sample pieces make eight full pieces and a last one of 3140, so the
    // state must survive both full and short calls.
    const std::vector<qint16> input = noise(44100, 7, 12000);
    for (int effects : {int(clsDSP::Echo), int(clsDSP::PhaseShift), int(clsDSP::Equalizer), 15}) {
        SCOPED_TRACE(effects);
        clsDSP whole = ready(44100, 2, effects);
        clsDSP pieces = ready(44100, 2, effects);
        for (clsDSP* dsp : {&whole, &pieces}) {
            // Non-default amplify and band gains make sure Amplify and Equalizer really change the
            // signal; the EXPECT_NE below guards against a chain that did nothing and would match
            // trivially.
            dsp->setAmplifyDB(-3);
            dsp->setEqualizerBandGainDB(2, 9);
        }
        std::vector<qint16> once = input;
        whole.ProcessSamples(once.data(), qsizetype(once.size()));
        std::vector<qint16> chunked = input;
        for (size_t at = 0; at < chunked.size(); at += 5120)
            pieces.ProcessSamples(chunked.data() + at,
                                  qsizetype(qMin<size_t>(5120, chunked.size() - at)));
        EXPECT_EQ(chunked, once);
        EXPECT_NE(once, input);
    }
}

// With the dry path off and no feedback the four stages are all-pass filters: the sound is
// shifted in phase, not made louder or quieter.
TEST(clsDSP, PhaseShifterStagesKeepTheLoudness)
{
    for (double frequency : {200.0, 1000.0, 5000.0}) {
        SCOPED_TRACE(frequency);
        clsDSP dsp = ready(44100, 1, clsDSP::PhaseShift);
        dsp.setPhaseShiftDry(0);
        dsp.setPhaseShiftFeedback(0);
        std::vector<qint16> samples = sine(44100, frequency, 44100, 10000);
        // Loudness is measured from sample 4410, a tenth of a second in, past the settling of the
        // stages.
        const double before = rms(samples, 4410);
        dsp.ProcessSamples(samples.data(), qsizetype(samples.size()));
        EXPECT_NEAR(rms(samples, 4410) / before, 1.0, 0.02);
    }
    // The first sample of an impulse passes the four stages at the lowest centre, 100 Hz.
    clsDSP impulse = ready(44100, 1, clsDSP::PhaseShift);
    std::vector<qint16> first = {1000, 0};
    impulse.ProcessSamples(first.data(), qsizetype(first.size()));
    // At 100 Hz each stage's coefficient is c = (1 − w)/(1 + w) with w ≈ 0.00712, so c ≈ 0.9859;
    // four stages give c⁴ ≈ 0.9446, which is added to the dry 1000 for about 1945.
    const double w = M_PI * 100 / 44100;
    const double c = (1 - w) / (1 + w);
    EXPECT_NEAR(first[0], (std::pow(c, 4) + 1) * 1000, 1.0);

    // Dry and wet together cancel where the shift is half a turn: some tone loses loudness.
    clsDSP dsp = ready(44100, 1, clsDSP::PhaseShift);
    // Only the feedback is off here and the dry path stays at its default, so dry plus wet could
    // reach twice the input; staying under 1.9 times shows that some cancelling happens.
    dsp.setPhaseShiftFeedback(0);
    std::vector<qint16> samples = sine(4410, 300, 44100, 10000);
    const double before = rms(samples, 0);
    dsp.ProcessSamples(samples.data(), qsizetype(samples.size()));
    EXPECT_LT(rms(samples, 0), 2.0 * before * 0.95);
}

TEST(clsDSP, EqualizerBandsSpreadFromEightyHertzToAThirdOfTheRate)
{
    struct Case
    {
        int rate;
        int bands;
        std::vector<int> centres;
    };
    // Centres are spaced geometrically from 80 Hz to rate / 3. For 7 bands at 44100 Hz the ratio
    // is (14700 / 80)^(1/6) ≈ 2.384, giving 191 after 80. A single band sits at the geometric mean
    // √(80 × 14700) ≈ 1084, and at 48000 Hz the top band is 16000.
    const Case cases[] = {
        {44100, 7, {80, 191, 455, 1084, 2586, 6165, 14700}},
        {48000, 2, {80, 16000}},
        {44100, 1, {1084}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bands);
        clsDSP dsp;
        // The band count is set before the rate and channels, and the centres still follow the
        // rate set afterwards.
        dsp.setEqualizerBands(c.bands);
        dsp.setSamplerate(c.rate);
        dsp.setChannels(1);
        std::vector<int> centres;
        for (int band = 0; band < dsp.EqualizerBands(); ++band)
            centres.push_back(dsp.EqualizerBandFrequency(band));
        EXPECT_EQ(centres, c.centres);
    }
}

TEST(clsDSP, EqualizerBandLiftsItsOwnFrequencyOnly)
{
    struct Case
    {
        float gainDB;
        double frequency;
        double expectedGain;
    };
    // Band 3 of the default seven is centred at 1084 Hz. There ±12 dB gives 10^(±12/20), about
    // 3.98 or 0.251, while tones at the outermost centres, 80 and 14700 Hz, must stay at 1.0.
    const Case cases[] = {
        {0, 1084, 1.0}, {12, 1084, 3.98}, {-12, 1084, 0.251}, {12, 80, 1.0}, {12, 14700, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gainDB << " dB at " << c.frequency << " Hz");
        clsDSP dsp = ready(44100, 1, clsDSP::Equalizer);
        dsp.setEqualizerBandGainDB(3, c.gainDB);
        std::vector<qint16> samples = sine(44100, c.frequency, 44100, 2000);
        // Loudness is taken over the second half only, after the band filter has settled; the
        // tolerance is 4 % of the expected gain.
        const double before = rms(samples, 22050);
        dsp.ProcessSamples(samples.data(), qsizetype(samples.size()));
        EXPECT_NEAR(rms(samples, 22050) / before, c.expectedGain, 0.04 * c.expectedGain);
    }
}
