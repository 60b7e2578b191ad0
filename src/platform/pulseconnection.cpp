/*
 * Owns one PulseAudio threaded main loop and one context, both created when first needed. Callers
 * hold the main loop lock. They use context() to connect and wait, or readyContext() to take only
 * a connection that is already ready. waitUntil() sleeps on the loop's condition and is woken by
 * state callbacks. It waits at most three seconds, and after a timeout it skips waiting for the
 * next five. While watchers are registered, a failed or lost context is retried every half second
 * without blocking, with each attempt held to the same three-second limit. Watchers hear of each
 * change between ready and lost.
 */
#include "platform/pulseconnection.h"

#include "platform/pulsemainloop.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>

namespace korvo {

namespace {

// A server answers within milliseconds; one that takes longer than this is stuck (stopped,
// swapped out, deadlocked) and the caller goes on without it.
constexpr std::chrono::milliseconds kAnswerLimit{3000};
// How long a stuck server is left alone before it is asked again.
constexpr auto kGiveUpInterval = std::chrono::seconds(5);
// How often a watched connection without a server tries again: a restarted server is heard
// about this soon. A missing server refuses at once, so trying costs next to nothing.
constexpr auto kRetryInterval = std::chrono::milliseconds(500);

// Shared between waitUntil's stack frame and onTimeout; the timer is freed before that frame
// returns.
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

// For example, 3000 ms becomes 3000000 µs.
pa_usec_t microseconds(std::chrono::milliseconds delay)
{
    return pa_usec_t(delay.count()) * PA_USEC_PER_MSEC;
}

} // namespace

PulseConnection::PulseConnection(const QString& server) : m_server(server) {}

PulseConnection::~PulseConnection()
{
    // When no main loop was ever made, no context or timer exists either.
    if (!m_mainloop)
        return;
    {
        PulseMainloopLock lock(m_mainloop);
        // Watchers are cleared first so that none of them runs during teardown.
        m_watchers.clear();
        freeTimer(m_retry);
        freeTimer(m_attemptLimit);
        dropContext();
    }
    // The loop thread is stopped only after the lock is released, as pa_threaded_mainloop_stop
    // requires.
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

pa_threaded_mainloop* PulseConnection::mainloop()
{
    if (m_mainloop)
        return m_mainloop;
    // Made on first need; a loop that cannot start is freed, and the next call tries again.
    m_mainloop = pa_threaded_mainloop_new();
    if (m_mainloop && pa_threaded_mainloop_start(m_mainloop) == 0)
        return m_mainloop;
    if (m_mainloop)
        pa_threaded_mainloop_free(m_mainloop);
    m_mainloop = nullptr;
    return nullptr;
}

pa_context* PulseConnection::context()
{
    if (!m_mainloop)
        return nullptr;
    // Taken before the wait, so a timeout holds off new attempts for five seconds from the
    // attempt's start.
    const auto now = std::chrono::steady_clock::now();
    // A context that is still connecting (the watch's attempt) is waited for, not replaced.
    if (!m_context || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        // During the hold-off after a stall no new attempt is made, and callers get null at once.
        if (now < m_retryAfter)
            return nullptr;
        if (!startConnecting()) {
            giveUp();
            return nullptr;
        }
    }
    const bool settled = waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (settled && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return m_context;
    // Only a timeout sets the hold-off; after a refused connection the next call may try again at
    // once.
    if (!settled) {
        m_problem = QStringLiteral("the server did not answer");
        m_retryAfter = now + kGiveUpInterval;
    }
    giveUp();
    return nullptr;
}

pa_context* PulseConnection::readyContext() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY ? m_context : nullptr;
}

// Returns true while the connection is under way or ready. It returns false when the context
// cannot be created or the connection is refused at once, with the reason left in m_problem.
bool PulseConnection::startConnecting()
{
    dropContext();
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop),
                               name.isEmpty() ? "korvo" : name.constData());
    if (!m_context) {
        m_problem = QStringLiteral("cannot create a connection");
        return false;
    }
    pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
    const QByteArray server = m_server.toUtf8();
    // Never start a server of our own: the desktop's is the one to use. A missing one fails
    // here at once.
    if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_problem = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    return PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context));
}

// Abandons the current attempt. With watchers present, a retry is armed before the context is
// dropped, because the timer is created through the context's clock.
void PulseConnection::giveUp()
{
    freeTimer(m_attemptLimit);
    if (!m_watchers.empty())
        armTimer(m_retry, kRetryInterval, &PulseConnection::onRetry);
    dropContext();
}

// Arms the timer only when it is free and a context exists to lend its clock. An armed timer is
// kept as it is, so repeated calls never stack two.
void PulseConnection::armTimer(pa_time_event*& timer, std::chrono::milliseconds delay,
                               void (*callback)(pa_mainloop_api*, pa_time_event*, const timeval*,
                                                void*))
{
    // The event belongs to the main loop; the context only lends it its clock.
    if (timer || !m_context)
        return;
    timer =
        pa_context_rttime_new(m_context, pa_rtclock_now() + microseconds(delay), callback, this);
}

void PulseConnection::freeTimer(pa_time_event*& timer)
{
    if (!timer)
        return;
    pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    timer = nullptr;
}

// Frees its own event first so that giveUp can arm it again. Nothing is done once every watcher
// has left, or while a context is already connecting or ready.
void PulseConnection::onRetry(pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    self->freeTimer(self->m_retry);
    if (self->m_watchers.empty() ||
        (self->m_context && PA_CONTEXT_IS_GOOD(pa_context_get_state(self->m_context))))
        return;
    if (!self->startConnecting()) {
        self->giveUp();
        return;
    }
    // The attempt runs without a blocking wait; onAttemptLimit ends it if the server is not ready
    // within three seconds.
    self->armTimer(self->m_attemptLimit, kAnswerLimit, &PulseConnection::onAttemptLimit);
}

// Marks an attempt that is not ready after three seconds as stalled and gives it up. The
// half-second retry still runs, while callers of context() are held off for five seconds.
void PulseConnection::onAttemptLimit(pa_mainloop_api*, pa_time_event*, const timeval*,
                                     void* userdata)
{
    auto* self = static_cast<PulseConnection*>(userdata);
    self->freeTimer(self->m_attemptLimit);
    if (self->readyContext())
        return;
    // The server took the connection but says nothing: it is stuck.
    self->m_stalled = true;
    self->m_problem = QStringLiteral("the server did not answer");
    self->m_retryAfter = std::chrono::steady_clock::now() + kGiveUpInterval;
    self->giveUp();
}

// Registering starts a non-blocking attempt, unless a retry or attempt timer is already pending or
// no main loop exists yet. A context that has failed gets a retry timer instead.
int PulseConnection::watch(Watcher watcher)
{
    const int key = m_nextWatcher++;
    m_watchers.emplace(key, std::move(watcher));
    if (!m_mainloop || m_retry || m_attemptLimit)
        return key;
    if (!m_context) {
        if (startConnecting())
            armTimer(m_attemptLimit, kAnswerLimit, &PulseConnection::onAttemptLimit);
        else
            giveUp();
    } else if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        armTimer(m_retry, kRetryInterval, &PulseConnection::onRetry);
    }
    return key;
}

// Once the last watcher is gone, no further retries are scheduled; an attempt already running
// still finishes.
void PulseConnection::unwatch(int key)
{
    m_watchers.erase(key);
    if (m_watchers.empty())
        freeTimer(m_retry);
}

int PulseConnection::timesReady() const
{
    return m_timesReady;
}

void PulseConnection::tell(Change change)
{
    // A copy: a watcher may come or go meanwhile.
    const std::map<int, Watcher> watchers = m_watchers;
    for (const auto& [key, watcher] : watchers)
        watcher(change);
}

// Runs on the loop thread with the lock held. Ready clears the stall and both hold-offs. Ready and
// Lost are told only when m_ready changes, so a repeated state is told once.
void PulseConnection::contextStateChanged()
{
    // Any blocked waitUntil checks its condition again.
    wake();
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state == PA_CONTEXT_READY) {
        freeTimer(m_attemptLimit);
        m_problem.clear();
        m_stalled = false;
        m_waitsGiveUpUntil = {};
        m_retryAfter = {};
        if (!m_ready) {
            m_ready = true;
            ++m_timesReady;
            tell(Change::Ready);
        }
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
        freeTimer(m_attemptLimit);
        m_problem = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        if (m_ready) {
            m_ready = false;
            tell(Change::Lost);
        }
        if (!m_watchers.empty())
            armTimer(m_retry, kRetryInterval, &PulseConnection::onRetry);
    }
}

// The state callback is cleared before the disconnect, so the terminated state is neither told as
// a loss nor answered with a retry.
void PulseConnection::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
    m_ready = false;
}

QString PulseConnection::problem() const
{
    return m_problem;
}

bool PulseConnection::stalled() const
{
    return m_stalled;
}

// Needs the lock, which pa_threaded_mainloop_wait releases while sleeping. Returns true once the
// condition holds. A timeout marks the server stalled and makes later waits return false at once
// for five seconds; a failed context ends the wait without either.
bool PulseConnection::waitUntil(const std::function<bool()>& settled)
{
    if (settled())
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (!m_context || now < m_waitsGiveUpUntil)
        return false;
    Timeout timeout{m_mainloop};
    pa_time_event* timer = pa_context_rttime_new(
        m_context, pa_rtclock_now() + microseconds(kAnswerLimit), &onTimeout, &timeout);
    bool done = false;
    while (!(done = settled()) && !timeout.expired &&
           PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)))
        pa_threaded_mainloop_wait(m_mainloop);
    if (timer)
        pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    if (done) {
        m_stalled = false;
    } else if (timeout.expired) {
        m_stalled = true;
        m_waitsGiveUpUntil = now + kGiveUpInterval;
    }
    return done;
}

// Returns true only when the operation completed. An operation still running after the wait is
// cancelled, so its callback cannot write into the caller's local results later. The reference
// passed in is released in every case.
bool PulseConnection::finish(pa_operation* operation)
{
    if (!operation)
        return false;
    pa_operation_set_state_callback(operation, &PulseConnection::onOperationState, this);
    const bool done = waitUntil([operation] {
                          return pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
                      }) &&
                      pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_set_state_callback(operation, nullptr, nullptr);
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

void PulseConnection::wake()
{
    pa_threaded_mainloop_signal(m_mainloop, 0);
}

void PulseConnection::onContextState(pa_context*, void* userdata)
{
    static_cast<PulseConnection*>(userdata)->contextStateChanged();
}

void PulseConnection::onOperationState(pa_operation*, void* userdata)
{
    static_cast<PulseConnection*>(userdata)->wake();
}

} // namespace korvo
