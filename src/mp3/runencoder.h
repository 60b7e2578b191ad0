#pragma once

#include <QString>
#include <QStringList>

class QProcess;

#include <chrono>
#include <functional>
#include <memory>

namespace korvo {

class WorkFolder;

// One MP3 encoding: lame's quality switch and the two files.
struct EncoderJob
{
    QString quality; // "-V0" (best) to "-V9"
    QString wavPath;
    QString mp3Path;
};

// What the caller shows and decides while the encoder runs; each may be left empty.
struct EncoderHooks
{
    // A new percentage (0..100) with its label, for example "59% [mp3]".
    std::function<void(int percent, const QString& label)> showProgress;
    // The run is over: the progress display goes away.
    std::function<void()> hideProgress;
    // Asked several times a second; true ends the encoder and the run fails.
    std::function<bool()> shouldStop;
};

struct EncoderResult
{
    bool succeeded = false;
    // What went wrong ("File or command not found.", "Timeout", lame's own message ...), or
    // lame's last words after a success.
    QString status;
};

// How often the stop request is looked at.
constexpr std::chrono::milliseconds kEncoderStopCheckInterval{100};

// "talk.mp3" (any case) names an MP3 target; every other name a WAV target.
bool isMp3Target(const QString& path);

// lame in the program's folder, otherwise on PATH; empty when there is none.
QString findLameProgram();

// Shared by the encoder runners.
extern const QString kEncoderNotFound;
extern const QString kEncoderTimeout;
extern const QString kEncoderStopped;
// A work folder beside target for an encoder to write into; nothing when the folder is not
// writable (problem says why).
std::unique_ptr<WorkFolder> encoderWorkFolder(const QString& target, QString& problem);
// Moves the finished MP3 over the target in one step.
bool replaceEncoderTarget(const QString& written, const QString& target, QString& problem);
// Empty for lame's quality switches "-V0" to "-V9", the reason otherwise.
QString encoderQualityProblem(const QString& quality);
// Why lame cannot encode at this quality (not found, a bad switch); empty when it can.
QString mp3EncoderProblem(const QString& quality);
// Why a finished lame failed: it crashed, or what it said, or its exit code.
QString encoderFailure(const QProcess& process, const QStringList& said, const QString& wavPath);
// Output merged and read as it comes, without terminal control codes; standard input from the
// pipe end input when there is one.
void prepareEncoderProcess(QProcess& process, int input = -1);

// Encodes job.wavPath into job.mp3Path with lame, run as a child process (no shell), reading
// its output readSize bytes at a time and showing its progress. Keeps the windows painted by
// running the event loop while it waits (user input is held back). A run that reaches
// timeLimit (0 or less: none), is asked to stop, or that the application's end interrupts ends
// lame and fails. The MP3 is written under a fresh name and only replaces mp3Path when lame has
// succeeded, so a failed run leaves no half-written file and the previous one, if any, intact.
// Needs a QCoreApplication.
EncoderResult RunEncoder(const EncoderJob& job, int readSize, std::chrono::milliseconds timeLimit,
                         const EncoderHooks& hooks = {});

} // namespace korvo
