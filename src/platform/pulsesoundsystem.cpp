/*
 * Makes speech outputs on one shared PulseConnection and warns once each time the server is
 * missing. createOutput() tries the connection under the main loop lock, reports a problem through
 * tellUnavailable() after the lock is released, and returns a PulseSoundOutput either way; only a
 * main loop that cannot run gives a SilentSoundOutput.
 */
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

// m_toldAt starts at -1, so the first problem is told; later ones only after the server was ready
// again. Example: ready twice, then lost: told at 2, then not again until a third ready.
void PulseSoundSystem::tellUnavailable(const QString& problem, int reached)
{
    // Once for each time the server goes missing.
    if (m_toldAt == reached)
        return;
    m_toldAt = reached;
    qWarning().noquote() << QStringLiteral("No sound server is reachable (%1); speech goes on "
                                           "without sound until one is there.")
                                .arg(problem);
    if (m_notice)
        m_notice(problem);
}

void PulseSoundSystem::setUnavailableNotice(std::function<void(const QString&)> notice)
{
    m_notice = std::move(notice);
}

std::unique_ptr<SoundOutput> PulseSoundSystem::createOutput(int sampleRate, int volume, bool paused)
{
    pa_threaded_mainloop* mainloop = m_connection.mainloop();
    if (!mainloop) {
        // Passed as 0, so it is told on the first call and not again.
        tellUnavailable(QStringLiteral("cannot start the sound thread"), 0);
        return std::make_unique<SilentSoundOutput>(sampleRate, paused);
    }
    QString problem;
    int reached = 0;
    {
        PulseMainloopLock lock(mainloop);
        reached = m_connection.timesReady();
        // context() may wait up to the connection's time limit; the reason is read while still
        // locked.
        if (!m_connection.context()) {
            problem = m_connection.problem();
            if (problem.isEmpty())
                problem = QStringLiteral("the server cannot be reached");
        }
    }
    if (!problem.isEmpty())
        tellUnavailable(problem, reached);
    // Without a server it plays silently and finds the server once it is back.
    return std::make_unique<PulseSoundOutput>(m_connection, sampleRate, volume, paused);
}

} // namespace korvo
