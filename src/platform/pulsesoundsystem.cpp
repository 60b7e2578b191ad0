#include "platform/pulsesoundsystem.h"

#include "platform/pulsemainloop.h"
#include "platform/pulsesoundoutput.h"
#include "platform/silentsoundoutput.h"

#include <QtDebug>

#include <utility>

namespace korvo {

PulseSoundSystem::PulseSoundSystem(const QString& server) : m_connection(server) {}

PulseSoundSystem::~PulseSoundSystem() = default;

PulseSoundSystem& PulseSoundSystem::instance()
{
    static PulseSoundSystem system;
    return system;
}

bool PulseSoundSystem::connectToServer()
{
    QString problem;
    if (pa_threaded_mainloop* mainloop = m_connection.mainloop()) {
        PulseMainloopLock lock(mainloop);
        if (!m_connection.context())
            problem = m_connection.problem();
    } else {
        problem = QStringLiteral("cannot start the sound thread");
    }
    // A server that was not retried yet gives no new reason: the first one stands.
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
    return std::make_unique<PulseSoundOutput>(m_connection, sampleRate, volume, paused);
}

} // namespace korvo
