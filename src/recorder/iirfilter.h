#pragma once

#include <QtGlobal>

namespace korvo {

// A biquad filter after the Audio EQ Cookbook, in single precision: low-pass (0),
// high-pass (1), band-pass (2) or peaking (3), on 16-bit or unsigned 8-bit samples in place.
class IIRFilter
{
public:
    enum Type : qint32 { LowPass = 0, HighPass = 1, BandPass = 2, Peaking = 3 };

    bool Enabled() const;
    void setEnabled(bool enabled);
    qint32 IIRType() const;
    float GainDB() const;
    void setGainDB(float gainDB);
    float Frequency() const;
    void setFrequency(float frequency);
    float Bandwidth() const;
    void setBandwidth(float bandwidth);
    qint32 samplerate() const;
    void setSamplerate(qint32 samplerate);

    // Throws Failure 5 for a type outside 0..3 and keeps the filter as it was.
    void CreateBiquadIIR(qint32 IIRType, float dBGain, float freq, double srate, float bandwidth);

    void ProcessSamples_16bit(qint16* intSamples, qsizetype count);
    void ProcessSamples_8bit(quint8* btSamples, qsizetype count);

private:
    void recompute();
    float step(float x);

    bool m_enabled = true;
    qint32 m_type = LowPass;
    float m_gainDB = 0;
    float m_frequency = 0;
    float m_bandwidth = 0;
    qint32 m_samplerate = 0;

    float m_b0 = 0, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    float m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

} // namespace korvo
