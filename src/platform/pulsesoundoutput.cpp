/*
 * Plays mono 16-bit samples through one PulseAudio playback stream on a shared PulseConnection,
 * and through a SilentSoundOutput whenever there is no stream. The methods that change state take
 * the main loop lock, and the stream callbacks run on the loop's thread with it held, so the queue
 * and every position are guarded by that one lock. Samples go from write() into m_samples, out to
 * the server through sendQueued() as it has room, and away through dropHeard() once the played
 * position has passed them. When the stream breaks, goSilent() hands the unplayed rest to the
 * silent output; when the connection is ready again, connectionReady() carries the silent position
 * over and openStream() starts a new stream from there.
 */
#include "platform/pulsesoundoutput.h"

#include "platform/pulseconnection.h"
#include "platform/pulsemainloop.h"
#include "platform/silentsoundoutput.h"

#include <pulse/pulseaudio.h>

#include <QtDebug>

#include <algorithm>
#include <chrono>

namespace korvo {

namespace {

// The server holds about this much ahead of the speaker: small, so that pausing and events
// stay close to what is heard.
constexpr pa_usec_t kTargetLatency = 100 * PA_USEC_PER_MSEC;
// Playback starts once this much is queued; at 16000 Hz that is 320 samples, 640 bytes, a fifth of
// the target latency.
constexpr pa_usec_t kStartThreshold = 20 * PA_USEC_PER_MSEC;

// Operations started here are never waited for; only their reference is let go, and a null from a
// failed call is skipped.
void releaseOperation(pa_operation* operation)
{
    if (operation)
        pa_operation_unref(operation);
}

// Percent is clamped to 0..100 and taken as a linear factor, so 150 plays as 100, -5 as silence,
// and 50 at half the amplitude.
pa_volume_t volumeFromPercent(int percent)
{
    return pa_sw_volume_from_linear(std::clamp(percent, 0, 100) / 100.0);
}

} // namespace

// The watcher is added and the context looked at under the same lock, so a connection that becomes
// ready in between cannot be missed; without a ready context the output starts silent and
// connectionReady() opens the stream later.
PulseSoundOutput::PulseSoundOutput(PulseConnection& connection, int sampleRate, int volume,
                                   bool paused)
    : m_connection(connection), m_mainloop(connection.mainloop()), m_sampleRate(sampleRate),
      m_volume(volume), m_paused(paused)
{
    PulseMainloopLock lock(m_mainloop);
    m_watch = m_connection.watch([this](PulseConnection::Change change) {
        if (change == PulseConnection::Change::Ready)
            connectionReady();
    });
    if (pa_context* context = m_connection.readyContext())
        openStream(context);
    else
        goSilent();
}

// Unwatching under the lock, before the stream goes, keeps connectionReady() from running on an
// object being destroyed.
PulseSoundOutput::~PulseSoundOutput()
{
    PulseMainloopLock lock(m_mainloop);
    m_connection.unwatch(m_watch);
    releaseStream();
}

// Replaces any old stream with a new mono S16 stream at m_sampleRate, using the volume and pause
// state as they are now; on any failure the output goes silent from m_played and the queue is
// kept.
void PulseSoundOutput::openStream(pa_context* context)
{
    releaseStream();
    pa_sample_spec sampleFormat;
    sampleFormat.format = PA_SAMPLE_S16NE;
    sampleFormat.rate = uint32_t(m_sampleRate);
    sampleFormat.channels = 1;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, "Speech");
    m_stream = pa_stream_new_with_proplist(context, "Speech", &sampleFormat, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_stream) {
        goSilent();
        return;
    }
    // Both callbacks get this as userdata, which is why releaseStream() and the failure branch of
    // onState() clear them.
    pa_stream_set_state_callback(m_stream, &PulseSoundOutput::onState, this);
    pa_stream_set_write_callback(m_stream, &PulseSoundOutput::onWritable, this);

    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    // At 16000 Hz, 100 ms is 1600 samples, 3200 bytes; uint32_t(-1) in the other fields leaves
    // them to the server.
    attributes.tlength = uint32_t(pa_usec_to_bytes(kTargetLatency, &sampleFormat));
    // Playback starts as soon as a little is there; the server's default (all of tlength)
    // can be more than it lets us write when it adjusts the latency, and then never starts.
    attributes.prebuf = uint32_t(pa_usec_to_bytes(kStartThreshold, &sampleFormat));
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(-1);
    pa_cvolume channelVolume;
    pa_cvolume_set(&channelVolume, 1, volumeFromPercent(m_volume));
    // Timing reports keep coming on their own for timedPosition(); a paused output starts corked,
    // so nothing is heard before setPaused(false).
    const int flags = PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_ADJUST_LATENCY |
                      (m_paused ? PA_STREAM_START_CORKED : 0);
    // No device named: the server's default output, as it is when the stream starts.
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, pa_stream_flags_t(flags),
                                   &channelVolume, nullptr) < 0) {
        releaseStream();
        goSilent();
    }
}

// Callbacks come off before the disconnect, so the stream's last state change cannot call back
// into this output; m_ready goes false so nothing more is written.
void PulseSoundOutput::releaseStream()
{
    if (!m_stream)
        return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_write_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_ready = false;
}

// Runs on the loop's thread with the lock held. Ready: the cork and volume chosen while connecting
// are applied and the queue goes out. Failed or terminated: the rest plays silently, and the
// stream object stays until the next openStream() or the destructor releases it. Either way a
// thread waiting on the loop is woken.
void PulseSoundOutput::onState(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulseSoundOutput*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY) {
        self->m_ready = true;
        // Changes made while the stream was being set up.
        releaseOperation(pa_stream_cork(stream, self->m_paused ? 1 : 0, nullptr, nullptr));
        self->applyVolume();
        self->sendQueued();
    } else if (!PA_STREAM_IS_GOOD(state)) {
        // Noticed at once, not at the next look at the position. The broken stream is let go
        // later, outside its own callback.
        self->m_ready = false;
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        qWarning() << "The sound server dropped a speech stream; speech goes on without sound "
                      "until a server is there again.";
        self->goSilent();
    }
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}

void PulseSoundOutput::onWritable(pa_stream*, size_t, void* userdata)
{
    static_cast<PulseSoundOutput*>(userdata)->sendQueued();
}

// Writes whole samples from m_sent towards m_written as far as the server has room. Example: 1001
// bytes writable and 300 samples unsent: 500 samples would fit, so all 300 go and 401 bytes stay
// unused.
void PulseSoundOutput::sendQueued()
{
    if (!m_ready || m_silence)
        return;
    size_t writable = pa_stream_writable_size(m_stream);
    if (writable == size_t(-1))
        return;
    const qint64 frame = qint64(sizeof(qint16));
    while (writable >= size_t(frame) && m_sent < m_written) {
        const qint64 count = std::min<qint64>(qint64(writable) / frame, m_written - m_sent);
        // m_samples begins at position m_keptFrom: with m_keptFrom 1000 and m_sent 1500, the data
        // starts at byte 1000.
        const char* from = m_samples.constData() + (m_sent - m_keptFrom) * frame;
        if (pa_stream_write(m_stream, from, size_t(count * frame), nullptr, 0, PA_SEEK_RELATIVE) <
            0)
            break;
        if (m_firstSent < 0)
            m_firstSent = qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
        m_sent += count;
        writable -= size_t(count * frame);
    }
    // A pending trigger waits until every written sample is out, then starts playback even below
    // the start threshold.
    if (m_sent >= m_written && m_triggerPending) {
        m_triggerPending = false;
        releaseOperation(pa_stream_trigger(m_stream, nullptr, nullptr));
    }
}

// Moves m_keptFrom up to the heard position, but shrinks the queue only when all of it is heard,
// or when the part to drop is at least 65536 bytes and half the queue. Example: with 200000 bytes
// kept, 150000 heard are dropped; 40000 heard are kept for a later call.
void PulseSoundOutput::dropHeard()
{
    // Sent but not heard yet is kept: a stream that breaks leaves it to the next one.
    const qint64 keepFrom = m_silence ? m_played : std::min(m_played, m_sent);
    const qint64 heard = keepFrom - m_keptFrom;
    if (heard <= 0)
        return;
    const qsizetype bytes = qsizetype(heard * qint64(sizeof(qint16)));
    if (keepFrom == m_written) {
        m_samples.clear();
    } else if (bytes >= (1 << 16) && bytes >= m_samples.size() / 2) {
        m_samples.remove(0, bytes);
    } else {
        return;
    }
    m_keptFrom = keepFrom;
}

// Before the stream is ready only m_volume changes, and onState() applies it; while silent it
// waits for the next stream.
void PulseSoundOutput::applyVolume()
{
    if (!m_ready || m_silence)
        return;
    pa_cvolume channelVolume;
    pa_cvolume_set(&channelVolume, 1, volumeFromPercent(m_volume));
    releaseOperation(pa_context_set_sink_input_volume(pa_stream_get_context(m_stream),
                                                      pa_stream_get_index(m_stream), &channelVolume,
                                                      nullptr, nullptr));
}

// A second call while silent does nothing. The silent output gets the samples from m_played to
// m_written and counts from zero, so m_silenceStart maps it back. Example: m_played 4000,
// m_written 10000: 6000 silent samples, and after 2500 of them the position is 6500.
void PulseSoundOutput::goSilent()
{
    if (m_silence)
        return;
    m_ready = false;
    m_silenceStart = m_played;
    m_silence = std::make_unique<SilentSoundOutput>(m_sampleRate, m_paused);
    m_silence->append(m_written - m_played);
}

// Called from the watcher on the loop's thread; an output that still has its stream keeps it.
void PulseSoundOutput::connectionReady()
{
    pa_context* context = m_connection.readyContext();
    if (!m_silence || !context)
        return;
    // The new stream starts where the silence has got to.
    m_played = std::clamp(m_silenceStart + m_silence->playedSamples(), m_played, m_written);
    m_silence.reset();
    // Back at m_played, the new stream resends what the broken one got but never played, and its
    // position zero lies there; reports of the old stream no longer count.
    m_sent = m_played;
    m_streamStart = m_played;
    m_reportsFrom = {};
    // What is left may be less than the server waits for before it starts playing.
    m_triggerPending = true;
    dropHeard();
    openStream(context);
}

int PulseSoundOutput::sampleRate() const
{
    return m_sampleRate;
}

// Samples are copied into the queue; with a stream they go out at once as far as there is room,
// while silent the silent output only counts them.
void PulseSoundOutput::write(const qint16* samples, qsizetype count)
{
    if (count <= 0)
        return;
    PulseMainloopLock lock(m_mainloop);
    m_samples.append(reinterpret_cast<const char*>(samples), count * qsizetype(sizeof(qint16)));
    m_written += count;
    if (m_silence)
        m_silence->append(count);
    else
        sendQueued();
}

// Marks that playback must start once all written samples are sent; if they already are,
// sendQueued() starts it now.
void PulseSoundOutput::trigger()
{
    PulseMainloopLock lock(m_mainloop);
    m_triggerPending = true;
    sendQueued();
}

// Pausing first reads the position, since playedSamples() does not ask a paused stream; resuming
// sets m_reportsFrom to now. Before the stream is ready only m_paused changes, and onState() corks
// to match.
void PulseSoundOutput::setPaused(bool paused)
{
    PulseMainloopLock lock(m_mainloop);
    if (paused == m_paused)
        return;
    if (m_silence) {
        m_silence->setPaused(paused);
    } else if (m_ready) {
        if (paused) {
            const qint64 played = timedPosition();
            if (played >= 0)
                m_played = std::clamp(m_streamStart + played, m_played, m_written);
        } else {
            pa_gettimeofday(&m_reportsFrom);
        }
        releaseOperation(pa_stream_cork(m_stream, paused ? 1 : 0, nullptr, nullptr));
    }
    m_paused = paused;
}

void PulseSoundOutput::setVolume(int percent)
{
    PulseMainloopLock lock(m_mainloop);
    m_volume = percent;
    applyVolume();
}

// Each reading is clamped between the last one and m_written, so the position never goes back or
// past the end: last 5000, reading 4900 gives 5000.
qint64 PulseSoundOutput::playedSamples()
{
    PulseMainloopLock lock(m_mainloop);
    if (m_silence) {
        m_played = std::clamp(m_silenceStart + m_silence->playedSamples(), m_played, m_written);
    } else if (m_ready && !m_paused) {
        const qint64 played = timedPosition();
        if (played >= 0)
            m_played = std::clamp(m_streamStart + played, m_played, m_written);
    }
    dropHeard();
    return m_played;
}

// handed is what the server took, held what the device has not played yet, age the report's age.
// Example at 16000 Hz: read_index 64000 bytes is 32000 samples, sink_usec 50000 is 800, 10 ms is
// 160; playing gives 31360.
qint64 PulseSoundOutput::timedPosition() const
{
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    // A report from before a resume still counts the pause as playing time.
    if (!timing || pa_timeval_cmp(&timing->timestamp, &m_reportsFrom) < 0)
        return -1;
    // Worked out from the server's last report rather than libpulse's interpolation, which
    // runs on before the device has really started.
    const qint64 frame = qint64(pa_frame_size(pa_stream_get_sample_spec(m_stream)));
    const qint64 rate = m_sampleRate;
    const auto samplesIn = [rate](qint64 usec) {
        return (usec * rate + 500000) / 1000000;
    };
    const qint64 handed = std::max<int64_t>(timing->read_index, 0) / frame;
    const qint64 held = samplesIn(qint64(timing->sink_usec));
    const qint64 age = samplesIn(qint64(pa_timeval_age(&timing->timestamp)));
    qint64 played = handed - held;
    if (timing->playing)
        played += age;
    else if (timing->read_index >= timing->write_index)
        // Ran dry: what the device still held plays out all the same.
        played = handed - std::max<qint64>(
                              0, held - std::max<int64_t>(timing->since_underrun, 0) / frame - age);
    return std::max<qint64>(played, 0);
}

qint64 PulseSoundOutput::writtenSamples() const
{
    return m_written;
}

qint64 PulseSoundOutput::firstSentNanoseconds() const
{
    PulseMainloopLock lock(m_mainloop);
    return m_firstSent;
}

// Waits, up to the connection's time limit, for a fresh report, so it can block the caller; it
// leaves m_played alone, and gives -1 while silent, not ready, or when no report comes.
qint64 PulseSoundOutput::serverPlayedSamples()
{
    PulseMainloopLock lock(m_mainloop);
    if (!m_ready || m_silence)
        return -1;
    if (!m_connection.finish(pa_stream_update_timing_info(m_stream, nullptr, nullptr)))
        return -1;
    const qint64 played = timedPosition();
    return played < 0 ? -1 : m_streamStart + played;
}

} // namespace korvo
