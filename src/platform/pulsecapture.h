#pragma once

#include "platform/capturebackend.h"
#include "platform/pulseconnection.h"

#include <pulse/def.h>

struct pa_context;
struct pa_stream;
struct pa_operation;
struct pa_source_info;

namespace korvo {

// Capture through the PulseAudio server (also PipeWire's), on a connection of its own.
// Captured sound reaches the sink on the connection's main loop thread.
class PulseCapture : public CaptureBackend
{
public:
    // server: an address such as "unix:/run/user/1000/pulse/native"; empty for the usual one.
    explicit PulseCapture(const QString& server = {});
    ~PulseCapture() override;

    QList<CaptureSource> sources() override;
    std::optional<CaptureSource> source(const QString& name) override;
    bool setActivePort(const QString& source, const QString& port) override;
    bool setVolume(const QString& source, quint32 volume) override;
    bool startCapture(const QString& source, int sampleRate, int channels,
                      CaptureSink* sink) override;
    void stopCapture() override;
    bool stalled() const override;
    bool reachable() override;
    void watchDevices(std::function<void()> changed) override;

private:
    static void onStreamState(pa_stream* stream, void* userdata);
    static void onReadable(pa_stream* stream, std::size_t bytes, void* userdata);
    static void onMoved(pa_stream* stream, void* userdata);
    static void onSourceChecked(pa_context* context, const pa_source_info* info, int eol,
                                void* userdata);
    static void onServerEvent(pa_context* context, pa_subscription_event_type_t type,
                              uint32_t index, void* userdata);
    void lose(bool serverGone);
    // With the main loop locked: asks the ready server to tell of sources that come and go.
    void subscribe();
    // With the main loop locked.
    void dropStream();
    QList<CaptureSource> querySources(const QString& name);

    // Declared first so that it goes last: the stream lives on its main loop.
    PulseConnection m_connection;
    pa_stream* m_stream = nullptr;
    CaptureSink* m_sink = nullptr;
    bool m_streamReady = false;
    QString m_source;                      // the source asked for; empty: the default
    pa_operation* m_sourceCheck = nullptr; // is that source still there?
    bool m_sourceFound = false;
    std::function<void()> m_devicesChanged;
    int m_watch = -1;
};

} // namespace korvo
