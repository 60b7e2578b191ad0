#include "platform/pulseconnection.h"

#include "platform/pulsemainloop.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>

namespace korvo {

namespace {

// A server answers within milliseconds; one that takes longer than this is stuck (stopped,
// swapped out, deadlocked) and the caller goes on without it.
constexpr pa_usec_t kAnswerTimeout = 3 * PA_USEC_PER_SEC;
// How long a stuck or missing server is left alone before it is asked again.
constexpr auto kGiveUpInterval = std::chrono::seconds(5);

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

} // namespace

PulseConnection::PulseConnection(const QString& server) : m_server(server) {}

PulseConnection::~PulseConnection()
{
    if (!m_mainloop)
        return;
    {
        PulseMainloopLock lock(m_mainloop);
        dropContext();
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

pa_threaded_mainloop* PulseConnection::mainloop()
{
    if (m_mainloop)
        return m_mainloop;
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
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return m_context;
    const auto now = std::chrono::steady_clock::now();
    if (now < m_retryAfter)
        return nullptr;
    if (connectNow()) {
        m_problem.clear();
        return m_context;
    }
    dropContext();
    m_retryAfter = now + kGiveUpInterval;
    return nullptr;
}

bool PulseConnection::connectNow()
{
    dropContext();
    m_stalled = false;
    m_waitsGiveUpUntil = {};
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop),
                               name.isEmpty() ? "korvo" : name.constData());
    if (!m_context) {
        m_problem = QStringLiteral("cannot create a connection");
        return false;
    }
    pa_context_set_state_callback(m_context, &PulseConnection::onContextState, this);
    const QByteArray server = m_server.toUtf8();
    // Never start a server of our own: the desktop's is the one to use.
    if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        m_problem = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    const bool settled = waitUntil([this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (settled && pa_context_get_state(m_context) == PA_CONTEXT_READY)
        return true;
    m_problem = settled ? QString::fromUtf8(pa_strerror(pa_context_errno(m_context)))
                        : QStringLiteral("the server did not answer");
    return false;
}

void PulseConnection::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

QString PulseConnection::problem() const
{
    return m_problem;
}

bool PulseConnection::stalled() const
{
    return m_stalled;
}

bool PulseConnection::waitUntil(const std::function<bool()>& settled)
{
    if (settled())
        return true;
    const auto now = std::chrono::steady_clock::now();
    if (!m_context || now < m_waitsGiveUpUntil)
        return false;
    Timeout timeout{m_mainloop};
    pa_time_event* timer =
        pa_context_rttime_new(m_context, pa_rtclock_now() + kAnswerTimeout, &onTimeout, &timeout);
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
    static_cast<PulseConnection*>(userdata)->wake();
}

void PulseConnection::onOperationState(pa_operation*, void* userdata)
{
    static_cast<PulseConnection*>(userdata)->wake();
}

} // namespace korvo
