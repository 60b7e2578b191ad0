/*
 * Runs pdftotext as a child process and turns its outcome into Failure exceptions. Its standard
 * input is the null device, and terminal signals go to the parent rather than the child. With a Qt
 * application present it waits through EventWait, so events keep being handled and a stop request
 * can end the child. Without one it blocks in waitForFinished. In both cases the time limit kills
 * the child and fails. Once the child has ended, a failed start, a crash and a nonzero exit are
 * checked in that order.
 */
#include "platform/pdftotext.h"

#include "core/failure.h"
#include "core/fs.h"
#include "core/longoperation.h"
#include "platform/terminationwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace korvo {

namespace {

// A PDF of thousands of pages takes seconds; only a hang reaches this.
constexpr int kDefaultTimeLimitMs = 120000;
// How long a killed pdftotext is waited for after kill(), so it is reaped without the caller
// hanging on it.
constexpr int kKillWaitMs = 2000;

// pdftotext's diagnostics, without the blank lines; long ones keep their end, where the decisive
// error usually is.
QString diagnostics(const QByteArray& output)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    // Keeps only the last six non-blank lines: of ten lines, the first four are dropped.
    while (lines.size() > 6)
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// An empty $KORVO_PDFTOTEXT counts as unset, so pdftotext is then looked up on PATH.
PdfToText::PdfToText()
    : PdfToText(qEnvironmentVariableIsEmpty("KORVO_PDFTOTEXT")
                    ? QStringLiteral("pdftotext")
                    : qEnvironmentVariable("KORVO_PDFTOTEXT"))
{
}

PdfToText::PdfToText(const QString& program)
    : m_program(program), m_timeLimitMs(kDefaultTimeLimitMs)
{
}

void PdfToText::setTimeLimit(int milliseconds)
{
    m_timeLimitMs = milliseconds;
}

void PdfToText::convert(const QString& pdfPath, const QString& outputPath)
{
    // Absolute paths cannot be taken for options ("-opw", or "-" for standard output).
    const QStringList arguments = {
        QStringLiteral("-raw"),
        QStringLiteral("-nopgbrk"),
        QStringLiteral("-layout"),
        QFileInfo(pdfPath).absoluteFilePath(),
        QFileInfo(outputPath).absoluteFilePath(),
    };
    QProcess process;
    // The child reads nothing from this process's standard input.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setChildProcessModifier(&TerminationWatch::leaveTerminalSignalsToParent);
    process.start(m_program, arguments);

    if (QCoreApplication::instance()) {
        // The windows stay painted while a long PDF is read.
        EventWait wait;
        wait.wakeOn(&process, &QProcess::finished);
        wait.wakeOn(&process, &QProcess::errorOccurred);
        // Anything other than Done means a timeout or a stop request; the child is then killed and
        // reaped before throwing.
        const WaitResult result =
            wait.until([&] { return process.state() == QProcess::NotRunning; }, m_timeLimitMs);
        if (result != WaitResult::Done) {
            process.kill();
            process.waitForFinished(kKillWaitMs);
            if (result == WaitResult::Stopped)
                throw OperationStopped();
            // Whole seconds, rounded down: the default 120000 ms reads as 120 seconds, and 1500 ms
            // as 1.
            throw Failure(FailureNumber::kComponentFailure,
                          QStringLiteral("pdftotext did not finish within %1 seconds and was "
                                         "ended (%2).")
                              .arg(m_timeLimitMs / 1000)
                              .arg(Fs::shown(pdfPath)));
        }
    } else if (!process.waitForFinished(m_timeLimitMs)) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
        throw Failure(FailureNumber::kComponentFailure,
                      QStringLiteral("pdftotext did not finish within %1 seconds and was ended.")
                          .arg(m_timeLimitMs / 1000));
    }

    // A program that failed to start also counts as not running once the wait ends, so this is
    // checked before the exit status and code.
    if (process.error() == QProcess::FailedToStart)
        throw Failure(FailureNumber::kFileNotFound,
                      QStringLiteral("pdftotext could not be started (%1). Install the package "
                                     "poppler-utils.")
                          .arg(process.errorString()));
    if (process.exitStatus() == QProcess::CrashExit)
        throw Failure(
            FailureNumber::kComponentFailure,
            QStringLiteral("pdftotext crashed while reading %1.").arg(Fs::shown(pdfPath)));
    // A nonzero exit reports pdftotext's last stderr lines, or only the exit code when it printed
    // nothing.
    if (process.exitCode() != 0) {
        QString reason = diagnostics(process.readAllStandardError());
        if (reason.isEmpty())
            reason = QStringLiteral("exit code %1").arg(process.exitCode());
        throw Failure(
            FailureNumber::kComponentFailure,
            QStringLiteral("pdftotext could not convert %1:\n%2").arg(Fs::shown(pdfPath), reason));
    }
}

} // namespace korvo
