#pragma once

#include <QString>

#include <chrono>
#include <functional>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace korvo {

// One connection to the PulseAudio server (also PipeWire's): libpulse's threaded main loop and
// a context on it, connected under a time limit and torn down at the end. Every wait on the
// server has a time limit, so a server that stops answering holds no caller for longer than
// that; after such a wait, further waits give up at once for a few seconds, and after a failed
// connection no new one is tried for a few seconds, so that a stuck or missing server costs one
// wait rather than one per call. Callers lock the main loop with PulseMainloopLock.
class PulseConnection
{
public:
    // server: an address such as "unix:/run/user/1000/pulse/native"; empty for the usual one
    // (PULSE_SERVER, then the desktop's).
    explicit PulseConnection(const QString& server = {});
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // The main loop, its thread started on first use; null when it cannot run.
    pa_threaded_mainloop* mainloop();

    // With the main loop locked: the ready context, connecting first when there is none (or
    // the old one broke). Null when the server cannot be reached; problem() says why.
    pa_context* context();
    QString problem() const;
    // The server was reached but did not answer in time, the last time it was asked.
    bool stalled() const;

    // With the main loop locked: waits until settled() holds. False when it did not before the
    // time limit (or the context broke); wake() or a change of the context's state ends a wait
    // so that settled() is asked again.
    bool waitUntil(const std::function<bool()>& settled);
    // With the main loop locked: waits for the operation and releases it; true when it
    // completed. One that does not complete in time is cancelled.
    bool finish(pa_operation* operation);
    // Wakes the waiting caller; called on the main loop's thread by stream callbacks.
    void wake();

private:
    static void onContextState(pa_context* context, void* userdata);
    static void onOperationState(pa_operation* operation, void* userdata);
    bool connectNow();
    void dropContext();

    QString m_server;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    QString m_problem;
    bool m_stalled = false;
    std::chrono::steady_clock::time_point m_retryAfter;
    std::chrono::steady_clock::time_point m_waitsGiveUpUntil;
};

} // namespace korvo
