/*
 * Runs systemctl poweroff and logger as child processes, without a shell, each waited for up to a
 * fixed time. powerOff() waits through an EventWait woken by the process's finished signal. It
 * kills a child that takes too long. It turns a failure into text for refusal: the child's own
 * output or, failing that, its exit code.
 */
#include "platform/systemshutdown.h"

#include "core/longoperation.h"

#include <QCoreApplication>
#include <QProcess>
#include <QString>

namespace korvo {

namespace {

// systemctl answers at once when the system takes the request; a password question would
// wait for somebody who has gone away, so none is asked.
constexpr int kAnswerLimitMs = 30000;
// How long logger may take before writeToJournal() gives up waiting.
constexpr int kJournalLimitMs = 5000;

} // namespace

SystemShutdown::~SystemShutdown() = default;

bool SystemctlShutdown::powerOff(QString& refusal)
{
    QProcess systemctl;
    // Merged, so whatever systemctl prints on failure is in readAll() below.
    systemctl.setProcessChannelMode(QProcess::MergedChannels);
    systemctl.start(QStringLiteral("systemctl"),
                    {QStringLiteral("--no-ask-password"), QStringLiteral("poweroff")});
    // A program that cannot be started gives Qt's error text as the reason.
    if (!systemctl.waitForStarted(kAnswerLimitMs)) {
        refusal = systemctl.errorString();
        return false;
    }
    EventWait wait;
    wait.wakeOn(&systemctl, &QProcess::finished);
    const WaitResult waited = wait.until(
        [&systemctl] { return systemctl.state() == QProcess::NotRunning; }, kAnswerLimitMs);
    if (waited != WaitResult::Done) {
        // Killed and waited for before returning, so no child is left running.
        systemctl.kill();
        systemctl.waitForFinished(-1);
        refusal = QStringLiteral("systemctl did not answer.");
        return false;
    }
    // Only a normal exit with code 0 is success; a crash counts as a refusal.
    if (systemctl.exitStatus() == QProcess::NormalExit && systemctl.exitCode() == 0)
        return true;
    refusal = QString::fromLocal8Bit(systemctl.readAll()).trimmed();
    if (refusal.isEmpty())
        refusal = QStringLiteral("systemctl poweroff failed with exit code %1.")
                      .arg(systemctl.exitCode());
    return false;
}

void SystemctlShutdown::writeToJournal(const QString& text)
{
    QProcess logger;
    // Standard output is discarded; the error channel is forwarded to this program's own, so
    // logger's complaints stay visible.
    logger.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    logger.setStandardOutputFile(QProcess::nullDevice());
    // "--id" stamps the entry with this program's process id, and "--" keeps text that starts with
    // a dash from being read as an option.
    logger.start(QStringLiteral("logger"),
                 {QStringLiteral("--tag"), QStringLiteral("korvo"), QStringLiteral("--priority"),
                  QStringLiteral("user.err"), QStringLiteral("--size"), QStringLiteral("16384"),
                  QStringLiteral("--id=%1").arg(QCoreApplication::applicationPid()),
                  QStringLiteral("--"), text});
    // The outcome is not checked; the wait only bounds how long this can hold up the caller.
    logger.waitForFinished(kJournalLimitMs);
}

} // namespace korvo
