#pragma once

#include "platform/soundoutput.h"

#include <functional>

namespace korvo {

// Plays nothing, but takes as long as a sound card would: the played position advances in
// real time while there is something to play, so that speech events keep their timing when
// no sound server is reachable.
class SilentSoundOutput : public SoundOutput
{
public:
    using Clock = std::function<qint64()>; // nanoseconds, never decreasing

    // clock defaults to the system's monotonic clock.
    explicit SilentSoundOutput(int sampleRate, bool paused = false, Clock clock = {});

    int sampleRate() const override;
    void write(const qint16* samples, qsizetype count) override;
    void setPaused(bool paused) override;
    void setVolume(int percent) override;
    qint64 playedSamples() override;
    qint64 writtenSamples() const override;

    // Counts samples as written without their data.
    void append(qint64 count);

private:
    void settle();

    int m_sampleRate;
    bool m_paused;
    Clock m_clock;
    qint64 m_written = 0;
    // While running, m_played was reached at m_since and the position moves on from there.
    qint64 m_played = 0;
    qint64 m_since = 0;
    bool m_running = false;
};

} // namespace korvo
