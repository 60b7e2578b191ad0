#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace korvo::test {

// A sound server of one test's own (null sink korvo_test_sink, 440 Hz source korvo_test_sine),
// which the test may freeze, kill and start again at the same address, as a desktop's server
// restarts after an update or a crash. Never the user's server nor the one the tests share.
class PrivateSoundServer
{
public:
    // Starts it; running() tells whether that worked (pulseaudio may be missing).
    PrivateSoundServer();
    ~PrivateSoundServer();

    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    bool running() const;
    // For PULSE_SERVER or a connection's server argument.
    QString address() const;
    // Starts it again at the same address; true once it is ready.
    bool start();
    // Ends it at once, as a crash would; true once the process is gone.
    bool kill();
    // Stops it answering (SIGSTOP) without closing anything; the destructor lets it go on.
    void freeze();

    // pactl against this server: its standard output, trimmed; a failure fails the test.
    QString pactl(const QStringList& arguments) const;
    // Loads a module and returns its index.
    QString loadModule(const QString& module, const QStringList& arguments) const;

private:
    QTemporaryDir m_folder;
    qint64 m_pid = 0;
};

// Listens to what a sink of a private server plays, through its monitor (parec), so that a
// test hears whether sound reached the server.
class SinkListener : public QObject
{
public:
    SinkListener(const PrivateSoundServer& server, const QString& sink);
    ~SinkListener() override;

    bool listening() const;
    // Forgets what was heard so far.
    void clear();
    // Runs the event loop until something louder than silence is heard (since clear()), or
    // limitMs pass.
    bool waitForSound(int limitMs);
    // Whether anything louder than silence was heard since clear().
    bool heard() const;

private:
    void read();

    QProcess m_parec;
    QByteArray m_pending;
    bool m_heard = false;
};

} // namespace korvo::test
