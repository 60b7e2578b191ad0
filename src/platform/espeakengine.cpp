/*
 * Drives espeak-ng, loaded by name at first use, through a Worker that runs either on a thread of
 * its own or from the event loop of the thread that made the engine. Requests go into a
 * SynthesisQueue. The worker takes each job and speaks its pieces one after the other, gathering
 * samples and word marks in a SynthesisBatch. The batch is handed on through audioReady, and the
 * job ends with finished. espeak-ng calls back through a static function, so the current Worker is
 * kept in s_current, and only one engine may exist at a time. The library can be started ahead of
 * any engine, and the first engine that uses the installed data then takes over that result.
 */
#include "platform/espeakengine.h"

#include "core/failure.h"
#include "platform/dynamiclibrary.h"
#include "platform/synthesisbatch.h"
#include "platform/synthesisqueue.h"

#include <espeak-ng/speak_lib.h>

#include <QDir>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <utility>

namespace korvo {

namespace {

// Audio is handed on in pieces of about this many samples (0.74 s); for prompt jobs the first
// piece goes at once so that speech starts without delay.
constexpr int kBatchSamples = 16384;
// Length of espeak-ng's own buffers in milliseconds.
constexpr int kEngineBufferMs = 100;

// Set while an engine exists; the constructor's exchange detects a second one.
std::atomic<bool> engineExists{false};
// Set by speakOnCallingThread() and cleared by the next engine constructed, so it affects that one
// engine only.
bool onCallingThread = false;

// espeak-ng and what it needs are loaded when the engine starts, on its own thread, rather
// than with the program, whose window then shows sooner.
struct EspeakLibrary
{
    decltype(&espeak_Initialize) initialize = nullptr;
    decltype(&espeak_Info) info = nullptr;
    decltype(&espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&espeak_ListVoices) listVoices = nullptr;
    decltype(&espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&espeak_SetParameter) setParameter = nullptr;
    decltype(&espeak_Synth) synth = nullptr;
    decltype(&espeak_Terminate) terminate = nullptr;
    // Empty when loaded.
    QString problem;

    // Loaded once per process, on the first call, by a function-local static whose initialization
    // C++ makes thread-safe.
    static const EspeakLibrary& get()
    {
        static const EspeakLibrary library;
        return library;
    }

private:
    EspeakLibrary()
    {
        // A missing function leaves its pointer null; the problem text then says why, and
        // startLibrary checks it before any pointer is used.
        DynamicLibrary library("libespeak-ng.so.1");
        library.resolve(initialize, "espeak_Initialize");
        library.resolve(info, "espeak_Info");
        library.resolve(setSynthCallback, "espeak_SetSynthCallback");
        library.resolve(listVoices, "espeak_ListVoices");
        library.resolve(setVoiceByName, "espeak_SetVoiceByName");
        library.resolve(setParameter, "espeak_SetParameter");
        library.resolve(synth, "espeak_Synth");
        library.resolve(terminate, "espeak_Terminate");
        if (!library.problem().isEmpty())
            problem = QStringLiteral("The speech engine espeak-ng cannot be loaded (%1). Install "
                                     "the package libespeak-ng1.")
                          .arg(library.problem());
    }
};

const EspeakLibrary& espeak()
{
    return EspeakLibrary::get();
}

} // namespace

struct EspeakEngine::Worker
{
    Worker(EspeakEngine* owner, const QString& folder, bool ownThread);

    void run();
    void runQueued();
    void initialize();
    void runJob(const SynthesisQueue::Job& job);
    int onSynth(const short* samples, int count, const espeak_EVENT* events);
    void emitAudio(bool last);
    bool cancelled() const;

    // A plain function handed to espeak-ng; it reaches the worker only through s_current, which
    // the engine constructor sets.
    static int synthCallback(short* samples, int count, espeak_EVENT* events);
    static Worker* s_current;

    EspeakEngine* engine;
    QString dataFolder;
    // Else the jobs run on the thread that asked for them, from its event loop.
    bool ownThread;
    SynthesisQueue queue;

    // Set once by initialize(), read-only afterwards.
    QString unavailable;
    QVector<EngineVoice> voiceList;
    int rate = 22050;

    // Worker thread only.
    quint64 job = 0;
    // The event's sample number is added to this to place a mark in the job's audio.
    qint64 pieceStart = 0;
    SynthesisBatch batch{kBatchSamples};
    // Points into the request only while synth() runs for it, and is null otherwise so that stray
    // word events are ignored.
    const SynthesisPiece* piece = nullptr;
    QVector<int> codePointOffsets; // UTF-16 offset of each code point of the piece, and the end
    // The voice last selected; it is emptied after a failed selection so that the next piece
    // selects again.
    QString currentVoice;

    std::thread thread;
};

EspeakEngine::Worker* EspeakEngine::Worker::s_current = nullptr;

EspeakEngine::Worker::Worker(EspeakEngine* owner, const QString& folder, bool ownThread)
    : engine(owner), dataFolder(folder), ownThread(ownThread)
{
}

int EspeakEngine::Worker::synthCallback(short* samples, int count, espeak_EVENT* events)
{
    return s_current->onSynth(samples, count, events);
}

// Checked between pieces and in every callback; the queue records which jobs were cancelled.
bool EspeakEngine::Worker::cancelled() const
{
    return queue.isCancelled(job);
}

namespace {

// What starting the library found.
struct Started
{
    // Tells a result that startAhead() made apart from one never made.
    bool done = false;
    QString unavailable;
    QVector<EngineVoice> voices;
    int rate = 0;
};

// The library started ahead of any engine by EspeakEngine::startAhead().
Started startedAhead;

// Gives rate 0 and a reason when the library is missing or fails to start; otherwise rate is the
// value espeak_Initialize returned.
Started startLibrary(const QString& dataFolder)
{
    Started started;
    started.done = true;
    if (!espeak().problem.isEmpty()) {
        started.unavailable = espeak().problem;
        return started;
    }
    // An empty folder passes null, so espeak-ng uses its installed data.
    const QByteArray folder = QFile::encodeName(dataFolder);
    // Without DONT_EXIT a missing data folder ends the whole program.
    const int result = espeak().initialize(AUDIO_OUTPUT_SYNCHRONOUS, kEngineBufferMs,
                                           folder.isEmpty() ? nullptr : folder.constData(),
                                           espeakINITIALIZE_DONT_EXIT);
    // Asks where espeak-ng looked for data, so that messages name that folder rather than the one
    // passed.
    const char* path = nullptr;
    espeak().info(&path);
    const QString where = path ? QDir::toNativeSeparators(QFile::decodeName(path)) : dataFolder;

    started.rate = result;
    if (result <= 0) {
        started.unavailable = QStringLiteral("The speech engine espeak-ng cannot start: its data "
                                             "folder \"%1\" is missing or incomplete. Install "
                                             "the package espeak-ng-data.")
                                  .arg(where);
        return started;
    }
    const espeak_VOICE** list = espeak().listVoices(nullptr);
    for (int i = 0; list && list[i]; ++i) {
        EngineVoice voice;
        voice.identifier = QString::fromUtf8(list[i]->identifier).trimmed();
        // For a languages entry made of a priority byte, then 'e', 'n' and a zero, the step
        // strlen("en") + 2 = 4 lands on the next entry; a zero priority byte ends the list.
        voice.name = QString::fromUtf8(list[i]->name).trimmed();
        // Each language is a priority byte followed by a zero-terminated name.
        for (const char* entry = list[i]->languages; entry && *entry;
             entry += std::strlen(entry + 1) + 2)
            voice.languages.append(QString::fromUtf8(entry + 1));
        started.voices.append(voice);
    }
    // A library that starts but lists no voices counts as unavailable, yet its rate stays set, so
    // initialize() still installs the callback and keeps the rate.
    if (started.voices.isEmpty())
        started.unavailable =
            QStringLiteral("The speech engine espeak-ng found no voices in \"%1\".").arg(where);
    return started;
}

} // namespace

// Takes over the result from startAhead() only for installed data and only once: the exchange
// clears startedAhead, so any later engine starts the library itself.
void EspeakEngine::Worker::initialize()
{
    // Started ahead in this process, or in the one this was forked from.
    const Started started = dataFolder.isEmpty() && startedAhead.done
                                ? std::exchange(startedAhead, Started())
                                : startLibrary(dataFolder);
    if (started.rate > 0)
        espeak().setSynthCallback(&Worker::synthCallback);

    unavailable = started.unavailable;
    voiceList = started.voices;
    if (started.rate > 0)
        rate = started.rate;
    // Releases the callers of waitUntilStarted(), so unavailable, voiceList and rate must be set
    // before this.
    queue.setStarted();
}

// Runs jobs until take() gives no more, then shuts espeak-ng down on the same thread that started
// it, but only when it started with voices.
void EspeakEngine::Worker::run()
{
    initialize();
    SynthesisQueue::Job next;
    while (queue.take(next)) {
        runJob(next);
        queue.finishedRunning();
    }
    if (unavailable.isEmpty())
        espeak().terminate();
}

// Each queued call from synthesize() runs at most one job.
void EspeakEngine::Worker::runQueued()
{
    SynthesisQueue::Job next;
    if (!queue.tryTake(next))
        return;
    runJob(next);
    queue.finishedRunning();
}

void EspeakEngine::Worker::runJob(const SynthesisQueue::Job& next)
{
    job = next.id;
    // The batch is reset even for an unavailable engine, which answers at once with finished and
    // zero samples.
    batch.start(next.request.prompt);
    if (!unavailable.isEmpty()) {
        emit engine->finished(job, 0, unavailable);
        return;
    }

    QString error;
    for (const SynthesisPiece& current : next.request.pieces) {
        // A cancelled job returns with neither its remaining audio nor a finished signal.
        if (cancelled())
            return;
        if (current.voice != currentVoice) {
            // Voices are selected by identifier: names such as "en-gb" do not select.
            if (espeak().setVoiceByName(current.voice.toUtf8().constData()) != EE_OK) {
                error = QStringLiteral("The voice \"%1\" of espeak-ng cannot be loaded.")
                            .arg(current.voice);
                // A failed voice skips only this piece; the last such error is reported with
                // finished after the remaining pieces.
                currentVoice.clear();
                continue;
            }
            currentVoice = current.voice;
        }
        // Parameters are set for every piece, since pieces may differ even when the voice is the
        // same.
        espeak().setParameter(espeakRATE, current.rate, 0);
        espeak().setParameter(espeakVOLUME, current.volume, 0);
        espeak().setParameter(espeakPITCH, current.pitch, 0);

        // Maps each code point to its UTF-16 offset: for "a😀b" it gives 0, 1, 3 and the end, 4,
        // since the emoji takes two UTF-16 units.
        codePointOffsets.clear();
        codePointOffsets.reserve(current.text.size() + 1);
        for (int i = 0; i < current.text.size(); ++i) {
            codePointOffsets.append(i);
            if (current.text.at(i).isHighSurrogate() && i + 1 < current.text.size() &&
                current.text.at(i + 1).isLowSurrogate())
                ++i;
        }
        codePointOffsets.append(current.text.size());

        piece = &current;
        // Marks of this piece count their samples from here.
        pieceStart = batch.samples();
        // The length size() + 1 takes in the terminating zero that a QByteArray's data always has.
        const QByteArray text = current.text.toUtf8();
        const unsigned int flags = espeakCHARS_UTF8 | (current.endPause ? espeakENDPAUSE : 0);
        const espeak_ERROR result = espeak().synth(text.constData(), text.size() + 1, 0,
                                                   POS_CHARACTER, 0, flags, nullptr, nullptr);
        // Cleared so that no later callback uses a piece that is no longer being spoken.
        piece = nullptr;
        if (cancelled())
            return;
        // A synth error does not stop later pieces; the job still finishes with the audio made and
        // the error.
        if (result != EE_OK)
            error =
                QStringLiteral("espeak-ng could not speak the text (error %1).").arg(int(result));
    }
    emitAudio(true);
    emit engine->finished(job, batch.samples(), error);
}

int EspeakEngine::Worker::onSynth(const short* samples, int count, const espeak_EVENT* events)
{
    // Returning 1 is the only way to stop espeak-ng part-way; espeak_Cancel does not.
    if (cancelled())
        return 1;
    for (const espeak_EVENT* event = events; event && event->type != espeakEVENT_LIST_TERMINATED;
         ++event) {
        // Only word events become marks, and only while a piece is being spoken.
        if (event->type != espeakEVENT_WORD || !piece)
            continue;
        // Positions count code points from 1.
        const int last = codePointOffsets.size() - 1;
        // Clamping keeps positions inside the piece: in "hi there" (8 code points, so last is 8),
        // position 4 with length 5 gives first 3 and end 8, a mark 5 units long at offset 3, and a
        // longer length would still stop at 8.
        const int first = std::clamp(event->text_position - 1, 0, last);
        const int end = std::clamp(first + std::max(event->length, 0), first, last);
        SynthesisMark mark;
        mark.sample = pieceStart + event->sample;
        mark.position = piece->offset + codePointOffsets.at(first);
        mark.length = codePointOffsets.at(end) - codePointOffsets.at(first);
        batch.addMark(mark);
    }
    // A callback may bring events without samples.
    if (samples)
        batch.append(samples, count);
    // Due batches go out during synthesis, so a long text starts playing before synth() returns.
    if (batch.isDue())
        emitAudio(false);
    return 0;
}

void EspeakEngine::Worker::emitAudio(bool last)
{
    // handOn decides what goes out; this only turns it into audioReady for the current job.
    batch.handOn(last, [this](const QVector<qint16>& samples, const QVector<SynthesisMark>& marks) {
        emit engine->audioReady(job, samples, marks);
    });
}

// Reading onCallingThread with exchange resets it, so only the engine made next after
// speakOnCallingThread() speaks on its caller's thread.
EspeakEngine::EspeakEngine(const QString& dataFolder, QObject* parent)
    : SpeechEngine(parent),
      m_worker(std::make_unique<Worker>(this, dataFolder, !std::exchange(onCallingThread, false)))
{
    // The check comes before s_current is replaced, so a rejected second engine leaves the
    // callback target of the first one alone.
    if (engineExists.exchange(true))
        throw Failure(FailureNumber::kComponentFailure,
                      QStringLiteral("Only one espeak-ng engine can exist in a process."));
    // Needed so that these vector types can travel in queued signals across threads.
    qRegisterMetaType<QVector<qint16>>();
    qRegisterMetaType<QVector<SynthesisMark>>();
    Worker::s_current = m_worker.get();
    // With no thread of its own the library starts here, and the constructor blocks until it has.
    if (m_worker->ownThread)
        m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
    else
        m_worker->initialize();
}

EspeakEngine::~EspeakEngine()
{
    // Stopping the queue lets run() leave its loop; join waits while run() terminates espeak-ng on
    // that thread.
    m_worker->queue.stop();
    if (m_worker->thread.joinable())
        m_worker->thread.join();
    else if (m_worker->unavailable.isEmpty())
        espeak().terminate();
    Worker::s_current = nullptr;
    engineExists = false;
}

void EspeakEngine::startAhead()
{
    // Skipped once an engine exists or a start was already made, so the library is started ahead
    // at most once.
    if (!engineExists && !startedAhead.done)
        startedAhead = startLibrary(QString());
}

void EspeakEngine::speakOnCallingThread()
{
    onCallingThread = true;
}

EspeakEngine& EspeakEngine::instance()
{
    static EspeakEngine engine;
    return engine;
}

QString EspeakEngine::unavailableReason()
{
    // Each query blocks until initialize() has set the results, which on the worker thread may
    // take a while.
    m_worker->queue.waitUntilStarted();
    return m_worker->unavailable;
}

QVector<EngineVoice> EspeakEngine::voices()
{
    m_worker->queue.waitUntilStarted();
    if (!m_worker->unavailable.isEmpty())
        throw Failure(FailureNumber::kComponentFailure, m_worker->unavailable);
    return m_worker->voiceList;
}

int EspeakEngine::sampleRate()
{
    m_worker->queue.waitUntilStarted();
    return m_worker->rate;
}

quint64 EspeakEngine::synthesize(const SynthesisRequest& request)
{
    const quint64 id = m_worker->queue.push(request);
    // From the event loop, as the engine's own thread would: whoever asked learns the job's
    // number before its audio comes.
    if (!m_worker->ownThread)
        QMetaObject::invokeMethod(
            this, [worker = m_worker.get()] { worker->runQueued(); }, Qt::QueuedConnection);
    return id;
}

void EspeakEngine::cancel(quint64 job)
{
    // Only marks the job as cancelled; the worker notices between pieces or in its next callback,
    // which returns 1 to stop espeak-ng.
    m_worker->queue.cancel(job);
}

} // namespace korvo
