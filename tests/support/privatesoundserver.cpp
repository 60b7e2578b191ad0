/*
 * Runs a sound server for one test through an external script that starts and stops it in a
 * temporary folder, reads its process id from that folder, and lets the test freeze, kill or
 * restart it there. pactl and parec are pointed at it through PULSE_SERVER. SinkListener reads raw
 * 16-bit mono samples from a sink's monitor and notes whether any sample was louder than the
 * silence level, which waitForSound waits for.
 */
#include "support/privatesoundserver.h"

#include "support/workerprocesses.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

namespace korvo::test {

namespace {

// Bounds the wait for the killed process to end.
constexpr int kKillLimitMs = 10000;
// Bounds each pactl run; a slower one fails the test.
constexpr int kPactlLimitMs = 20000;
// Louder than this is sound; a monitor with nothing playing gives zeros.
constexpr int kSilenceLevel = 500;

QProcessEnvironment environmentFor(const QString& address)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points pactl and parec at this server alone, whatever PULSE_SERVER the test run already has.
    environment.insert(QStringLiteral("PULSE_SERVER"), address);
    return environment;
}

} // namespace

PrivateSoundServer::PrivateSoundServer()
{
    start();
}

PrivateSoundServer::~PrivateSoundServer()
{
    // A frozen server could not handle the stop, so it is let go on first.
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGCONT);
    QProcess::execute(QStringLiteral(KORVO_SOUND_SERVER_SCRIPT),
                      {QStringLiteral("stop"), m_folder.path()});
}

bool PrivateSoundServer::running() const
{
    return m_pid > 0;
}

QString PrivateSoundServer::address() const
{
    return QStringLiteral("unix:") + m_folder.filePath(QStringLiteral("native"));
}

bool PrivateSoundServer::start()
{
    // Cleared first, so a failed start leaves running() false.
    m_pid = 0;
    if (QProcess::execute(QStringLiteral(KORVO_SOUND_SERVER_SCRIPT),
                          {QStringLiteral("start"), m_folder.path()}) != 0)
        return false;
    QFile pidFile(m_folder.filePath(QStringLiteral("runtime/pid")));
    if (pidFile.open(QIODevice::ReadOnly))
        m_pid = pidFile.readAll().trimmed().toLongLong();
    return m_pid > 0;
}

bool PrivateSoundServer::kill()
{
    if (m_pid <= 0)
        return true;
    ::kill(pid_t(m_pid), SIGKILL);
    const bool gone = processEnds(m_pid, kKillLimitMs);
    // As a crash leaves it: the socket stays, the process id file goes with the process.
    QFile::remove(m_folder.filePath(QStringLiteral("runtime/pid")));
    m_pid = 0;
    return gone;
}

void PrivateSoundServer::freeze()
{
    if (m_pid > 0)
        ::kill(pid_t(m_pid), SIGSTOP);
}

QString PrivateSoundServer::pactl(const QStringList& arguments) const
{
    QProcess process;
    process.setProcessEnvironment(environmentFor(address()));
    process.start(QStringLiteral("pactl"), arguments);
    // EXPECT failures don't end the test, so the output is still returned after a timeout or a
    // failing exit.
    EXPECT_TRUE(process.waitForFinished(kPactlLimitMs)) << arguments.join(u' ').toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString PrivateSoundServer::loadModule(const QString& module, const QStringList& arguments) const
{
    return pactl(QStringList{QStringLiteral("load-module"), module} + arguments);
}

SinkListener::SinkListener(const PrivateSoundServer& server, const QString& sink)
{
    m_parec.setProcessEnvironment(environmentFor(server.address()));
    m_parec.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // This connection is made before any from waitForSound, so read() runs first on each chunk and
    // m_heard is current when waitForSound's lambda checks it.
    QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, this, [this] { read(); });
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=%1.monitor").arg(sink), QStringLiteral("--raw"),
                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=22050"),
                   QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20")});
    m_parec.waitForStarted();
}

SinkListener::~SinkListener()
{
    m_parec.kill();
    m_parec.waitForFinished();
}

bool SinkListener::listening() const
{
    return m_parec.state() == QProcess::Running;
}

void SinkListener::clear()
{
    read();
    m_heard = false;
}

bool SinkListener::heard() const
{
    return m_heard;
}

void SinkListener::read()
{
    m_pending += m_parec.readAllStandardOutput();
    // Keeps bytes in whole samples: with 5 bytes pending, 4 are checked as 2 samples and 1 waits
    // for the next read.
    const qsizetype whole = m_pending.size() / 2 * 2;
    const auto* samples = reinterpret_cast<const qint16*>(m_pending.constData());
    // Stops looking once heard, but the whole samples read are dropped either way.
    for (qsizetype i = 0; i < whole / 2 && !m_heard; ++i)
        m_heard = std::abs(int(samples[i])) > kSilenceLevel;
    m_pending.remove(0, whole);
}

bool SinkListener::waitForSound(int limitMs)
{
    read();
    // Sound already buffered, or heard since clear(), ends the wait at once.
    if (m_heard)
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&m_parec, &QProcess::readyReadStandardOutput, &loop, [&] {
        if (m_heard)
            loop.quit();
    });
    // The loop also ends if parec exits, so a dead listener doesn't hold up the test for the whole
    // limit.
    QObject::connect(&m_parec, &QProcess::finished, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
    // Takes in anything that came after the loop ended, so late output still counts.
    read();
    return m_heard;
}

} // namespace korvo::test
