/*
 * Speaks text with flite on one worker thread. The library and its voices are resolved at run time
 * and loaded once per process, under a mutex shared by startAhead and the worker's start. Requests
 * go onto a SynthesisQueue, and the worker takes jobs one at a time. For each piece it builds an
 * utterance with the piece's rate, pitch and volume, then collects samples from flite's streaming
 * callback or, afterwards, from the finished wave. Word marks are read from the utterance's Token
 * relation and mapped back to UTF-16 offsets in the request text. Samples and marks go into a
 * SynthesisBatch, which hands them on through audioReady, and each job ends with finished.
 */
#include "platform/fliteengine.h"

#include "core/failure.h"
#include "platform/dynamiclibrary.h"
#include "platform/speechscale.h"
#include "platform/synthesisbatch.h"
#include "platform/synthesisqueue.h"

#include <flite/flite.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace korvo {

namespace {

// Audio is handed on in pieces of about this many samples (0.5 s); for prompt jobs the first
// piece goes as soon as there is one.
constexpr int kBatchSamples = 8192;
// The pause kept after the last word of a piece that does not end a sentence.
constexpr double kInnerPieceTailSeconds = 0.03;
// The voices' noise comes from rand(): seeded alike before every piece, a text always sounds
// the same, whatever was spoken before it and whichever process speaks it.
constexpr unsigned kNoiseSeed = 1;

// Identifiers are this prefix plus the voice's library name, e.g. flite:cmu_us_slt; voices()
// strips it again to get the display name.
const QString kIdentifierPrefix = QStringLiteral("flite:");

// The voices looked for, in their libraries of the same name.
const char* const kVoiceNames[] = {"cmu_us_awb", "cmu_us_kal16", "cmu_us_rms", "cmu_us_slt"};

// flite is loaded when the engine starts, on its own thread, and only when it is there: a
// system without it simply has no flite voices.
struct FliteLibrary
{
    // Each pointer is typed from the declaration in flite.h, so calls through it are checked
    // against the header's signatures while the library itself is opened only at run time.
    decltype(&flite_init) init = nullptr;
    decltype(&new_utterance) newUtterance = nullptr;
    decltype(&delete_utterance) deleteUtterance = nullptr;
    decltype(&utt_set_input_text) setInputText = nullptr;
    decltype(&utt_init) initUtterance = nullptr;
    decltype(&utt_synth) synth = nullptr;
    decltype(&utt_wave) wave = nullptr;
    decltype(&utt_relation) relation = nullptr;
    decltype(&relation_head) relationHead = nullptr;
    decltype(&item_next) itemNext = nullptr;
    decltype(&item_as) itemAs = nullptr;
    decltype(&item_daughter) itemDaughter = nullptr;
    decltype(&item_feat_string) itemString = nullptr;
    decltype(&flite_ffeature_float) pathFloat = nullptr;
    decltype(&flite_feat_set_float) setFloat = nullptr;
    decltype(&flite_get_param_float) paramFloat = nullptr;
    decltype(&feat_present) present = nullptr;
    decltype(&feat_set) set = nullptr;
    decltype(&new_audio_streaming_info) newStreamingInfo = nullptr;
    decltype(&audio_streaming_info_val) streamingInfoValue = nullptr;
    // Empty when loaded.
    QString problem;

    // A function-local static: it is built on the first call, initialized once even if several
    // threads call at the same time, and shared by every later caller.
    static const FliteLibrary& get()
    {
        static const FliteLibrary library;
        return library;
    }

private:
    // Private, so get() is the only way to make one. Every symbol is resolved first, and only then
    // is the library's problem read, so one message covers whatever failed.
    FliteLibrary()
    {
        DynamicLibrary library("libflite.so.1");
        library.resolve(init, "flite_init");
        library.resolve(newUtterance, "new_utterance");
        library.resolve(deleteUtterance, "delete_utterance");
        library.resolve(setInputText, "utt_set_input_text");
        library.resolve(initUtterance, "utt_init");
        library.resolve(synth, "utt_synth");
        library.resolve(wave, "utt_wave");
        library.resolve(relation, "utt_relation");
        library.resolve(relationHead, "relation_head");
        library.resolve(itemNext, "item_next");
        library.resolve(itemAs, "item_as");
        library.resolve(itemDaughter, "item_daughter");
        library.resolve(itemString, "item_feat_string");
        library.resolve(pathFloat, "flite_ffeature_float");
        library.resolve(setFloat, "flite_feat_set_float");
        library.resolve(paramFloat, "flite_get_param_float");
        library.resolve(present, "feat_present");
        library.resolve(set, "feat_set");
        library.resolve(newStreamingInfo, "new_audio_streaming_info");
        library.resolve(streamingInfoValue, "audio_streaming_info_val");
        if (!library.problem().isEmpty())
            problem = QStringLiteral("The speech engine flite cannot be loaded (%1). Install the "
                                     "package libflite1.")
                          .arg(library.problem());
    }
};

const FliteLibrary& flite()
{
    return FliteLibrary::get();
}

// The voice pointer comes from the voice library's register function and is kept for the rest of
// the process.
struct LoadedVoice
{
    QString identifier;
    cst_voice* voice = nullptr;
};

// What starting flite found; made once per process, kept by children forked from it.
struct Loaded
{
    QString unavailable;
    std::vector<LoadedVoice> voices;
};

// Held around every call to loadFlite, both by startAhead on a caller's thread and by the worker
// when it starts.
std::mutex loadMutex;

const Loaded& loadFlite()
{
    // The lambda runs once. A missing library or no registered voice leaves unavailable set, and
    // every later job and voices() report that reason.
    static const Loaded loaded = [] {
        Loaded result;
        if (!flite().problem.isEmpty()) {
            result.unavailable = flite().problem;
            return result;
        }
        // flite_init runs before any voice is registered.
        flite().init();
        for (const char* name : kVoiceNames) {
            // Each voice lives in its own library, e.g. libflite_cmu_us_slt.so.1 exporting
            // register_cmu_us_slt. If resolve leaves registerVoice null, or registration returns
            // null, that voice is skipped.
            DynamicLibrary library((QByteArray("libflite_") + name + ".so.1").constData());
            cst_voice* (*registerVoice)(const char*) = nullptr;
            library.resolve(registerVoice, (QByteArray("register_") + name).constData());
            cst_voice* voice = registerVoice ? registerVoice(nullptr) : nullptr;
            if (voice)
                result.voices.push_back({kIdentifierPrefix + QLatin1String(name), voice});
        }
        // This is reached only when none of the listed voices registered.
        if (result.voices.empty())
            result.unavailable = QStringLiteral("flite has no US English voice installed. Install "
                                                "the package libflite1.");
        return result;
    }();
    return loaded;
}

// The text as flite reads it: UTF-8, with the typographic marks it does not know as their
// plain forms, and the UTF-16 offset of every byte (and of the end) to map its tokens back.
struct FliteText
{
    QByteArray bytes;
    QVector<int> offsets;
};

// Maps one UTF-16 unit to exactly one unit, so each input position still yields one unit to
// encode; characters not listed pass unchanged.
QChar plainForm(QChar c)
{
    switch (c.unicode()) {
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
        return u'\'';
    case 0x201C:
    case 0x201D:
    case 0x201E:
    case 0x2033:
        return u'"';
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015:
    case 0x2212:
        return u'-';
    case 0x00A0:
    case 0x2009:
    case 0x202F:
        return u' ';
    case 0x2026:
        return u'.';
    default:
        return c;
    }
}

// Walks the text by code point, encodes each one to UTF-8 and records its starting UTF-16 index
// once for every byte it produced. Example: for "aé" there are three bytes, the offsets are 0, 1,
// 1, and a final 2 marks the end.
FliteText fliteText(const QString& text)
{
    FliteText result;
    result.bytes.reserve(text.size() + 16);
    // offsets holds one entry more than bytes: the end.
    result.offsets.reserve(text.size() + 17);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype from = i;
        // A surrogate pair is taken whole, so it encodes as one four-byte character and i skips
        // its low half. A lone surrogate goes through as a single unit.
        QString unit(plainForm(text.at(i)));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            unit = text.mid(i++, 2);
        const QByteArray bytes = unit.toUtf8();
        result.bytes += bytes;
        for (qsizetype b = 0; b < bytes.size(); ++b)
            result.offsets.append(int(from));
    }
    // This end entry lets takeMarks look up the offset just past a token that ends the text.
    result.offsets.append(int(text.size()));
    return result;
}

} // namespace

// Owns the queue and the thread. The state marked as worker-only is per-job or per-piece state,
// which the static callback streamed reaches through userdata, as do takeMarks and takeSamples
// through this object.
struct FliteEngine::Worker
{
    explicit Worker(FliteEngine* owner) : engine(owner) {}

    void run();
    void runJob(const SynthesisQueue::Job& job);
    bool speakPiece(const SynthesisPiece& current, cst_voice* voice, QString& error);
    void takeMarks(const cst_utterance* utterance);
    void takeSamples(const short* samples, int count);
    void emitAudio(bool last);
    bool cancelled() const;
    cst_voice* voiceFor(const QString& identifier) const;

    static int streamed(const cst_wave* wave, int start, int size, int last,
                        cst_audio_streaming_info* info);

    FliteEngine* engine;
    SynthesisQueue queue;

    // Set once at the start, read-only afterwards.
    const Loaded* loaded = nullptr;

    // Worker thread only.
    quint64 job = 0;
    SynthesisBatch batch{kBatchSamples};
    // Points into the current job's request only while speakPiece runs; streamed and takeMarks
    // read the voice name and offset through it.
    const SynthesisPiece* piece = nullptr;
    cst_utterance* utterance = nullptr;
    // The flite form of the current piece; token names are searched in its bytes to place marks.
    FliteText text;
    // The batch's sample count when the piece began, which turns times within the utterance into
    // positions in the job's audio.
    qint64 pieceStart = 0;
    // Samples of the piece taken so far, and where it is cut (-1: at its end).
    qint64 pieceTaken = 0;
    qint64 pieceCut = -1;
    // Marks are taken once per piece: at the first streamed chunk, or after synthesis for a voice
    // that did not stream.
    bool marksTaken = false;
    double gain = 1.0;
    // Set when a wave is not at kSampleRate. Its samples are then dropped, and the message becomes
    // the job's error.
    QString rateProblem;

    std::thread thread;
};

bool FliteEngine::Worker::cancelled() const
{
    return queue.isCancelled(job);
}

// A linear search over at most four voices; it returns null for an identifier that did not load.
cst_voice* FliteEngine::Worker::voiceFor(const QString& identifier) const
{
    for (const LoadedVoice& voice : loaded->voices) {
        if (voice.identifier == identifier)
            return voice.voice;
    }
    return nullptr;
}

// Loading happens here, so the constructor returns at once. loaded is written before setStarted,
// which releases callers waiting in unavailableReason and voices.
void FliteEngine::Worker::run()
{
    {
        const std::lock_guard<std::mutex> load(loadMutex);
        loaded = &loadFlite();
    }
    queue.setStarted();
    SynthesisQueue::Job next;
    while (queue.take(next)) {
        runJob(next);
        queue.finishedRunning();
    }
}

// Speaks the pieces in order. A piece whose voice is not loaded is skipped and its message kept as
// the job's error; a later failure overwrites an earlier one. A cancel returns without emitting
// finished. Otherwise the rest of the batch goes out as last, and finished reports the total
// sample count.
void FliteEngine::Worker::runJob(const SynthesisQueue::Job& next)
{
    job = next.id;
    batch.start(next.request.prompt);
    // An unavailable engine still finishes each job, with zero samples and the reason as its
    // error.
    if (!loaded->unavailable.isEmpty()) {
        emit engine->finished(job, 0, loaded->unavailable);
        return;
    }
    QString error;
    for (const SynthesisPiece& current : next.request.pieces) {
        if (cancelled())
            return;
        cst_voice* voice = voiceFor(current.voice);
        if (!voice) {
            error =
                QStringLiteral("The voice \"%1\" of flite cannot be loaded.").arg(current.voice);
            continue;
        }
        if (!speakPiece(current, voice, error))
            return;
    }
    emitAudio(true);
    emit engine->finished(job, batch.samples(), error);
}

// False when the job was cancelled part-way.
bool FliteEngine::Worker::speakPiece(const SynthesisPiece& current, cst_voice* voice,
                                     QString& error)
{
    // Resets the per-piece state, sets up an utterance with this piece's rate and pitch, and runs
    // synthesis. The utterance is deleted on every path before returning.
    const FliteLibrary& f = flite();
    text = fliteText(current.text);
    piece = &current;
    pieceStart = batch.samples();
    pieceTaken = 0;
    pieceCut = -1;
    marksTaken = false;
    rateProblem.clear();
    gain = SpeechScale::volumeFactor(current.volume);

    utterance = f.newUtterance();
    f.setInputText(utterance, text.bytes.constData());
    f.initUtterance(utterance, voice);
    cst_features* features = utterance->features;
    // Relative to the voice's own settings, so that the normal rate and pitch leave its sound
    // exactly as flite makes it.
    const double stretch = f.paramFloat(voice->features, "duration_stretch", 1.0f) *
                           SpeechScale::lengthFactor(current.rate);
    // Example: a voice whose own stretch is 1.1, spoken at a rate whose length factor is 0.8, gets
    // 0.88.
    f.setFloat(features, "duration_stretch", float(stretch));
    // Example: a voice whose target mean is 100 Hz, given a pitch factor of 1.2, gets 120; a voice
    // without that feature gets 1.2 itself as f0_shift.
    const double pitch = SpeechScale::pitchFactor(current.pitch);
    // Unit-selection and diphone voices take a target mean; the statistical ones a shift of
    // their own.
    if (f.present(voice->features, "int_f0_target_mean"))
        f.setFloat(features, "int_f0_target_mean",
                   float(f.paramFloat(voice->features, "int_f0_target_mean", 100.0f) * pitch));
    else
        f.setFloat(features, "f0_shift", float(pitch));
    // The callback is a static function, so it gets this worker back through userdata.
    cst_audio_streaming_info* streaming = f.newStreamingInfo();
    streaming->asc = &Worker::streamed;
    streaming->userdata = this;
    // The utterance owns it from here.
    f.set(features, "streaming_info", f.streamingInfoValue(streaming));

    std::srand(kNoiseSeed);
    // For voices that stream, streamed is called from within this call.
    f.synth(utterance);
    // marksTaken tells whether streamed ran at all. If it did, the samples are already in the
    // batch, and the final wave is not read again.
    if (!cancelled() && !marksTaken) {
        // Voices that do not stream hand over the whole wave at the end.
        takeMarks(utterance);
        const cst_wave* wave = f.wave(utterance);
        // An empty wave adds no samples, but its marks were still taken above.
        if (wave && wave->num_samples > 0) {
            if (wave->sample_rate != kSampleRate)
                rateProblem = QStringLiteral("The flite voice \"%1\" speaks at %2 Hz.")
                                  .arg(current.voice)
                                  .arg(wave->sample_rate);
            else
                takeSamples(wave->samples, wave->num_samples);
        }
    }
    f.deleteUtterance(utterance);
    utterance = nullptr;
    piece = nullptr;
    // A cancel during synthesis also drops the piece's error; runJob then returns without
    // finishing the job.
    if (cancelled())
        return false;
    if (!rateProblem.isEmpty())
        error = rateProblem;
    return true;
}

// Receives the wave's samples from start to start + size. It returns STOP on a cancel or on a
// sample rate other than kSampleRate, and CONT to ask for more. The last flag goes unused because
// runJob hands on the final batch.
int FliteEngine::Worker::streamed(const cst_wave* wave, int start, int size, int,
                                  cst_audio_streaming_info* info)
{
    auto* worker = static_cast<Worker*>(info->userdata);
    if (worker->cancelled())
        return CST_AUDIO_STREAM_STOP;
    // The piece's marks go into the batch before its first samples.
    if (!worker->marksTaken)
        worker->takeMarks(worker->utterance);
    if (wave->sample_rate != kSampleRate) {
        worker->rateProblem = QStringLiteral("The flite voice \"%1\" speaks at %2 Hz.")
                                  .arg(worker->piece->voice)
                                  .arg(wave->sample_rate);
        return CST_AUDIO_STREAM_STOP;
    }
    worker->takeSamples(wave->samples + start, size);
    return CST_AUDIO_STREAM_CONT;
}

// Walks the tokens in order and finds each name in the piece's bytes from a moving cursor. A token
// with an empty name, a name not found, or no word is skipped without moving the cursor. A word
// starts where the segment before its first segment ends. lastEnd becomes the latest segment end
// over the token's words.
void FliteEngine::Worker::takeMarks(const cst_utterance* utterance)
{
    marksTaken = true;
    if (!utterance)
        return;
    const FliteLibrary& f = flite();
    qsizetype cursor = 0;
    qint64 lastStart = 0;
    double lastEnd = 0;
    for (cst_item* token = f.relationHead(f.relation(utterance, "Token")); token;
         token = f.itemNext(token)) {
        // A token's name is its own text without the punctuation around it.
        const QByteArray name(f.itemString(token, "name"));
        // Searching from the cursor keeps repeated words apart: a second "the" is found after the
        // first.
        const qsizetype at = name.isEmpty() ? -1 : text.bytes.indexOf(name, cursor);
        cst_item* word = f.itemDaughter(f.itemAs(token, "Token"));
        if (at < 0 || !word)
            continue;
        cursor = at + name.size();
        const double start =
            f.pathFloat(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
        for (cst_item* each = word; each; each = f.itemNext(each))
            lastEnd = std::max<double>(
                lastEnd, f.pathFloat(each, "R:SylStructure.daughtern.daughtern.R:Segment.end"));
        SynthesisMark mark;
        // Example: a piece that starts at sample 8192, with a word starting at 0.25 s, gives 8192
        // + 4000 = 12192. Taking the max with the previous mark keeps mark samples from going
        // backwards.
        mark.sample = std::max(lastStart, pieceStart + qint64(std::lround(start * kSampleRate)));
        // Position and length are in UTF-16 units of the request text: the offsets of the token's
        // first byte and of the byte just past it, shifted by the piece's offset.
        mark.position = piece->offset + text.offsets.at(at);
        mark.length = text.offsets.at(cursor) - text.offsets.at(at);
        lastStart = mark.sample;
        batch.addMark(mark);
    }
    // Inside a sentence the next piece follows closely, as it would in one voice.
    if (!piece->endPause && lastEnd > 0)
        pieceCut = qint64(std::lround((lastEnd + kInnerPieceTailSeconds) * kSampleRate));
}

// With a cut set, only samples before it are kept. Example: a last word ending at 1.2 s sets the
// cut at lround(1.23 × 16000) = 19680. A chunk of 1000 that arrives with 19000 taken keeps 680,
// and later chunks keep none. Kept samples are scaled by gain.
void FliteEngine::Worker::takeSamples(const short* samples, int count)
{
    if (pieceCut >= 0)
        count = int(std::clamp<qint64>(pieceCut - pieceTaken, 0, count));
    if (count <= 0)
        return;
    batch.append(samples, count, gain);
    pieceTaken += count;
    if (batch.isDue())
        emitAudio(false);
}

// handOn passes the batch's samples and marks to the lambda. The lambda emits from the worker
// thread, so receivers on other threads get queued copies.
void FliteEngine::Worker::emitAudio(bool last)
{
    batch.handOn(last, [this](const QVector<qint16>& samples, const QVector<SynthesisMark>& marks) {
        emit engine->audioReady(job, samples, marks);
    });
}

FliteEngine::FliteEngine(QObject* parent)
    : SpeechEngine(parent), m_worker(std::make_unique<Worker>(this))
{
    // Registered so that the audioReady arguments can cross threads through queued connections.
    qRegisterMetaType<QVector<qint16>>();
    qRegisterMetaType<QVector<SynthesisMark>>();
    // The thread starts last, once the worker is fully built. It captures a raw pointer, which
    // m_worker keeps alive until the destructor has joined.
    m_worker->thread = std::thread([worker = m_worker.get()] { worker->run(); });
}

FliteEngine::~FliteEngine()
{
    // The queue is stopped before the join, so that run's loop can end.
    m_worker->queue.stop();
    m_worker->thread.join();
}

// A function-local static, created on first use and destroyed at exit.
FliteEngine& FliteEngine::instance()
{
    static FliteEngine engine;
    return engine;
}

void FliteEngine::startAhead()
{
    const std::lock_guard<std::mutex> load(loadMutex);
    loadFlite();
}

QString FliteEngine::unavailableReason()
{
    // Blocks until the worker has loaded flite, so loaded is set when it is read.
    m_worker->queue.waitUntilStarted();
    return m_worker->loaded->unavailable;
}

QVector<EngineVoice> FliteEngine::voices()
{
    m_worker->queue.waitUntilStarted();
    if (!m_worker->loaded->unavailable.isEmpty())
        throw Failure(FailureNumber::kComponentFailure, m_worker->loaded->unavailable);
    QVector<EngineVoice> result;
    for (const LoadedVoice& loaded : m_worker->loaded->voices) {
        EngineVoice voice;
        voice.identifier = loaded.identifier;
        // The display name is the library name, e.g. cmu_us_kal16.
        voice.name = loaded.identifier.mid(kIdentifierPrefix.size());
        voice.languages = {QStringLiteral("en-us"), QStringLiteral("en")};
        voice.engine = QStringLiteral("flite");
        result.append(voice);
    }
    return result;
}

int FliteEngine::sampleRate()
{
    return kSampleRate;
}

quint64 FliteEngine::synthesize(const SynthesisRequest& request)
{
    // Returns the job's id at once; the worker speaks the job later.
    return m_worker->queue.push(request);
}

void FliteEngine::cancel(quint64 job)
{
    m_worker->queue.cancel(job);
}

} // namespace korvo
