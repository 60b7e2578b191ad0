#include "platform/pulsecapture.h"

#include "platform/pulsemainloop.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>

#include <algorithm>

namespace korvo {

namespace {

constexpr pa_usec_t kAnswerTimeout = 3 * PA_USEC_PER_SEC;
// Sound is handed over in pieces of about this length.
constexpr pa_usec_t kFragment = 20 * PA_USEC_PER_MSEC;

struct Timeout
{
    pa_threaded_mainloop* mainloop;
    bool expired = false;
};

void onTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* timeout = static_cast<Timeout*>(userdata);
    timeout->expired = true;
    pa_threaded_mainloop_signal(timeout->mainloop, 0);
}

void onContextState(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

struct SourceQuery
{
    pa_threaded_mainloop* mainloop;
    QList<CaptureSource> sources;
};

void onSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<SourceQuery*>(userdata);
    if (eol || !info) {
        pa_threaded_mainloop_signal(query->mainloop, 0);
        return;
    }
    CaptureSource source;
    source.name = QString::fromUtf8(info->name);
    source.description = QString::fromUtf8(info->description ? info->description : info->name);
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
    source.volume = info->volume.channels ? info->volume.values[0] : 0;
    query->sources.append(source);
}

struct Answer
{
    pa_threaded_mainloop* mainloop;
    bool success = false;
};

void onSuccess(pa_context*, int success, void* userdata)
{
    auto* answer = static_cast<Answer*>(userdata);
    answer->success = success != 0;
    pa_threaded_mainloop_signal(answer->mainloop, 0);
}

} // namespace

PulseCapture::PulseCapture(const QString& server) : m_server(server) {}

PulseCapture::~PulseCapture()
{
    if (!m_mainloop)
        return;
    {
        PulseMainloopLock lock(m_mainloop);
        dropStream();
        dropContext();
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

void PulseCapture::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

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

bool PulseCapture::connected()
{
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return true;
    dropStream();
    dropContext();

    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop),
                               name.isEmpty() ? "korvo" : name.constData());
    if (!m_context)
        return false;
    pa_context_set_state_callback(m_context, &onContextState, m_mainloop);
    const QByteArray server = m_server.toUtf8();
    if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        dropContext();
        return false;
    }
    waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state != PA_CONTEXT_READY) {
        dropContext();
        return false;
    }
    return true;
}

void PulseCapture::waitUntil(const std::function<bool()>& settled)
{
    Timeout timeout{m_mainloop};
    pa_time_event* timer =
        pa_context_rttime_new(m_context, pa_rtclock_now() + kAnswerTimeout, &onTimeout, &timeout);
    while (!settled() && !timeout.expired)
        pa_threaded_mainloop_wait(m_mainloop);
    if (timer)
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
}

bool PulseCapture::finish(pa_operation* operation)
{
    if (!operation)
        return false;
    // The context's state changes wake us too, so a server that goes away ends the wait.
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_mainloop);
    const bool done = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    if (!done)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

bool PulseCapture::mainloopRunning()
{
    if (m_mainloop)
        return true;
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop && pa_threaded_mainloop_start(m_mainloop) == 0)
        return true;
    if (m_mainloop)
        pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
    return false;
}

QList<CaptureSource> PulseCapture::querySources(const QString& name)
{
    if (!mainloopRunning())
        return {};
    PulseMainloopLock lock(m_mainloop);
    if (!connected())
        return {};
    SourceQuery query{m_mainloop, {}};
    const QByteArray key = name.toUtf8();
    pa_operation* operation =
        name.isEmpty()
            ? pa_context_get_source_info_list(m_context, &onSourceInfo, &query)
            : pa_context_get_source_info_by_name(m_context, key.constData(), &onSourceInfo, &query);
    if (!finish(operation))
        return {};
    return query.sources;
}

QList<CaptureSource> PulseCapture::sources()
{
    return querySources({});
}

std::optional<CaptureSource> PulseCapture::source(const QString& name)
{
    if (name.isEmpty())
        return std::nullopt;
    const QList<CaptureSource> found = querySources(name);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

bool PulseCapture::setActivePort(const QString& source, const QString& port)
{
    if (!mainloopRunning())
        return false;
    PulseMainloopLock lock(m_mainloop);
    if (!connected())
        return false;
    Answer answer{m_mainloop};
    const QByteArray sourceKey = source.toUtf8();
    const QByteArray portKey = port.toUtf8();
    return finish(pa_context_set_source_port_by_name(m_context, sourceKey.constData(),
                                                     portKey.constData(), &onSuccess, &answer)) &&
           answer.success;
}

bool PulseCapture::setVolume(const QString& source, quint32 volume)
{
    const std::optional<CaptureSource> current = this->source(source);
    if (!current || current->channels <= 0 || !mainloopRunning())
        return false;
    PulseMainloopLock lock(m_mainloop);
    if (!connected())
        return false;
    pa_cvolume channelVolume;
    pa_cvolume_set(&channelVolume, unsigned(current->channels),
                   std::min<pa_volume_t>(volume, PA_VOLUME_MAX));
    Answer answer{m_mainloop};
    const QByteArray key = source.toUtf8();
    return finish(pa_context_set_source_volume_by_name(m_context, key.constData(), &channelVolume,
                                                       &onSuccess, &answer)) &&
           answer.success;
}

bool PulseCapture::startCapture(const QString& source, int sampleRate, int channels,
                                CaptureSink* sink)
{
    if (!mainloopRunning())
        return false;
    PulseMainloopLock lock(m_mainloop);
    dropStream();
    if (!connected())
        return false;

    pa_sample_spec format;
    format.format = PA_SAMPLE_S16LE;
    format.rate = uint32_t(sampleRate);
    format.channels = uint8_t(channels);
    if (!pa_sample_spec_valid(&format))
        return false;
    m_stream = pa_stream_new(m_context, "Recording", &format, nullptr);
    if (!m_stream)
        return false;
    m_sink = sink;
    pa_stream_set_state_callback(m_stream, &PulseCapture::onStreamState, this);
    pa_stream_set_read_callback(m_stream, &PulseCapture::onReadable, this);
    pa_stream_set_moved_callback(m_stream, &PulseCapture::onMoved, this);
    m_source = source;

    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragment, &format));
    const QByteArray key = source.toUtf8();
    if (pa_stream_connect_record(m_stream, key.isEmpty() ? nullptr : key.constData(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
        dropStream();
        return false;
    }
    waitUntil([this] {
        const pa_stream_state_t state = pa_stream_get_state(m_stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    const pa_stream_state_t state = pa_stream_get_state(m_stream);
    if (state != PA_STREAM_READY) {
        dropStream();
        return false;
    }
    return true;
}

void PulseCapture::stopCapture()
{
    if (!m_mainloop)
        return;
    PulseMainloopLock lock(m_mainloop);
    dropStream();
}

void PulseCapture::onStreamState(pa_stream* stream, void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_READY)
        self->m_streamReady = true;
    else if (!PA_STREAM_IS_GOOD(state))
        self->lose();
    pa_threaded_mainloop_signal(self->m_mainloop, 0);
}

void PulseCapture::lose()
{
    if (m_streamReady && m_sink) {
        m_streamReady = false;
        m_sink->captureLost();
    }
}

// The server moves a stream elsewhere when its source goes away; a recording of a chosen
// source ends then instead of going on with other sound. Other moves (the user's) are fine.
void PulseCapture::onMoved(pa_stream*, void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    if (self->m_source.isEmpty() || self->m_sourceCheck)
        return;
    const QByteArray key = self->m_source.toUtf8();
    self->m_sourceCheck = pa_context_get_source_info_by_name(self->m_context, key.constData(),
                                                             &PulseCapture::onSourceChecked, self);
}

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
        self->lose();
}

void PulseCapture::onReadable(pa_stream* stream, std::size_t, void* userdata)
{
    auto* self = static_cast<PulseCapture*>(userdata);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        std::size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            return;
        if (self->m_sink && self->m_streamReady)
            self->m_sink->captured(static_cast<const char*>(data), bytes);
        pa_stream_drop(stream);
    }
}

} // namespace korvo
