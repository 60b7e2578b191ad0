#pragma once

#include "platform/soundoutput.h"

#include <QByteArray>

#include <sys/time.h>

#include <memory>

struct pa_stream;
struct pa_threaded_mainloop;

namespace korvo {

class PulseConnection;
class SilentSoundOutput;

// One PulseAudio playback stream. Samples wait in a queue of ours until the server asks for
// them; the played position comes from the server's timing of the stream. If the stream
// breaks, it goes on silently in real time so that the speech still ends.
class PulseSoundOutput : public SoundOutput
{
public:
    // On a connection whose context is ready.
    PulseSoundOutput(PulseConnection& connection, int sampleRate, int volume, bool paused);
    ~PulseSoundOutput() override;

    int sampleRate() const override;
    void write(const qint16* samples, qsizetype count) override;
    void trigger() override;
    void setPaused(bool paused) override;
    void setVolume(int percent) override;
    qint64 playedSamples() override;
    qint64 writtenSamples() const override;

    // For measurements: when samples first went to the server (steady clock, nanoseconds),
    // or -1.
    qint64 firstSentNanoseconds() const;
    // Asks the server for a fresh timing report and returns the played position it gives,
    // or -1.
    qint64 serverPlayedSamples();

private:
    static void onState(pa_stream* stream, void* userdata);
    static void onWritable(pa_stream* stream, size_t bytes, void* userdata);
    void sendQueued();
    void applyVolume();
    void fallBackToSilence();
    // The played position from the server's last timing report, or -1 before there is one.
    qint64 timedPosition() const;

    PulseConnection& m_connection;
    pa_threaded_mainloop* m_mainloop;
    pa_stream* m_stream = nullptr;
    int m_sampleRate;
    int m_volume;
    bool m_paused;
    bool m_ready = false;
    bool m_failed = false;
    bool m_triggerPending = false;
    QByteArray m_queue; // bytes not yet sent, from m_queueStart on
    qsizetype m_queueStart = 0;
    qint64 m_written = 0; // samples
    qint64 m_played = 0;  // last played position seen
    qint64 m_firstSent = -1;
    timeval m_reportsFrom{};                      // timing reports older than this are ignored
    std::unique_ptr<SilentSoundOutput> m_silence; // after the stream broke
    qint64 m_silenceStart = 0;
};

} // namespace korvo
