#pragma once

#include "platform/capturebackend.h"

#include <QByteArray>
#include <QMutex>

namespace korvo::test {

// A sound server in memory: sources the test describes, and a capture stream the test feeds
// (from any thread, as the server's own thread would).
class FakeCaptureBackend : public CaptureBackend
{
public:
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

    // Hands captured bytes to the recorder while a capture runs; false when none runs.
    bool feed(const QByteArray& bytes);
    // The source goes away during the capture, or the whole server (serverGone).
    void loseSource(bool serverGone = false);
    // Tells the watcher that the sources changed (after the test changed list or gone).
    void announceChange();

    QList<CaptureSource> list;
    bool gone = false;           // no server: nothing is listed or recorded
    bool stuck = false;          // the server is there but answers nothing
    bool portsRefused = false;   // the server answers every port change with an error
    QString capturedSource = {}; // what the last capture was started on
    int capturedRate = 0;
    int capturedChannels = 0;

private:
    QMutex m_mutex;
    CaptureSink* m_sink = nullptr;
    std::function<void()> m_changed;
};

} // namespace korvo::test
