#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

namespace korvo {

// One connection to the PulseAudio server (also PipeWire's): libpulse's threaded main loop and
// a context on it, connected under a time limit, connected again when the server goes away and
// comes back (a restart after an update or a crash), and torn down at the end. Every wait on
// the server has a time limit, so a server that stops answering holds no caller for longer
// than that; after such a wait, further waits give up at once for a few seconds. A server
// that is simply not there costs no wait: asking again is cheap. Callers lock the main loop
// with PulseMainloopLock.
class PulseConnection
{
public:
    enum class Change { Ready, Lost };
    // Told on the main loop's thread, with the loop locked; must not wait.
    using Watcher = std::function<void(Change)>;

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
    // With the main loop locked: the context if it is ready now; never connects or waits (for
    // the main loop's own thread).
    pa_context* readyContext() const;
    QString problem() const;
    // The server was reached but did not answer in time, the last time it was asked.
    bool stalled() const;

    // With the main loop locked. While anyone watches and the server cannot be reached, the
    // connection tries again every little while on its own thread, without waiting for it;
    // watchers hear whenever it becomes ready and whenever a ready one is lost. Returns the
    // watcher's key for unwatch().
    int watch(Watcher watcher);
    void unwatch(int key);
    // With the main loop locked: how many times the connection has become ready.
    int timesReady() const;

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
    static void onRetry(pa_mainloop_api* api, pa_time_event* event, const timeval* time,
                        void* userdata);
    static void onAttemptLimit(pa_mainloop_api* api, pa_time_event* event, const timeval* time,
                               void* userdata);
    // A new context, connecting; false when it failed at once.
    bool startConnecting();
    void contextStateChanged();
    // The attempt under way failed: the context goes, and, while anyone watches, another
    // attempt follows a little later.
    void giveUp();
    void armTimer(pa_time_event*& timer, std::chrono::milliseconds delay,
                  void (*callback)(pa_mainloop_api*, pa_time_event*, const timeval*, void*));
    void freeTimer(pa_time_event*& timer);
    void dropContext();
    void tell(Change change);

    QString m_server;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    QString m_problem;
    std::atomic<bool> m_stalled{false}; // also read without the lock
    bool m_ready = false;               // as the watchers were last told
    int m_timesReady = 0;
    std::chrono::steady_clock::time_point m_retryAfter;
    std::chrono::steady_clock::time_point m_waitsGiveUpUntil;
    std::map<int, Watcher> m_watchers;
    int m_nextWatcher = 0;
    pa_time_event* m_retry = nullptr;
    pa_time_event* m_attemptLimit = nullptr;
};

} // namespace korvo
