/*
 * Speaks the user's declared voices by running each one's program as a child process, one process
 * per piece. synthesize() and cancel() may be called from any thread: they queue under
 * m_requestsMutex, and startMore, run on this object's event loop, turns the queue into jobs,
 * starts the next piece of up to m_parallel jobs and runs again whenever a run ends. A run writes
 * the piece's text to the program's standard input, collects its audio from standard output or
 * from a file in a temporary work folder, and is bounded by a timer and an output size limit. A
 * job's pieces run one after another, and each job is emitted whole, in request order, once all
 * its pieces are done.
 */
#include "platform/declaredengine.h"

#include "core/failure.h"
#include "core/fs.h"
#include "core/wavheader.h"
#include "core/workfolder.h"
#include "platform/resampler.h"
#include "platform/speechscale.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <optional>
#include <sys/prctl.h>
#include <unistd.h>

namespace korvo {

namespace {

const QString kIdentifierPrefix = QStringLiteral("declared:");
const QString kDeclarationSuffix = QStringLiteral(".voice");
const QString kWorkPrefix = QStringLiteral(".korvo-voice-");
const QString kOutputName = QStringLiteral("speech.wav");

// A piece may take this long, and this much more for each character: a neural engine loads its
// model at every run.
constexpr int kBaseLimitMs = 30000;
// Example: a 100-character piece may run 30000 + 300 * 100 = 60000 ms, shown as 60.0 s in the
// failure message.
constexpr int kLimitPerCharacterMs = 300;
// Audio beyond what this many seconds of 48 kHz 16-bit stereo take, plus this many per
// character, is a program gone wrong.
constexpr qint64 kFloodBytesPerSecond = 48000 * 2 * 2;
constexpr qint64 kFloodBaseSeconds = 10;
// The end of its error output is kept to say why a program failed.
constexpr qsizetype kErrorTail = 4096;
// A program killed ends at once; this is for one stuck in the kernel.
constexpr int kKillWaitMs = 5000;

// Ends the program's process group: whatever it started goes with it. The group's number is
// the program's, taken when it started, which no new process gets while the group lives.
void killGroup(qint64 processId)
{
    // The guard matters: kill() with 0 signals this program's own group, and a QProcess that never
    // started reports a process id of 0.
    if (processId > 0)
        ::kill(-pid_t(processId), SIGKILL);
}

qint64 floodLimit(const QString& text)
{
    // Example: 100 characters allow 192000 * (10 + 100) = 21120000 bytes.
    return kFloodBytesPerSecond * (kFloodBaseSeconds + text.size());
}

// The last line of what a program said on its error output, for the message.
QString lastErrorLine(const QByteArray& errors)
{
    // Lines that are blank after trimming are skipped; the result is empty when nothing else is
    // left.
    const QStringList lines = QString::fromLocal8Bit(errors).split(u'\n', Qt::SkipEmptyParts);
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        const QString line = lines.at(i).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

// The WAV's sound as mono 16-bit samples; nothing, with why, when it holds none.
std::optional<QVector<qint16>> wavSamples(const QByteArray& bytes, int& rate, QString& why)
{
    WavLayout layout;
    if (!readWavLayout(bytes, layout, why))
        return std::nullopt;
    rate = layout.sampleRate;
    QVector<qint16> samples(layout.frames);
    const char* data = bytes.constData() + layout.dataOffset;
    // Channels are averaged into one: stereo 1000 and -3000 give -1000. An 8-bit sample is
    // unsigned around 128 and moved to the 16-bit range: 200 becomes (200 - 128) << 8 = 18432.
    for (qint64 frame = 0; frame < layout.frames; ++frame) {
        int sum = 0;
        for (int channel = 0; channel < layout.channels; ++channel) {
            const char* at = data + frame * layout.blockAlign + channel * layout.bits / 8;
            sum += layout.bits == 8 ? (int(quint8(*at)) - 128) << 8
                                    : int(qFromLittleEndian<qint16>(at));
        }
        samples[frame] = qint16(sum / layout.channels);
    }
    return samples;
}

} // namespace

// processId is taken at start so the group can still be killed after the process has ended; errors
// keeps only the last kErrorTail bytes; failure keeps the first reason the run was stopped; folder
// exists only for file output.
struct DeclaredEngine::Run
{
    std::unique_ptr<QProcess> process;
    QTimer limit;
    std::unique_ptr<WorkFolder> folder;
    QByteArray output;
    QByteArray errors;
    qint64 outputLimit = 0;
    qint64 processId = 0;
    QString program;
    QString failure;
};

// next indexes the piece to run next; audio gathers every finished piece's samples at the engine's
// rate; done is set when all pieces ran or one failed, and only then can handOnFinished emit the
// job.
struct DeclaredEngine::Job
{
    quint64 id = 0;
    QVector<SynthesisPiece> pieces;
    int next = 0;
    std::unique_ptr<Run> run;
    QVector<qint16> audio;
    QString error;
    bool done = false;
};

// As many runs go at once as QThread::idealThreadCount() gives, at least one.
DeclaredEngine::DeclaredEngine(const QString& folder, int sampleRate, QObject* parent)
    : SpeechEngine(parent), m_sampleRate(sampleRate), m_folder(folder), m_baseLimitMs(kBaseLimitMs),
      m_limitPerCharacterMs(kLimitPerCharacterMs),
      m_parallel(std::max(1, QThread::idealThreadCount()))
{
    qRegisterMetaType<QVector<qint16>>();
    qRegisterMetaType<QVector<SynthesisMark>>();
    load(folder);
}

DeclaredEngine::~DeclaredEngine()
{
    stopAll();
}

QString DeclaredEngine::userFolder()
{
    return Fs::configFolder() + QStringLiteral("/voices");
}

void DeclaredEngine::setTimeLimit(int baseMs, int perCharacterMs)
{
    m_baseLimitMs = baseMs;
    m_limitPerCharacterMs = perCharacterMs;
}

void DeclaredEngine::setParallelPieces(int count)
{
    m_parallel = std::max(1, count);
}

// Reads each readable *.voice file in name order, at most 64 KiB of it. A declaration whose
// program() is empty, or whose name an earlier file already took, is left out with its problem in
// m_leftOut. The identifier is the prefix plus the file name; m_declarations and m_programs share
// the index that m_byIdentifier holds.
void DeclaredEngine::load(const QString& folder)
{
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + kDeclarationSuffix}, QDir::Files | QDir::Readable, QDir::Name);
    QHash<QString, QString> names;
    for (const QFileInfo& file : files) {
        QFile in(file.absoluteFilePath());
        QString problem;
        if (!in.open(QIODevice::ReadOnly)) {
            m_leftOut.append(
                QStringLiteral("%1: %2").arg(Fs::shown(in.fileName()), in.errorString()));
            continue;
        }
        std::optional<VoiceDeclaration> declaration =
            VoiceDeclaration::read(file.absoluteFilePath(), in.read(64 * 1024), problem);
        const QString program = declaration ? declaration->program(problem) : QString();
        if (program.isEmpty())
            declaration.reset();
        if (declaration && names.contains(declaration->name)) {
            problem = QStringLiteral("%1: the name \"%2\" is already taken by %3")
                          .arg(Fs::shown(file.absoluteFilePath()), declaration->name,
                               Fs::shown(names.value(declaration->name)));
            declaration.reset();
        }
        if (!declaration) {
            m_leftOut.append(problem);
            continue;
        }
        names.insert(declaration->name, file.absoluteFilePath());
        m_byIdentifier.insert(kIdentifierPrefix + file.fileName(), int(m_declarations.size()));
        m_declarations.push_back(std::move(*declaration));
        m_programs.push_back(program);
    }
}

QString DeclaredEngine::unavailableReason()
{
    if (!m_declarations.empty())
        return {};
    return QStringLiteral("No usable voice is declared in %1.").arg(Fs::shown(m_folder));
}

// Sorted because QHash iteration order is arbitrary. wordMarks is false: handOnFinished never
// emits marks.
QVector<EngineVoice> DeclaredEngine::voices()
{
    QVector<EngineVoice> result;
    for (auto it = m_byIdentifier.cbegin(); it != m_byIdentifier.cend(); ++it) {
        const VoiceDeclaration& declaration = m_declarations.at(size_t(it.value()));
        EngineVoice voice;
        voice.identifier = it.key();
        voice.name = declaration.name;
        voice.languages = declaration.languages;
        voice.engine = QStringLiteral("declared");
        voice.wordMarks = false;
        voice.source = declaration.path;
        result.append(voice);
    }
    std::sort(result.begin(), result.end(), [](const EngineVoice& a, const EngineVoice& b) {
        return a.identifier < b.identifier;
    });
    return result;
}

int DeclaredEngine::sampleRate()
{
    return m_sampleRate;
}

QStringList DeclaredEngine::leftOutVoices()
{
    return m_leftOut;
}

quint64 DeclaredEngine::synthesize(const SynthesisRequest& request)
{
    const quint64 id = ++m_lastJob;
    {
        const std::lock_guard<std::mutex> lock(m_requestsMutex);
        m_requested.emplace_back(id, request.pieces);
    }
    // Started from this object's event loop: nothing is reported from within this call.
    QMetaObject::invokeMethod(this, &DeclaredEngine::startMore, Qt::QueuedConnection);
    return id;
}

// A request not yet taken is simply dropped; otherwise the id waits in m_cancelled for
// takeRequests, which stops its running program. Either way no finished is emitted for it, and an
// id already handed on is ignored.
void DeclaredEngine::cancel(quint64 id)
{
    {
        const std::lock_guard<std::mutex> lock(m_requestsMutex);
        const auto asked = std::find_if(m_requested.begin(), m_requested.end(),
                                        [id](const auto& request) { return request.first == id; });
        if (asked != m_requested.end())
            m_requested.erase(asked);
        else
            m_cancelled.push_back(id);
    }
    QMetaObject::invokeMethod(this, &DeclaredEngine::startMore, Qt::QueuedConnection);
}

// Both lists are swapped out under the lock, so the work on m_jobs and the killing happen without
// holding it.
void DeclaredEngine::takeRequests()
{
    std::vector<std::pair<quint64, QVector<SynthesisPiece>>> requested;
    std::vector<quint64> cancelled;
    {
        const std::lock_guard<std::mutex> lock(m_requestsMutex);
        requested.swap(m_requested);
        cancelled.swap(m_cancelled);
    }
    for (auto& [id, pieces] : requested) {
        Job job;
        job.id = id;
        job.pieces = std::move(pieces);
        m_jobs.push_back(std::move(job));
    }
    for (const quint64 id : cancelled) {
        const auto it = std::find_if(m_jobs.begin(), m_jobs.end(),
                                     [id](const Job& job) { return job.id == id; });
        if (it == m_jobs.end())
            continue;
        if (it->run)
            stopRun(*it->run);
        m_jobs.erase(it);
    }
}

// Drops every pending and running job, killing their programs, without emitting finished for any
// of them.
void DeclaredEngine::stopAll()
{
    {
        const std::lock_guard<std::mutex> lock(m_requestsMutex);
        m_requested.clear();
        m_cancelled.clear();
    }
    for (Job& job : m_jobs) {
        if (job.run)
            stopRun(*job.run);
    }
    m_jobs.clear();
}

DeclaredEngine::Job* DeclaredEngine::findJob(quint64 id)
{
    for (Job& job : m_jobs) {
        if (job.id == id)
            return &job;
    }
    return nullptr;
}

int DeclaredEngine::runningCount() const
{
    return int(std::count_if(m_jobs.begin(), m_jobs.end(),
                             [](const Job& job) { return job.run != nullptr; }));
}

// Starts pieces in job order until m_parallel runs are going; a job has at most one run at a time,
// so its pieces go one after another. The second handOnFinished emits jobs that startPiece ended
// at once, such as one without pieces or with an undeclared voice.
void DeclaredEngine::startMore()
{
    takeRequests();
    handOnFinished();
    for (Job& job : m_jobs) {
        if (runningCount() >= m_parallel)
            break;
        if (!job.done && !job.run)
            startPiece(job);
    }
    handOnFinished();
}

// An undeclared voice is named by its identifier without the prefix: "declared:deep.voice" gives
// "deep.voice".
QString DeclaredEngine::voiceFailure(const Job& job, const QString& why) const
{
    const SynthesisPiece& piece = job.pieces.at(std::min(job.next, int(job.pieces.size()) - 1));
    const int index = m_byIdentifier.value(piece.voice, -1);
    const QString name = index >= 0 ? m_declarations.at(size_t(index)).name
                                    : piece.voice.mid(kIdentifierPrefix.size());
    return QStringLiteral("The voice \"%1\" failed: %2.").arg(name, why);
}

void DeclaredEngine::startPiece(Job& job)
{
    if (job.next >= job.pieces.size()) {
        job.done = true;
        return;
    }
    const SynthesisPiece& piece = job.pieces.at(job.next);
    const int index = m_byIdentifier.value(piece.voice, -1);
    if (index < 0) {
        endPiece(job, {}, voiceFailure(job, QStringLiteral("it is not declared")));
        return;
    }
    const VoiceDeclaration& declaration = m_declarations.at(size_t(index));
    const QString& program = m_programs.at(size_t(index));
    auto run = std::make_unique<Run>();
    run->program = QFileInfo(program).fileName();
    run->outputLimit = floodLimit(piece.text);
    VoiceDeclaration::Settings settings;
    settings.wordsPerMinute = piece.rate;
    settings.pitch = piece.pitch;
    // A file-output program gets a fresh work folder in the temp folder, and the output file's
    // path reaches its arguments through settings.
    if (declaration.output == VoiceDeclaration::Output::File) {
        run->folder = std::make_unique<WorkFolder>(QDir::tempPath(), kWorkPrefix);
        if (!run->folder->isValid()) {
            endPiece(job, {},
                     voiceFailure(
                         job, QStringLiteral("no work folder can be made in %1 (%2)")
                                  .arg(Fs::shown(QDir::tempPath()), run->folder->errorString())));
            return;
        }
        settings.outputFile = run->folder->filePath(kOutputName);
    }

    const quint64 id = job.id;
    run->process = std::make_unique<QProcess>();
    QProcess& process = *run->process;
    process.setProgram(program);
    process.setArguments(declaration.arguments(settings));
    process.setWorkingDirectory(declaration.workingFolder());
    process.setChildProcessModifier([] {
        // A group of its own, so that whatever it starts ends with it; and it dies with this
        // program, also when this program is killed.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    // Each slot looks the job up by id, since a cancelled job is gone by the time a late signal
    // arrives. Too much output fails the run at once, without waiting for the program to end.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, this, [this, id] {
        Job* job = findJob(id);
        if (!job || !job->run)
            return;
        readOutput(*job->run);
        if (!job->run->failure.isEmpty())
            runEnded(id);
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, this, [this, id] {
        if (Job* job = findJob(id); job && job->run) {
            job->run->errors += job->run->process->readAllStandardError();
            job->run->errors = job->run->errors.right(kErrorTail);
        }
    });
    QObject::connect(&process, &QProcess::finished, this, [this, id] { runEnded(id); });
    // Queued: start() may report this before it returns.
    QObject::connect(
        &process, &QProcess::errorOccurred, this,
        [this, id](QProcess::ProcessError error) {
            // Handled directly, runEnded would reset job.run inside start(), and the lines after
            // start() still use job.run.
            Job* job = findJob(id);
            if (error != QProcess::FailedToStart || !job || !job->run)
                return;
            failRun(*job->run, QStringLiteral("the program \"%1\" could not be started (%2)")
                                   .arg(job->run->program, job->run->process->errorString()));
            runEnded(id);
        },
        Qt::QueuedConnection);
    const qint64 limitMs = m_baseLimitMs + qint64(m_limitPerCharacterMs) * piece.text.size();
    run->limit.setSingleShot(true);
    QObject::connect(&run->limit, &QTimer::timeout, this, [this, id, limitMs] {
        if (Job* job = findJob(id); job && job->run) {
            failRun(*job->run, QStringLiteral("the program \"%1\" gave no answer within %2 s")
                                   .arg(job->run->program)
                                   .arg(double(limitMs) / 1000.0, 0, 'f', 1));
            runEnded(id);
        }
    });
    job.run = std::move(run);
    process.start();
    job.run->processId = process.processId();
    // Only a started program gets the text; one that failed to start is ended by the queued
    // errorOccurred. Closing the write channel lets the program see the end of its input.
    if (process.state() != QProcess::NotRunning) {
        // The text goes to its standard input, on one line, and never on its command line.
        QString text = piece.text;
        text.replace(u'\r', u' ').replace(u'\n', u' ');
        process.write(text.toUtf8() + '\n');
        process.closeWriteChannel();
    }
    job.run->limit.start(int(std::min<qint64>(limitMs, std::numeric_limits<int>::max())));
}

// The size check fails the run only once; failRun keeps the first reason anyway.
void DeclaredEngine::readOutput(Run& run)
{
    run.output += run.process->readAllStandardOutput();
    if (run.failure.isEmpty() && run.output.size() > run.outputLimit)
        failRun(run, QStringLiteral("the program \"%1\" wrote far more audio than the text "
                                    "can give")
                         .arg(run.program));
}

void DeclaredEngine::failRun(Run& run, const QString& why)
{
    if (run.failure.isEmpty())
        run.failure = why;
    stopRun(run);
}

// Disconnects first, so the killed process's finished signal no longer reaches runEnded; callers
// that need the end call runEnded themselves. Waits up to kKillWaitMs for a process still running.
void DeclaredEngine::stopRun(Run& run)
{
    run.limit.stop();
    QProcess& process = *run.process;
    QObject::disconnect(&process, nullptr, this, nullptr);
    killGroup(run.processId);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(kKillWaitMs);
    }
}

// Reached on finish, failure, failed start and timeout; while the program still runs and nothing
// failed it returns. The reason is chosen in order: a recorded failure, too much remaining output,
// a crash, a non-zero exit code with the last error line, then a problem with the audio. Example:
// exit code 2 with the last error line "no model" gives "ended with exit code 2 (no model)".
void DeclaredEngine::runEnded(quint64 id)
{
    Job* job = findJob(id);
    if (!job || !job->run)
        return;
    Run& run = *job->run;
    if (run.failure.isEmpty() && run.process->state() != QProcess::NotRunning)
        return;
    run.limit.stop();
    // What it started and left behind goes with it.
    killGroup(run.processId);
    QString why = run.failure;
    QVector<qint16> audio;
    if (why.isEmpty()) {
        readOutput(run);
        why = run.failure;
    }
    if (why.isEmpty() && run.process->exitStatus() == QProcess::CrashExit)
        why = QStringLiteral("the program \"%1\" was killed or crashed").arg(run.program);
    if (why.isEmpty() && run.process->exitCode() != 0) {
        why = QStringLiteral("the program \"%1\" ended with exit code %2")
                  .arg(run.program)
                  .arg(run.process->exitCode());
        const QString said = lastErrorLine(run.errors);
        if (!said.isEmpty())
            why += QStringLiteral(" (%1)").arg(said);
    }
    if (why.isEmpty())
        audio = audioOf(*job, why);
    QObject::disconnect(run.process.get(), nullptr, this, nullptr);
    // The process object is let go of from the event loop: this may run in its signal.
    run.process.release()->deleteLater();
    job->run.reset();
    endPiece(*job, audio, why.isEmpty() ? QString() : voiceFailure(*job, why));
    // Starts the job's next piece, or hands the job on when it is done.
    startMore();
}

QVector<qint16> DeclaredEngine::audioOf(Job& job, QString& why)
{
    Run& run = *job.run;
    const SynthesisPiece& piece = job.pieces.at(job.next);
    const VoiceDeclaration& declaration =
        m_declarations.at(size_t(m_byIdentifier.value(piece.voice)));
    QByteArray bytes = run.output;
    if (declaration.output == VoiceDeclaration::Output::File) {
        QFile file(run.folder->filePath(kOutputName));
        if (!file.open(QIODevice::ReadOnly)) {
            why = QStringLiteral("the program \"%1\" wrote no audio file").arg(run.program);
            return {};
        }
        // The file is held to the same flood limit, before any of it is read.
        if (file.size() > run.outputLimit) {
            why = QStringLiteral("the program \"%1\" wrote far more audio than the text can "
                                 "give")
                      .arg(run.program);
            return {};
        }
        bytes = file.readAll();
    }
    int rate = declaration.rawSampleRate;
    QVector<qint16> samples;
    if (declaration.output == VoiceDeclaration::Output::StandardOutputRaw) {
        // Raw output is little-endian 16-bit mono at the declared rate; an odd last byte is
        // dropped.
        samples.resize(bytes.size() / 2);
        for (qsizetype i = 0; i < samples.size(); ++i)
            samples[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    } else {
        QString problem;
        const std::optional<QVector<qint16>> wav = wavSamples(bytes, rate, problem);
        if (!wav) {
            why = QStringLiteral("the program \"%1\" wrote no WAV audio (%2)")
                      .arg(run.program, problem.chopped(problem.endsWith(u'.') ? 1 : 0));
            return {};
        }
        samples = *wav;
    }
    run.folder.reset();
    if (samples.isEmpty()) {
        why = QStringLiteral("the program \"%1\" wrote no audio").arg(run.program);
        return {};
    }
    const double gain = SpeechScale::volumeFactor(piece.volume);
    // Only lowering is applied: a factor of 1.0 or more leaves the samples as they are.
    if (gain < 1.0) {
        qint16* data = samples.data();
        SpeechScale::scaleSamples(data, data, samples.size(), gain);
    }
    if (rate == m_sampleRate)
        return samples;
    Resampler resampler(rate, m_sampleRate);
    QVector<qint16> converted;
    // Example: 16000 samples at 16000 Hz reserve 22050 + 16 for 22050 Hz.
    converted.reserve(qsizetype(double(samples.size()) * m_sampleRate / rate) + 16);
    resampler.process(samples.constData(), samples.size(), converted);
    resampler.flush(converted);
    return converted;
}

// An error ends the job at once: its remaining pieces are skipped and its audio is never emitted.
void DeclaredEngine::endPiece(Job& job, const QVector<qint16>& audio, const QString& error)
{
    job.audio += audio;
    ++job.next;
    if (!error.isEmpty()) {
        job.error = error;
        job.done = true;
    } else if (job.next >= job.pieces.size()) {
        job.done = true;
    }
}

// Only the front job is looked at, so a finished later job waits for every earlier one. A failed
// job emits no audio and finishes with 0 samples and its error; otherwise the count is the length
// of the job's whole audio.
void DeclaredEngine::handOnFinished()
{
    while (!m_jobs.empty() && m_jobs.front().done) {
        const Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        if (!job.audio.isEmpty() && job.error.isEmpty())
            emit audioReady(job.id, job.audio, {});
        emit finished(job.id, job.error.isEmpty() ? job.audio.size() : 0, job.error);
    }
}

} // namespace korvo
