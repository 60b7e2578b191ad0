#pragma once

#include "recorder/iirfilter.h"

#include <QtGlobal>

#include <vector>

namespace korvo {

// An in-place effects chain for 16-bit samples: amplify, echo, a four-stage phase shifter and
// a graphic equalizer, each run when its value is part of EffectsUsed. Interleaved channels
// go through one delay line and one filter state as a single stream.
class clsDSP
{
public:
    enum Effect : qint32 { Echo = 1, PhaseShift = 2, Amplify = 4, Equalizer = 8 };

    clsDSP();

    qint32 samplerate() const;
    // Throws Failure 32000 "invalid samplerate" outside 1..96000.
    void setSamplerate(qint32 samplerate);
    qint16 Channels() const;
    // Throws Failure 32000 "invalid channels" for anything but 1 and 2.
    void setChannels(qint16 channels);
    qint32 EffectsUsed() const;
    void setEffectsUsed(qint32 effects);

    qint32 AmplifyDB() const;
    void setAmplifyDB(qint32 dB);

    qint32 EchoLength() const;
    // Milliseconds, 0..60000; 0 (or a line shorter than one sample) turns the echo off.
    // Throws Failure 380 outside that range.
    void setEchoLength(qint32 lngMS);
    float EchoAmp() const;
    // Kept within -0.9..0.9, so that the echo dies away and its line cannot overflow.
    void setEchoAmp(float amp);

    float PhaseShiftDry() const;
    void setPhaseShiftDry(float value);
    float PhaseShiftWet() const;
    void setPhaseShiftWet(float value);
    float PhaseShiftFeedback() const;
    void setPhaseShiftFeedback(float value);
    float PhaseShiftSweepRate() const;
    void setPhaseShiftSweepRate(float value);
    float PhaseShiftSweepRange() const;
    void setPhaseShiftSweepRange(float value);
    float PhaseShiftFrequency() const;
    void setPhaseShiftFrequency(float value);

    qint32 EqualizerBands() const;
    // Throws Failure 32000 "Out Of Bounds!" outside 1..10.
    void setEqualizerBands(qint32 lngBands);
    // Bands are 0..EqualizerBands - 1; others throw Failure 9.
    float EqualizerBandGainDB(qint32 band) const;
    void setEqualizerBandGainDB(qint32 band, float gain_db);
    qint32 EqualizerBandFrequency(qint32 band) const;

    void ProcessSamples(qint16* intSamples, qsizetype count);

private:
    void rebuildAll();
    void rebuildEcho();
    void rebuildSweep();
    void rebuildBands();
    void checkBand(qint32 band) const;

    void amplify(qint16* samples, qsizetype count) const;
    void echo(qint16* samples, qsizetype count);
    void phaseShift(qint16* samples, qsizetype count);
    void equalize(qint16* samples, qsizetype count);

    qint32 m_samplerate = 0;
    qint16 m_channels = 0;
    qint32 m_effects = 0;
    qint32 m_amplifyDB = 3;

    qint32 m_echoLength = 100;
    float m_echoAmp = 0.4f;
    std::vector<qint16> m_echoLine;
    float m_echoFeedback = 0;
    size_t m_echoPosition = 0;

    float m_dry = 1.0f;
    float m_wet = 1.0f;
    float m_feedback = 0.5f;
    float m_sweepRate = 1.0f;
    float m_sweepRange = 4.0f;
    float m_phaseFrequency = 100.0f;
    float m_w = 0, m_wMin = 0, m_wMax = 0, m_step = 1, m_factor = 1;
    float m_stageIn[4] = {};
    float m_stageOut[4] = {};

    std::vector<IIRFilter> m_bands;
    std::vector<float> m_gains;
};

} // namespace korvo
