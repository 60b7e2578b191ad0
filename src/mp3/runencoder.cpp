/*
 * Runs lame on a whole WAV file and holds the helpers the part encoders share. RunEncoder checks
 * the quality switch, finds lame and lets it write into a work folder beside the target, then
 * waits in an event loop until lame ends, a stop is asked or the time limit passes, passing lame's
 * merged output to LameProgress and showing each new percentage. Only a clean exit whose file is
 * renamed over the target succeeds; every other outcome removes the work file and returns a status
 * naming the cause.
 */
#include "mp3/runencoder.h"

#include "core/fs.h"
#include "core/longoperation.h"

#include "core/workfolder.h"
#include "mp3/lameprogress.h"
#include "platform/terminationwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <unistd.h>

namespace korvo {

namespace {

EncoderResult failed(const QString& status)
{
    return {false, status};
}

} // namespace

const QString kEncoderNotFound = QStringLiteral("File or command not found.");
const QString kEncoderTimeout = QStringLiteral("Timeout");
const QString kEncoderStopped = QStringLiteral("Stopped");

std::unique_ptr<WorkFolder> encoderWorkFolder(const QString& target, QString& problem)
{
    // The work folder is made in the target's own folder, so the final rename stays within one
    // file system.
    const QString folder = QFileInfo(target).absolutePath();
    auto work = std::make_unique<WorkFolder>(folder, QLatin1String(WorkFolder::kPartsPrefix));
    if (work->isValid())
        return work;
    problem = QStringLiteral("Cannot write into the folder %1: %2")
                  .arg(Fs::shown(folder), work->errorString());
    return nullptr;
}

bool replaceEncoderTarget(const QString& written, const QString& target, QString& problem)
{
    // rename replaces an existing target in one step; on failure errno says why.
    if (std::rename(QFile::encodeName(written).constData(),
                    QFile::encodeName(target).constData()) == 0)
        return true;
    problem = QStringLiteral("Cannot write %1: %2").arg(Fs::shown(target), qt_error_string(errno));
    return false;
}

QString encoderQualityProblem(const QString& quality)
{
    // The switch reaches lame as an option of its own, so only the quality switches pass.
    static const QRegularExpression kQuality(QStringLiteral("^-V[0-9]$"));
    // Only -V followed by one digit passes, such as -V2; -V10 or -b128 does not.
    if (kQuality.match(quality).hasMatch())
        return {};
    return QStringLiteral("Unknown MP3 quality \"%1\".").arg(quality);
}

QString mp3EncoderProblem(const QString& quality)
{
    const QString badQuality = encoderQualityProblem(quality);
    if (!badQuality.isEmpty())
        return badQuality;
    // An empty path means lame is found neither beside the program nor on the search path.
    return findLameProgram().isEmpty() ? kEncoderNotFound : QString();
}

QString encoderFailure(const QProcess& process, const QStringList& said, const QString& wavPath)
{
    // A crash wins over lame's own messages; without messages, the exit code is reported.
    if (process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("lame ended unexpectedly while encoding %1.").arg(Fs::shown(wavPath));
    if (!said.isEmpty())
        return said.join(QLatin1Char('\n'));
    return QStringLiteral("lame failed with exit code %1.").arg(process.exitCode());
}

void prepareEncoderProcess(QProcess& process, int input)
{
    // lame's error output joins its standard output, so progress and error lines arrive in one
    // channel in order.
    process.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Plain progress lines, without cursor movements.
    environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    process.setProcessEnvironment(environment);
    // Without a pipe only the terminal-signal setup runs in the child.
    if (input < 0) {
        process.setChildProcessModifier(&TerminationWatch::leaveTerminalSignalsToParent);
        return;
    }
    process.setStandardInputFile(QProcess::nullDevice());
    // In the child the pipe's read end becomes lame's standard input.
    process.setChildProcessModifier([input] {
        TerminationWatch::leaveTerminalSignalsToParent();
        ::dup2(input, STDIN_FILENO);
    });
}

bool isMp3Target(const QString& path)
{
    return path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive);
}

QString findLameProgram()
{
    const QString name = QStringLiteral("lame");
    const QString beside =
        QStandardPaths::findExecutable(name, {QCoreApplication::applicationDirPath()});
    // lame beside the program's own executable is preferred over one on the search path.
    return beside.isEmpty() ? QStandardPaths::findExecutable(name) : beside;
}

EncoderResult RunEncoder(const EncoderJob& job, int readSize, std::chrono::milliseconds timeLimit,
                         const EncoderHooks& hooks)
{
    // An empty field fails with an empty status.
    if (job.quality.isEmpty() || job.wavPath.isEmpty() || job.mp3Path.isEmpty())
        return failed({});
    const QString badQuality = encoderQualityProblem(job.quality);
    if (!badQuality.isEmpty())
        return failed(badQuality);
    // A stop already asked ends the run before lame is looked for.
    if (hooks.shouldStop && hooks.shouldStop())
        return failed(kEncoderStopped);

    const QString program = findLameProgram();
    if (program.isEmpty())
        return failed(kEncoderNotFound);

    const QString target = QFileInfo(job.mp3Path).absoluteFilePath();
    QString problem;
    // lame writes into a work folder of ours, which a killed run leaves for the next one to
    // clear away.
    const std::unique_ptr<WorkFolder> work = encoderWorkFolder(target, problem);
    if (!work)
        return failed(problem);
    // lame writes a file of the target's name inside the work folder.
    const QString output = work->filePath(QFileInfo(target).fileName());

    QProcess process;
    prepareEncoderProcess(process);
    // Nothing comes through standard input; lame reads the WAV by its path.
    process.setStandardInputFile(QProcess::nullDevice());
    // Absolute paths: a name starting with "-" must not be taken for an option.
    process.start(program, {job.quality, QFileInfo(job.wavPath).absoluteFilePath(), output});
    // A lame that cannot start is reported as not found, and any output is removed.
    if (!process.waitForStarted(-1)) {
        QFile::remove(output);
        return failed(kEncoderNotFound);
    }

    LameProgress progress;
    int shownPercent = -1;
    // A readSize below 1 still reads one byte at a time.
    const qint64 chunk = std::max(readSize, 1);
    QByteArray buffer(chunk, Qt::Uninitialized);
    // Drains all that is readable, keeps the last percentage found and shows it only when it
    // differs from the one shown last.
    const auto readOutput = [&] {
        int percent = -1;
        for (;;) {
            const qint64 got = process.read(buffer.data(), chunk);
            if (got <= 0)
                break;
            const int found = progress.feed(buffer.left(got));
            if (found >= 0)
                percent = found;
        }
        if (percent >= 0 && percent != shownPercent) {
            shownPercent = percent;
            if (hooks.showProgress)
                hooks.showProgress(percent, QStringLiteral("%1% [mp3]").arg(percent));
        }
    };

    QObject::connect(&process, &QProcess::readyRead, &process, readOutput);
    EventWait wait;
    wait.wakeOn(&process, &QProcess::finished);
    // A stop asked of the program's long operation wakes the wait at once; a caller's own
    // stop request is asked now and then.
    QTimer stopCheck;
    if (hooks.shouldStop) {
        wait.wakeOn(&stopCheck, &QTimer::timeout);
        stopCheck.start(kEncoderStopCheckInterval);
    }
    // Done with lame still running means a stop: it is ended below.
    const WaitResult waited = wait.until(
        [&] {
            return (hooks.shouldStop && hooks.shouldStop()) ||
                   process.state() == QProcess::NotRunning;
        },
        timeLimit.count() > 0 ? int(std::min<qint64>(timeLimit.count(), INT_MAX)) : -1);
    stopCheck.stop();
    const bool timedOut = waited == WaitResult::TimedOut;

    // lame still running here means a stop or the time limit ended the wait.
    const bool interrupted = process.state() != QProcess::NotRunning;
    if (interrupted) {
        // Waiting on the exit of a killed process is immediate; it leaves no zombie behind.
        process.kill();
        process.waitForFinished(-1);
    }
    // Disconnected before the last read, so readOutput is not also run by the signal.
    QObject::disconnect(&process, &QProcess::readyRead, &process, nullptr);
    readOutput();
    progress.finish();
    if (hooks.hideProgress)
        hooks.hideProgress();

    // lame names the file it was given; the user knows the target.
    QStringList said = progress.messages();
    said.replaceInStrings(output, target);
    EncoderResult result;
    // An interrupted run is reported by its cause, whatever lame said.
    if (interrupted) {
        result.status = timedOut ? kEncoderTimeout : kEncoderStopped;
    } else if (process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0) {
        result.status = encoderFailure(process, said, job.wavPath);
    } else if (replaceEncoderTarget(output, target, problem)) {
        result.succeeded = true;
        // The last line lame said becomes the status.
        result.status = said.isEmpty() ? QString() : said.last();
        return result;
    } else {
        result.status = problem;
    }
    // Reached on every failure, so no work file is left.
    QFile::remove(output);
    return result;
}

} // namespace korvo
