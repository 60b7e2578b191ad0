#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

namespace korvo {

// One input of a capture source (microphone, line in ...).
struct CapturePort
{
    QString name;
    QString description;
};

// A capture source of the sound server as it is at the moment of asking.
struct CaptureSource
{
    QString name; // the server's key
    QString description;
    bool monitor = false; // records what an output plays
    QList<CapturePort> ports;
    QString activePort; // a port's name; empty when there is none
    int channels = 0;
    quint32 volume = 0; // first channel, 65536 is 100 %
};

// Receives captured sound on the backend's own thread.
class CaptureSink
{
public:
    virtual ~CaptureSink();
    // 16-bit PCM in the capture format; bytes is null for a stretch of silence (a gap).
    virtual void captured(const char* bytes, std::size_t count) = 0;
    // The source went away, or the whole server did (serverGone); nothing more will come.
    virtual void captureLost(bool serverGone) = 0;
};

// The sound server's capture side: sources, their ports and volume, and one capture stream.
// No call waits for the server longer than a short time limit; a call that gave up reports
// failure (empty, false, nullopt) and stalled() tells it from an absent server.
class CaptureBackend
{
public:
    virtual ~CaptureBackend();

    // Every capture source, monitors of the outputs included; empty when no server answers.
    virtual QList<CaptureSource> sources() = 0;
    virtual std::optional<CaptureSource> source(const QString& name) = 0;
    virtual bool setActivePort(const QString& source, const QString& port) = 0;
    // Sets every channel of the source.
    virtual bool setVolume(const QString& source, quint32 volume) = 0;

    // Starts capturing 16-bit PCM from source (empty: the server's default) into sink. False
    // when it could not be started.
    virtual bool startCapture(const QString& source, int sampleRate, int channels,
                              CaptureSink* sink) = 0;
    // Ends the capture at once, whatever the server does; once it returns, the sink is called
    // no more.
    virtual void stopCapture() = 0;
    // The server is there but did not answer the last request in time (it is stuck).
    virtual bool stalled() const = 0;
    // The server is connected now (it may still be stuck).
    virtual bool reachable() = 0;
    // changed is called, on any thread, whenever a source comes or goes and whenever the server
    // goes away or comes (back); the backend keeps looking for a server that went away. An
    // empty function ends the watch; once that returns, changed is called no more.
    virtual void watchDevices(std::function<void()> changed) = 0;
};

} // namespace korvo
