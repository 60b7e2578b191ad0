/*
 * Stands in for an audio capture server in tests. It holds a list of sources whose ports and
 * volumes can be set, and a capture that records its parameters and sink. Calls push bytes, lose
 * the source or announce device changes. Setting stuck or gone makes every query fail, as with a
 * stalled or unreachable server. The mutex guards the sink and the change callback, which feed,
 * loseSource and announceChange use.
 */
#include "support/fakecapturebackend.h"

#include <QMutexLocker>

namespace korvo::test {

QList<CaptureSource> FakeCaptureBackend::sources()
{
    // Either flag hides every source.
    return stuck || gone ? QList<CaptureSource>() : list;
}

std::optional<CaptureSource> FakeCaptureBackend::source(const QString& name)
{
    if (stuck || gone)
        return std::nullopt;
    for (const CaptureSource& source : list) {
        if (source.name == name)
            return source;
    }
    return std::nullopt;
}

bool FakeCaptureBackend::setActivePort(const QString& source, const QString& port)
{
    if (stuck || gone)
        return false;
    for (CaptureSource& entry : list) {
        if (entry.name != source)
            continue;
        for (const CapturePort& known : entry.ports) {
            // With portsRefused set, even a known port is refused and false is returned.
            if (known.name == port && !portsRefused) {
                entry.activePort = port;
                return true;
            }
        }
    }
    return false;
}

bool FakeCaptureBackend::setVolume(const QString& source, quint32 volume)
{
    if (stuck || gone)
        return false;
    for (CaptureSource& entry : list) {
        if (entry.name == source) {
            entry.volume = volume;
            return true;
        }
    }
    return false;
}

bool FakeCaptureBackend::startCapture(const QString& source, int sampleRate, int channels,
                                      CaptureSink* sink)
{
    // A source that is not there is refused, as the server refuses it.
    if (stuck || gone || (!source.isEmpty() && !this->source(source)))
        return false;
    QMutexLocker lock(&m_mutex);
    capturedSource = source;
    capturedRate = sampleRate;
    capturedChannels = channels;
    m_sink = sink;
    return true;
}

void FakeCaptureBackend::stopCapture()
{
    QMutexLocker lock(&m_mutex);
    m_sink = nullptr;
}

bool FakeCaptureBackend::stalled() const
{
    return stuck;
}

bool FakeCaptureBackend::reachable()
{
    return !gone;
}

void FakeCaptureBackend::watchDevices(std::function<void()> changed)
{
    QMutexLocker lock(&m_mutex);
    m_changed = std::move(changed);
}

void FakeCaptureBackend::announceChange()
{
    QMutexLocker lock(&m_mutex);
    // The callback runs with the mutex held, so it must not call this backend's locking methods.
    // Doing so would deadlock on the non-recursive QMutex.
    if (m_changed)
        m_changed();
}

bool FakeCaptureBackend::feed(const QByteArray& bytes)
{
    QMutexLocker lock(&m_mutex);
    // Without a running capture, the bytes are dropped and false is returned.
    if (!m_sink)
        return false;
    m_sink->captured(bytes.constData(), std::size_t(bytes.size()));
    return true;
}

void FakeCaptureBackend::loseSource(bool serverGone)
{
    QMutexLocker lock(&m_mutex);
    if (m_sink)
        m_sink->captureLost(serverGone);
    // The sink is told once and then dropped, so later feeds return false until capture starts
    // again.
    m_sink = nullptr;
}

} // namespace korvo::test
