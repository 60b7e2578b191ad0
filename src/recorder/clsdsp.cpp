/*
 * Applies up to four in-place effects to 16-bit samples, always in the order amplify, echo, phase
 * shift, equalizer, each only when its bit is set in m_effects. Setters store a value and rebuild
 * the derived state it feeds: the echo line, the sweep limits or the band filters. Rebuilding does
 * nothing while the sample rate is 0, and ProcessSamples does nothing until both sample rate and
 * channels are set, so both must be set before processing.
 */
#include "recorder/clsdsp.h"

#include "core/failure.h"
#include "core/numbers.h"
#include "recorder/samplemath.h"

#include <cmath>

namespace korvo {

namespace {

constexpr float kPi = 3.1415927f;
constexpr qint32 kMaxEchoLength = 60000;

} // namespace

clsDSP::clsDSP()
{
    // With the sample rate still 0, rebuildBands returns at once; the filters are built only once
    // setSamplerate and setChannels have both run.
    setEqualizerBands(7);
}

qint32 clsDSP::samplerate() const
{
    return m_samplerate;
}

void clsDSP::setSamplerate(qint32 samplerate)
{
    if (samplerate < 1 || samplerate > 96000)
        throw Failure(FailureNumber::kApplicationDefined, QStringLiteral("invalid samplerate"));
    m_samplerate = samplerate;
    // rebuildAll also resets the echo line and the sweep state, so changing the rate clears any
    // echo in progress.
    rebuildAll();
}

qint16 clsDSP::Channels() const
{
    return m_channels;
}

void clsDSP::setChannels(qint16 channels)
{
    if (channels != 1 && channels != 2)
        throw Failure(FailureNumber::kApplicationDefined, QStringLiteral("invalid channels"));
    m_channels = channels;
    rebuildAll();
}

qint32 clsDSP::EffectsUsed() const
{
    return m_effects;
}

void clsDSP::setEffectsUsed(qint32 effects)
{
    m_effects = effects;
}

qint32 clsDSP::AmplifyDB() const
{
    return m_amplifyDB;
}

void clsDSP::setAmplifyDB(qint32 dB)
{
    m_amplifyDB = dB;
}

qint32 clsDSP::EchoLength() const
{
    return m_echoLength;
}

void clsDSP::setEchoLength(qint32 lngMS)
{
    // A longer line would take gigabytes; a negative one has no meaning.
    if (lngMS < 0 || lngMS > kMaxEchoLength)
        throw Failure(FailureNumber::kInvalidPropertyValue);
    m_echoLength = lngMS;
    rebuildEcho();
}

float clsDSP::EchoAmp() const
{
    return m_echoAmp;
}

void clsDSP::setEchoAmp(float amp)
{
    m_echoAmp = qBound(-0.9f, amp, 0.9f);
    rebuildEcho();
}

float clsDSP::PhaseShiftDry() const
{
    return m_dry;
}

void clsDSP::setPhaseShiftDry(float value)
{
    m_dry = value;
    rebuildSweep();
}

float clsDSP::PhaseShiftWet() const
{
    return m_wet;
}

void clsDSP::setPhaseShiftWet(float value)
{
    m_wet = value;
    rebuildSweep();
}

float clsDSP::PhaseShiftFeedback() const
{
    return m_feedback;
}

void clsDSP::setPhaseShiftFeedback(float value)
{
    m_feedback = value;
    rebuildSweep();
}

float clsDSP::PhaseShiftSweepRate() const
{
    return m_sweepRate;
}

void clsDSP::setPhaseShiftSweepRate(float value)
{
    m_sweepRate = value;
    rebuildSweep();
}

float clsDSP::PhaseShiftSweepRange() const
{
    return m_sweepRange;
}

void clsDSP::setPhaseShiftSweepRange(float value)
{
    m_sweepRange = value;
    rebuildSweep();
}

float clsDSP::PhaseShiftFrequency() const
{
    return m_phaseFrequency;
}

void clsDSP::setPhaseShiftFrequency(float value)
{
    m_phaseFrequency = value;
    rebuildSweep();
}

qint32 clsDSP::EqualizerBands() const
{
    return qint32(m_bands.size());
}

void clsDSP::setEqualizerBands(qint32 lngBands)
{
    if (lngBands < 1 || lngBands > 10)
        throw Failure(FailureNumber::kApplicationDefined, QStringLiteral("Out Of Bounds!"));
    // Changing the band count resets every band's gain to 0 dB.
    m_bands.assign(size_t(lngBands), IIRFilter());
    m_gains.assign(size_t(lngBands), 0.0f);
    rebuildBands();
}

float clsDSP::EqualizerBandGainDB(qint32 band) const
{
    checkBand(band);
    return m_gains[size_t(band)];
}

void clsDSP::setEqualizerBandGainDB(qint32 band, float gain_db)
{
    checkBand(band);
    m_gains[size_t(band)] = gain_db;
    rebuildBands();
}

qint32 clsDSP::EqualizerBandFrequency(qint32 band) const
{
    checkBand(band);
    return qint32(roundHalfEven(m_bands[size_t(band)].Frequency()));
}

void clsDSP::checkBand(qint32 band) const
{
    if (band < 0 || band >= EqualizerBands())
        throw Failure(FailureNumber::kSubscriptOutOfRange);
}

void clsDSP::rebuildAll()
{
    if (m_samplerate == 0 || m_channels == 0)
        return;
    rebuildEcho();
    rebuildSweep();
    rebuildBands();
}

void clsDSP::rebuildEcho()
{
    if (m_samplerate == 0)
        return;
    // Example: 44100 Hz and 100 ms give a line of 4410 samples. Lengths that round to 0 leave the
    // line empty, which turns the echo off.
    const double length = roundHalfEven(m_samplerate / 1000.0 * m_echoLength);
    m_echoLine.assign(size_t(qMax(0.0, length)), 0);
    m_echoFeedback = m_echoAmp;
    m_echoPosition = 0;
}

void clsDSP::rebuildSweep()
{
    if (m_samplerate == 0)
        return;
    // range is the sweep width as a frequency ratio: the default 4 gives 16.
    const float range = std::pow(2.0f, m_sweepRange);
    // With the defaults at 44100 Hz, wMin = π·100/44100 ≈ 0.0071 and wMax is 16 times that, ≈
    // 0.114.
    m_wMin = kPi * m_phaseFrequency / float(m_samplerate);
    m_wMax = kPi * m_phaseFrequency * range / float(m_samplerate);
    // step is the per-sample multiplier of m_w. Going from wMin to wMax takes ln(range)/ln(step) =
    // samplerate/(2·sweepRate) samples, which is half a second at rate 1.
    m_step = float(std::pow(double(range), 2.0 * m_sweepRate / m_samplerate));
    m_factor = m_step;
    m_w = m_wMin;
    for (int i = 0; i < 4; ++i)
        m_stageIn[i] = m_stageOut[i] = 0;
}

void clsDSP::rebuildBands()
{
    if (m_samplerate == 0)
        return;
    // Example at 48000 Hz: top is 16000, and seven bands sit at about 80, 193, 468, 1131, 2736,
    // 6615 and 16000 Hz. bandwidth is ln(200)/4 ≈ 1.32.
    const double top = roundHalfEven(m_samplerate / 3.0);
    const double bandwidth = std::log(top / 80.0) / 4.0;
    const size_t n = m_bands.size();
    for (size_t i = 0; i < n; ++i) {
        // One band sits in the middle of the range on the logarithmic scale.
        const double position = n == 1 ? 0.5 : double(i) / double(n - 1);
        const double centre = 80.0 * std::pow(top / 80.0, position);
        m_bands[i].CreateBiquadIIR(IIRFilter::Peaking, m_gains[i], float(centre), m_samplerate,
                                   float(bandwidth));
    }
}

void clsDSP::ProcessSamples(qint16* intSamples, qsizetype count)
{
    if (m_samplerate == 0 || m_channels == 0 || !intSamples || count <= 0)
        return;
    if (m_effects & Amplify)
        amplify(intSamples, count);
    if (m_effects & Echo)
        echo(intSamples, count);
    if (m_effects & PhaseShift)
        phaseShift(intSamples, count);
    if (m_effects & Equalizer)
        equalize(intSamples, count);
}

void clsDSP::amplify(qint16* samples, qsizetype count) const
{
    // A gain in dB becomes a linear factor: the default 3 dB gives about 1.41.
    const float factor = std::pow(10.0f, float(m_amplifyDB) / 20.0f);
    for (qsizetype i = 0; i < count; ++i)
        samples[i] = saturateSample16(float(samples[i]) * factor);
}

void clsDSP::echo(qint16* samples, qsizetype count)
{
    const size_t length = m_echoLine.size();
    if (length == 0)
        return;
    for (qsizetype i = 0; i < count; ++i) {
        const int y = qBound(-32768, int(samples[i]) + int(m_echoLine[m_echoPosition]), 32767);
        samples[i] = qint16(y);
        // The line holds output times feedback, so each repeat is scaled again. With amp 0.4,
        // repeats fall to 0.4, 0.16, 0.064 of the signal.
        m_echoLine[m_echoPosition] = saturateSample16(float(y) * m_echoFeedback);
        if (++m_echoPosition == length)
            m_echoPosition = 0;
    }
}

void clsDSP::phaseShift(qint16* samples, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        const float d = float(samples[i]) / 32767.0f;
        // Coefficient of a first-order all-pass stage. The four stages run in series, and the last
        // stage's output is fed back into the input scaled by m_feedback.
        const float c = (1.0f - m_w) / (1.0f + m_w);
        float u = d + m_feedback * m_stageOut[3];
        for (int s = 0; s < 4; ++s) {
            const float v = c * (m_stageOut[s] + u) - m_stageIn[s];
            m_stageIn[s] = u;
            m_stageOut[s] = v;
            u = v;
        }
        m_w *= m_factor;
        const float out = m_stageOut[3] * m_wet + d * m_dry;
        // When m_w passes a limit, the sweep direction reverses; it takes effect from the next
        // sample.
        if (m_w > m_wMax)
            m_factor = 1.0f / m_step;
        else if (m_w < m_wMin)
            m_factor = m_step;
        samples[i] = saturateSample16(out * 32767.0f);
    }
}

void clsDSP::equalize(qint16* samples, qsizetype count)
{
    for (auto& band : m_bands)
        band.ProcessSamples_16bit(samples, count);
}

} // namespace korvo
