#pragma once

#include "platform/soundoutput.h"

#include <QByteArray>

#include <sys/time.h>

#include <memory>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;

namespace korvo {

class PulseConnection;
class SilentSoundOutput;

// One PulseAudio playback stream. Samples wait in a queue of ours until the server asks for
// them, and are kept until they have been heard; the played position comes from the server's
// timing of the stream. While there is no server (it was not there, or the stream broke when
// it went away) the output goes on silently in real time, so that the speech still ends; once
// the connection is back, a new stream on the server's default output takes over from the
// position reached.
class PulseSoundOutput : public SoundOutput
{
public:
    // On a connection with a running main loop; its context may be ready or not.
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
    // The rest of what is written plays on a new stream from the position reached.
    void openStream(pa_context* context);
    void releaseStream();
    void sendQueued();
    void applyVolume();
    // From the last position heard on, the rest plays silently.
    void goSilent();
    void connectionReady();
    // Samples heard are no longer kept.
    void dropHeard();
    // The played position from the server's last timing report, or -1 before there is one.
    qint64 timedPosition() const;

    PulseConnection& m_connection;
    pa_threaded_mainloop* m_mainloop;
    int m_watch = -1;
    pa_stream* m_stream = nullptr;
    int m_sampleRate;
    int m_volume;
    bool m_paused;
    bool m_ready = false;
    bool m_triggerPending = false;
    // The samples from position m_keptFrom up to m_written; those from m_sent on have not
    // gone to the stream yet.
    QByteArray m_samples;
    qint64 m_keptFrom = 0;
    qint64 m_sent = 0;
    qint64 m_written = 0;
    qint64 m_played = 0;      // last played position seen
    qint64 m_streamStart = 0; // the position of the stream's first sample
    qint64 m_firstSent = -1;
    timeval m_reportsFrom{};                      // timing reports older than this are ignored
    std::unique_ptr<SilentSoundOutput> m_silence; // while there is no stream
    qint64 m_silenceStart = 0;
};

} // namespace korvo
