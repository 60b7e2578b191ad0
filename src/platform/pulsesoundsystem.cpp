#include "platform/pulsesoundsystem.h"

#include "platform/pulsesoundoutput.h"
#include "platform/silentsoundoutput.h"

#include <pulse/pulseaudio.h>

#include <QCoreApplication>
#include <QtDebug>

#include <utility>

namespace korvo {

namespace {

// How long a server may take to accept us, and how long we leave an unreachable one alone
// before trying again.
constexpr pa_usec_t kConnectTimeout = 3 * PA_USEC_PER_SEC;
constexpr auto kRetryInterval = std::chrono::seconds(5);

struct ConnectWait
{
    pa_threaded_mainloop* mainloop;
    bool timedOut = false;
};

void onContextState(pa_context*, void* userdata)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(userdata), 0);
}

void onConnectTimeout(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata)
{
    auto* wait = static_cast<ConnectWait*>(userdata);
    wait->timedOut = true;
    pa_threaded_mainloop_signal(wait->mainloop, 0);
}

} // namespace

PulseSoundSystem::PulseSoundSystem(const QString& server) : m_server(server) {}

PulseSoundSystem::~PulseSoundSystem()
{
    if (!m_mainloop)
        return;
    pa_threaded_mainloop_lock(m_mainloop);
    dropContext();
    pa_threaded_mainloop_unlock(m_mainloop);
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

PulseSoundSystem& PulseSoundSystem::instance()
{
    static PulseSoundSystem system;
    return system;
}

void PulseSoundSystem::dropContext()
{
    if (!m_context)
        return;
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

bool PulseSoundSystem::connectToServer()
{
    if (!m_mainloop) {
        m_mainloop = pa_threaded_mainloop_new();
        if (!m_mainloop || pa_threaded_mainloop_start(m_mainloop) < 0) {
            if (m_mainloop)
                pa_threaded_mainloop_free(m_mainloop);
            m_mainloop = nullptr;
            return false;
        }
    }

    pa_threaded_mainloop_lock(m_mainloop);
    if (m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY) {
        pa_threaded_mainloop_unlock(m_mainloop);
        return true;
    }
    if (std::chrono::steady_clock::now() < m_retryAfter) {
        pa_threaded_mainloop_unlock(m_mainloop);
        return false;
    }
    dropContext();

    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop),
                               name.isEmpty() ? "korvo" : name.constData());
    QString problem;
    if (!m_context) {
        problem = QStringLiteral("cannot create a connection");
    } else {
        pa_context_set_state_callback(m_context, &onContextState, m_mainloop);
        const QByteArray server = m_server.toUtf8();
        // Never start a server of our own: the desktop's is the one to use.
        if (pa_context_connect(m_context, server.isEmpty() ? nullptr : server.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            problem = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
        } else {
            ConnectWait wait{m_mainloop};
            pa_time_event* timer = pa_context_rttime_new(
                m_context, pa_rtclock_now() + kConnectTimeout, &onConnectTimeout, &wait);
            for (;;) {
                const pa_context_state_t state = pa_context_get_state(m_context);
                if (state == PA_CONTEXT_READY)
                    break;
                if (!PA_CONTEXT_IS_GOOD(state)) {
                    problem = QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
                    break;
                }
                if (wait.timedOut) {
                    problem = QStringLiteral("the server did not answer");
                    break;
                }
                pa_threaded_mainloop_wait(m_mainloop);
            }
            if (timer)
                pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
        }
    }
    if (!problem.isEmpty()) {
        dropContext();
        m_retryAfter = std::chrono::steady_clock::now() + kRetryInterval;
    }
    pa_threaded_mainloop_unlock(m_mainloop);

    if (!problem.isEmpty() && !m_warned) {
        m_warned = true;
        m_problem = problem;
        qWarning().noquote() << QStringLiteral("No sound server is reachable (%1); speech "
                                               "goes on without sound.")
                                    .arg(problem);
    }
    return problem.isEmpty();
}

void PulseSoundSystem::setUnavailableNotice(std::function<void(const QString&)> notice)
{
    m_notice = std::move(notice);
}

std::unique_ptr<SoundOutput> PulseSoundSystem::createOutput(int sampleRate, int volume, bool paused)
{
    if (!connectToServer()) {
        if (m_notice && !m_problem.isEmpty()) {
            const auto notice = std::exchange(m_notice, nullptr);
            notice(m_problem);
        }
        return std::make_unique<SilentSoundOutput>(sampleRate, paused);
    }
    return std::make_unique<PulseSoundOutput>(m_mainloop, m_context, sampleRate, volume, paused);
}

} // namespace korvo
