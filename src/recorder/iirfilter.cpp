/*
 * Keeps a second-order filter whose five coefficients CreateBiquadIIR derives from type, gain,
 * frequency, sample rate and bandwidth, and runs samples through it in place. Each setter stores
 * its value and, once a sample rate above zero is known, rebuilds the coefficients through
 * recompute, which also clears the sample history. The two ProcessSamples methods scale each
 * sample to about -1..1, pass it through step, which carries the last two inputs and outputs from
 * call to call, and scale the result back with clipping.
 */
#include "recorder/iirfilter.h"

#include "core/failure.h"
#include "core/numbers.h"
#include "recorder/samplemath.h"

#include <cmath>

namespace korvo {

bool IIRFilter::Enabled() const
{
    return m_enabled;
}

void IIRFilter::setEnabled(bool enabled)
{
    m_enabled = enabled;
}

qint32 IIRFilter::IIRType() const
{
    return m_type;
}

float IIRFilter::GainDB() const
{
    return m_gainDB;
}

void IIRFilter::setGainDB(float gainDB)
{
    m_gainDB = gainDB;
    recompute();
}

float IIRFilter::Frequency() const
{
    return m_frequency;
}

void IIRFilter::setFrequency(float frequency)
{
    m_frequency = frequency;
    recompute();
}

float IIRFilter::Bandwidth() const
{
    return m_bandwidth;
}

void IIRFilter::setBandwidth(float bandwidth)
{
    m_bandwidth = bandwidth;
    recompute();
}

qint32 IIRFilter::samplerate() const
{
    return m_samplerate;
}

void IIRFilter::setSamplerate(qint32 samplerate)
{
    m_samplerate = samplerate;
    recompute();
}

void IIRFilter::CreateBiquadIIR(qint32 IIRType, float dBGain, float freq, double srate,
                                float bandwidth)
{
    // Other types have no coefficients and would divide by zero.
    if (IIRType < LowPass || IIRType > Peaking)
        throw Failure(FailureNumber::kInvalidArgument);
    m_type = IIRType;
    m_gainDB = dBGain;
    m_frequency = freq;
    // The rate is rounded half to even, so 44100.5 becomes 44100.
    m_samplerate = qint32(roundHalfEven(srate));
    m_bandwidth = bandwidth;

    // Only the peaking type uses a: it scales alpha up in the numerator and down in the
    // denominator, so at 0 dB (a is 1) the b terms equal the a terms and samples pass unchanged.
    const float a = std::pow(10.0f, m_gainDB / 40.0f);
    const float omega = 6.2831855f * m_frequency / float(m_samplerate);
    const float sn = std::sin(omega);
    const float cs = std::cos(omega);
    const float x = 0.34657359f * m_bandwidth * omega / sn;
    // (e^x - e^-x) / 2 is the hyperbolic sine of x, so alpha is sn times sinh(x).
    const float alpha = sn * (std::exp(x) - std::exp(-x)) / 2.0f;

    float b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (m_type) {
    case LowPass:
        b0 = (1 - cs) / 2;
        b1 = 1 - cs;
        b2 = (1 - cs) / 2;
        break;
    case HighPass:
        b0 = (1 + cs) / 2;
        b1 = -(1 + cs);
        b2 = (1 + cs) / 2;
        break;
    case BandPass:
        b0 = alpha;
        b1 = 0;
        b2 = -alpha;
        break;
    case Peaking:
        b0 = 1 + alpha * a;
        b1 = -2 * cs;
        b2 = 1 - alpha * a;
        break;
    }
    if (m_type == Peaking) {
        a0 = 1 + alpha / a;
        a1 = -2 * cs;
        a2 = 1 - alpha / a;
    } else {
        a0 = 1 + alpha;
        a1 = -2 * cs;
        a2 = 1 - alpha;
    }
    // Dividing by a0 makes the leading feedback coefficient 1, which is why step has no a0 term.
    m_b0 = b0 / a0;
    m_b1 = b1 / a0;
    m_b2 = b2 / a0;
    m_a1 = a1 / a0;
    m_a2 = a2 / a0;
    // Clearing the history keeps samples filtered with the former coefficients out of the new
    // output.
    m_x1 = m_x2 = m_y1 = m_y2 = 0;
}

void IIRFilter::recompute()
{
    // Without a rate, omega would divide by zero, so before one is set the setters only store
    // their values.
    if (m_samplerate > 0)
        CreateBiquadIIR(m_type, m_gainDB, m_frequency, m_samplerate, m_bandwidth);
}

float IIRFilter::step(float x)
{
    // Direct form I: each output uses the current input, the two previous inputs and the two
    // previous outputs.
    const float y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
    m_x2 = m_x1;
    m_x1 = x;
    m_y2 = m_y1;
    m_y1 = y;
    return y;
}

void IIRFilter::ProcessSamples_16bit(qint16* intSamples, qsizetype count)
{
    if (!m_enabled)
        return;
    for (qsizetype i = 0; i < count; ++i) {
        // 32767 maps to 1.0, while -32768 lands just below -1 (about -1.00003) and is clipped back
        // to -32768.
        const float y = step(float(intSamples[i]) / 32767.0f);
        if (y > 1.0f)
            intSamples[i] = 32767;
        else if (y < -1.0f)
            intSamples[i] = -32768;
        else
            intSamples[i] = saturateSample16(y * 32767.0f);
    }
}

void IIRFilter::ProcessSamples_8bit(quint8* btSamples, qsizetype count)
{
    if (!m_enabled)
        return;
    for (qsizetype i = 0; i < count; ++i) {
        // 128 is silence: 255 maps to 1.0 and 0 to about -1.008.
        const float y = step((float(btSamples[i]) - 128.0f) / 127.0f);
        if (y > 1.0f)
            btSamples[i] = 255;
        else if (y < -1.0f)
            btSamples[i] = 0;
        else
            btSamples[i] = saturateSample8(y * 127.0f + 128.0f);
    }
}

} // namespace korvo
