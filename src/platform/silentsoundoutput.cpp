/*
 * Counts written samples and, while unpaused with something left to play, advances a played
 * position by the clock's elapsed nanoseconds times the sample rate. The position is held as a
 * count reached (m_played) at a clock time (m_since). playedSamples() works forward from that
 * point. Once it catches up with the written count, it stops the run, so the next write starts the
 * clock afresh rather than crediting the idle gap.
 */
#include "platform/silentsoundoutput.h"

#include <chrono>

namespace korvo {

SilentSoundOutput::SilentSoundOutput(int sampleRate, bool paused, Clock clock)
    : m_sampleRate(sampleRate), m_paused(paused), m_clock(std::move(clock))
{
    // With no clock given, use the steady clock, which never goes back.
    if (!m_clock) {
        m_clock = [] {
            return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
}

int SilentSoundOutput::sampleRate() const
{
    return m_sampleRate;
}

void SilentSoundOutput::settle()
{
    playedSamples();
}

void SilentSoundOutput::write(const qint16* samples, qsizetype count)
{
    Q_UNUSED(samples);
    append(count);
}

void SilentSoundOutput::append(qint64 count)
{
    if (count <= 0)
        return;
    // Settling first fixes m_played at m_written if the stream ran dry, so the new samples play
    // from now and not from the old start time.
    settle();
    m_written += count;
    if (!m_running && !m_paused) {
        m_since = m_clock();
        m_running = true;
    }
}

void SilentSoundOutput::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    if (paused) {
        m_played = playedSamples();
        m_running = false;
    } else if (m_played < m_written) {
        m_since = m_clock();
        m_running = true;
    }
    m_paused = paused;
}

void SilentSoundOutput::setVolume(int percent)
{
    Q_UNUSED(percent);
}

qint64 SilentSoundOutput::playedSamples()
{
    if (!m_running)
        return m_played;
    // At 48000 Hz, 0.5 s after m_since this gives m_played + 24000.
    const qint64 reached =
        m_played + qint64(double(m_clock() - m_since) * m_sampleRate / 1'000'000'000.0);
    // The anchor stays untouched here, so later calls keep measuring from the same m_since.
    if (reached < m_written)
        return reached;
    // Ran dry: the position waits for more data.
    m_played = m_written;
    m_running = false;
    return m_played;
}

qint64 SilentSoundOutput::writtenSamples() const
{
    return m_written;
}

} // namespace korvo
