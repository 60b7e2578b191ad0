/*
 * Captures sound from a PulseAudio server through a PulseConnection that owns the threaded main
 * loop and the context. Queries and settings lock the main loop, issue one operation and wait for
 * it through finish(); when no server answers they return an empty result or false. startCapture
 * builds a single record stream of 16-bit little-endian samples and points its state, read and
 * move callbacks at this object. It then waits until the stream is ready. From then on those
 * callbacks run on the main loop thread, hand sound to the sink and report a lost stream once.
 * Device watching combines a connection watcher, which subscribes again after each reconnection,
 * with a server subscription to source events.
 */
#include "platform/pulsecapture.h"

#include "platform/pulsemainloop.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace korvo {

namespace {

// Sound is handed over in pieces of about this length.
constexpr pa_usec_t kFragment = 20 * PA_USEC_PER_MSEC;

// Called once for each source and then once more with eol set; each real entry is appended to the
// QList passed as userdata. A missing description falls back to the name.
void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    if (eol || !info)
        return;
    CaptureSource source;
    source.name = QString::fromUtf8(info->name);
    source.description = QString::fromUtf8(info->description ? info->description : info->name);
    // A source that monitors a sink carries that sink's playback rather than a microphone.
    source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
    for (uint32_t i = 0; i < info->n_ports; ++i) {
        const pa_source_port_info* port = info->ports[i];
        source.ports.append(
            {QString::fromUtf8(port->name),
             QString::fromUtf8(port->description ? port->description : port->name)});
    }
    if (info->active_port)
        source.activePort = QString::fromUtf8(info->active_port->name);
    source.channels = info->volume.channels;
    // Only the first channel's volume is kept; a source without channels gets 0, so values[0] is
    // never read then.
    source.volume = info->volume.channels ? info->volume.values[0] : 0;
    static_cast<QList<CaptureSource>*>(userdata)->append(source);
}

// Records whether the server accepted a setting; finish() only reports that the operation
// completed.
void onSuccess(pa_context*, int success, void* userdata)
{
    *static_cast<bool*>(userdata) = success != 0;
}

} // namespace

PulseCapture::PulseCapture(const QString& server) : m_connection(server) {}

PulseCapture::~PulseCapture()
{
    // Detaches the watcher and the stream callbacks that point at this object before the
    // connection member is destroyed.
    watchDevices({});
    stopCapture();
}

// Cancels a pending source check first, because its callback also points here. Callbacks are
// cleared before the disconnect so that dropping a stream on purpose is not reported to the sink
// as a lost capture.
void PulseCapture::dropStream()
{
    if (!m_stream)
        return;
    if (m_sourceCheck) {
        pa_operation_cancel(m_sourceCheck);
        pa_operation_unref(m_sourceCheck);
        m_sourceCheck = nullptr;
    }
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
    m_sink = nullptr;
    m_streamReady = false;
    m_source.clear();
}

// An empty name lists every source; otherwise only that one source is asked for. A failed or
// unanswered operation gives an empty list, never a partial one.
QList<CaptureSource> PulseCapture::querySources(const QString& name)
{
    pa_threaded_mainloop* mainloop = m_connection.mainloop();
    if (!mainloop)
        return {};
    PulseMainloopLock lock(mainloop);
    pa_context* context = m_connection.context();
    if (!context)
        return {};
    QList<CaptureSource> found;
    const QByteArray key = name.toUtf8();
    pa_operation* operation =
        name.isEmpty()
            ? pa_context_get_source_info_list(context, &onSourceInfo, &found)
            : pa_context_get_source_info_by_name(context, key.constData(), &onSourceInfo, &found);
    if (!m_connection.finish(operation))
        return {};
    return found;
}

QList<CaptureSource> PulseCapture::sources()
{
    return querySources({});
}

std::optional<CaptureSource> PulseCapture::source(const QString& name)
{
    // An empty name would become a listing of every source in querySources, so it is answered
    // here.
    if (name.isEmpty())
        return std::nullopt;
    const QList<CaptureSource> found = querySources(name);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

bool PulseCapture::setActivePort(const QString& source, const QString& port)
{
    pa_threaded_mainloop* mainloop = m_connection.mainloop();
    if (!mainloop)
        return false;
    PulseMainloopLock lock(mainloop);
    pa_context* context = m_connection.context();
    if (!context)
        return false;
    bool success = false;
    const QByteArray sourceKey = source.toUtf8();
    const QByteArray portKey = port.toUtf8();
    return m_connection.finish(pa_context_set_source_port_by_name(
               context, sourceKey.constData(), portKey.constData(), &onSuccess, &success)) &&
           success;
}

bool PulseCapture::setVolume(const QString& source, quint32 volume)
{
    // The current channel count is needed so that every channel gets the same volume; this lookup
    // does its own locking.
    const std::optional<CaptureSource> current = this->source(source);
    pa_threaded_mainloop* mainloop = m_connection.mainloop();
    if (!current || current->channels <= 0 || !mainloop)
        return false;
    PulseMainloopLock lock(mainloop);
    pa_context* context = m_connection.context();
    if (!context)
        return false;
    pa_cvolume channelVolume;
    // Each channel gets the same value, capped at PA_VOLUME_MAX.
    pa_cvolume_set(&channelVolume, unsigned(current->channels),
                   std::min<pa_volume_t>(volume, PA_VOLUME_MAX));
    bool success = false;
    const QByteArray key = source.toUtf8();
    return m_connection.finish(pa_context_set_source_volume_by_name(
               context, key.constData(), &channelVolume, &onSuccess, &success)) &&
           success;
}

bool PulseCapture::startCapture(const QString& source, int sampleRate, int channels,
                                CaptureSink* sink)
{
    pa_threaded_mainloop* mainloop = m_connection.mainloop();
    if (!mainloop)
        return false;
    PulseMainloopLock lock(mainloop);
    // Any earlier stream is dropped first, so this backend records at most one stream at a time.
    dropStream();
    pa_context* context = m_connection.context();
    if (!context)
        return false;

    pa_sample_spec format;
    format.format = PA_SAMPLE_S16LE;
    format.rate = uint32_t(sampleRate);
    format.channels = uint8_t(channels);
    // Rejects formats the server cannot carry: for example 0 channels, or 256, which the uint8_t
    // cast turns into 0.
    if (!pa_sample_spec_valid(&format))
        return false;
    m_stream = pa_stream_new(context, "Recording", &format, nullptr);
    if (!m_stream)
        return false;
    m_sink = sink;
    pa_stream_set_state_callback(m_stream, &PulseCapture::onStreamState, this);
    pa_stream_set_read_callback(m_stream, &PulseCapture::onReadable, this);
    pa_stream_set_moved_callback(m_stream, &PulseCapture::onMoved, this);
    m_source = source;

    pa_buffer_attr attributes;
    // uint32_t(-1) leaves each of these to the server. Only fragsize is set, so sound arrives in
    // pieces of about 20 ms: at 48000 Hz stereo S16LE that is 3840 bytes.
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragment, &format));
    const QByteArray key = source.toUtf8();
    // An empty name passes null, which records from the server's default source.
    if (pa_stream_connect_record(m_stream, key.isEmpty() ? nullptr : key.constData(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        dropStream();
        return false;
    }
    // Waits, with the lock held, until the stream is ready or has failed; onStreamState wakes this
    // wait.
    const bool settled = m_connection.waitUntil([this] {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    // A timeout also drops the half-made stream, so nothing is left connecting in the background.
    if (!settled || pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        dropStream();
        return false;
    }
    return true;
}

void PulseCapture::stopCapture()
{
    // Nothing here waits for the server: a stuck one cannot hold up a stop.
    if (!m_stream)
        return;
    // The lock keeps the main loop thread out of a stream callback while the callbacks are
    // detached.
    PulseMainloopLock lock(m_connection.mainloop());
    dropStream();
}

bool PulseCapture::stalled() const
{
    return m_connection.stalled();
}

// Unlike context(), readyContext neither connects nor waits: only a connection that is already
// ready counts.
bool PulseCapture::reachable()
{
    pa_threaded_mainloop* mainloop = m_connection.mainloop();
    if (!mainloop)
        return false;
    PulseMainloopLock lock(mainloop);
    return m_connection.readyContext() != nullptr;
}

void PulseCapture::watchDevices(std::function<void()> changed)
{
    pa_threaded_mainloop* mainloop = m_connection.mainloop();
    if (!mainloop)
        return;
    PulseMainloopLock lock(mainloop);
    // The old watcher and subscription go first, so a second call replaces the watch rather than
    // adding one; an empty function only stops watching.
    if (m_watch >= 0) {
        m_connection.unwatch(m_watch);
        m_watch = -1;
        if (pa_context* context = m_connection.readyContext())
            pa_context_set_subscribe_callback(context, nullptr, nullptr);
    }
    m_devicesChanged = std::move(changed);
    if (!m_devicesChanged)
        return;
    // A server that went away is looked for again; the one that comes has sources of its own.
    m_watch = m_connection.watch([this](PulseConnection::Change change) {
        // A new context starts without a subscription, so it is made again before the listener
        // hears of the change.
        if (change == PulseConnection::Change::Ready)
            subscribe();
        m_devicesChanged();
    });
    // If the server is ready now, the subscription is made at once; otherwise the watcher makes it
    // on Ready.
    subscribe();
}

void PulseCapture::subscribe()
{
    pa_context* context = m_connection.readyContext();
    if (!context || !m_devicesChanged)
        return;
    pa_context_set_subscribe_callback(context, &PulseCapture::onServerEvent, this);
    // The subscription request is not waited for; its reference is released at once.
    if (pa_operation* operation =
            pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr))
        pa_operation_unref(operation);
}

void PulseCapture::onServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t,
                                 void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    // Sources that come and go; their volume and port changes are not told.
    if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SOURCE &&
        (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_CHANGE &&
        self->m_devicesChanged)
        self->m_devicesChanged();
}

void PulseCapture::onStreamState(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    // Marks the stream ready for onReadable, and a failed or terminated stream reports the loss.
    // The wait in startCapture is woken in every case.
    if (state == PA_STREAM_READY)
        self->m_streamReady = true;
    else if (!PA_STREAM_IS_GOOD(state))
        // The connection breaks first when the whole server goes.
        self->lose(!PA_CONTEXT_IS_GOOD(pa_context_get_state(pa_stream_get_context(stream))));
    self->m_connection.wake();
}

// Tells the sink only about a stream that had become ready, and only once, because the flag is
// cleared before the call.
void PulseCapture::lose(bool serverGone)
{
    if (m_streamReady && m_sink) {
        m_streamReady = false;
        m_sink->captureLost(serverGone);
    }
}

// The server moves a stream elsewhere when its source goes away; a recording of a chosen
// source ends then instead of going on with other sound. Other moves (the user's) are fine.
void PulseCapture::onMoved(pa_stream*, void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    // With the default source there is nothing to check, and a check already under way covers this
    // move too.
    if (self->m_source.isEmpty() || self->m_sourceCheck)
        return;
    const QByteArray key = self->m_source.toUtf8();
    self->m_sourceCheck =
        pa_context_get_source_info_by_name(pa_stream_get_context(self->m_stream), key.constData(),
                                           &PulseCapture::onSourceChecked, self);
}

// Called for the match and then with eol set; m_sourceFound carries the result from the first call
// to the last. A reply without info, such as an error, counts as not found.
void PulseCapture::onSourceChecked(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    if (info)
        self->m_sourceFound = true;
    if (!eol && info)
        return;
    const bool found = self->m_sourceFound;
    self->m_sourceFound = false;
    if (self->m_sourceCheck) {
        pa_operation_unref(self->m_sourceCheck);
        self->m_sourceCheck = nullptr;
    }
    if (!found)
        self->lose(false);
}

void PulseCapture::onReadable(pa_stream* stream, std::size_t, void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    // Drains every fragment available in this call; each peeked fragment is dropped whether or not
    // the sink took it.
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        // A size of 0 means nothing is buffered after all, so there is nothing to drop.
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        // Sound that arrives before the stream is ready, or after a loss, is discarded.
        if (self->m_sink && self->m_streamReady)
            self->m_sink->captured(static_cast<const char*>(data), bytes);
        pa_stream_drop(stream);
    }
}

} // namespace korvo
