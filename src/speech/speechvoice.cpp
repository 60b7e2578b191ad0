/*
 * Drives speech from text either to a sound output or to a SpeechSink. Speak builds a SpeechPlan
 * and queues a Stream, and pump asks the engine for one Job per segment of the front streams while
 * canRequestMore and nextIsDue allow it. Results come back queued through onAudio and onFinished.
 * For a file, audio is written at once and Sentence and Word carry the file's position. For the
 * sound card, audio goes to the output and Marks keyed by output sample wait until deliverMarks
 * finds them played; scheduleMarks sets the timer that calls it. m_generation rises whenever jobs
 * and output are dropped, so code that emits a signal checks it afterwards and stops if a slot
 * purged, skipped or restarted.
 */
#include "speech/speechvoice.h"

#include "core/failure.h"
#include "platform/combinedengine.h"
#include "platform/pulsesoundsystem.h"
#include "platform/soundoutput.h"
#include "platform/soundsystem.h"
#include "platform/speechengine.h"
#include "speech/speechplan.h"
#include "speech/speechsink.h"
#include "speech/voicetokenmatch.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvo {

namespace {

// Sound-card positions count bytes of the engine's mono 16-bit audio.
constexpr qint64 kBytesPerSample = 2;
// Jobs a file stream keeps in flight, so that the worker never waits for the writer.
constexpr int kFileJobsAhead = 2;
// While speech is heard, its position is checked at least this often.
constexpr int kMarkCheckMs = 100;
// The next sentence is synthesised when this much of the current one is left to hear, plus
// what making it is expected to take, with room to spare.
constexpr int kLeadMs = 500;
// Example: with 10 ms measured per character and a 200-character segment, the next request goes
// out when 500 + 1.5 × 2000 = 3500 ms of audio is left to hear.
constexpr double kLeadSpare = 1.5;
// How much the newest measure of the engine's speed counts.
constexpr double kSpeedWeight = 0.5;
// While the sound card stands still, it is checked this often.
constexpr int kIdlePollMs = 10;
// espeak-ng speaks no slower than this.
constexpr int kSlowestWordsPerMinute = 80;

// The message is the standard invalid-argument text followed by the detail.
[[noreturn]] void invalidArgument(const QString& detail)
{
    throw Failure(FailureNumber::kInvalidArgument,
                  standardFailureText(FailureNumber::kInvalidArgument) + QStringLiteral(": ") +
                      detail);
}

// value, when it lies within low..high; otherwise the failure of an invalid argument.
int within(int value, int low, int high, const char* what)
{
    if (value < low || value > high)
        invalidArgument(QStringLiteral("the %1 %2 is outside %3..%4")
                            .arg(QLatin1String(what))
                            .arg(value)
                            .arg(low)
                            .arg(high));
    return value;
}

// Rate -10..10 scales 175 words per minute by 3^(rate/10): 0 gives 175 and 10 gives 525, while -10
// gives 58, which the floor raises to 80.
int wordsPerMinute(int rate)
{
    return std::max(kSlowestWordsPerMinute, int(std::lround(175.0 * std::pow(3.0, rate / 10.0))));
}

// Maps -10..10 to 0..100 in steps of 5: -10 gives 0, 0 gives 50, 10 gives 100; the clamp only
// matters outside that range.
int enginePitch(int pitch)
{
    return std::clamp(50 + 5 * pitch, 0, 100);
}

} // namespace

// One text given to Speak, with how far its requests have got and what of it has been heard.
struct SpeechVoice::Stream
{
    long number = 0;
    std::unique_ptr<SpeechPlan> plan;
    int nextSentence = 0;
    QVector<SpeechSegment> segments; // of the sentence being requested, not yet requested
    bool allRequested = false;
    // Where the stream's audio starts on the current output, once it has some there; after
    // a skip it lies before the output's start by what was heard before.
    bool placed = false;
    qint64 startSample = 0;
    // -1 until a sentence of this stream is heard, or reported for a file.
    int heardSentence = -1;
    int heardWord = -1; // spoken-text position of the word being heard in that sentence
};

// One engine request for one segment. For a file it is removed when it finishes; for the sound
// card it is removed once it is both finished and heard, whichever of onFinished or deliverMarks
// comes second.
struct SpeechVoice::Job
{
    quint64 id = 0;
    long stream = 0;
    int sentence = 0;
    bool startsSentence = false;
    bool lastOfStream = false;
    qint64 startSample = -1; // on the output, once its audio arrived
    qint64 received = 0;
    bool finished = false;
    // Set when the job's JobStart mark is delivered.
    bool heard = false;
    // When it was asked for, and its characters: how fast the engine is.
    QElapsedTimer requested;
    int characters = 0;
};

// An event waiting for the output to play up to sample; m_marks is kept sorted by sample through
// addMark.
struct SpeechVoice::Mark
{
    enum Kind { JobStart, WordStart, StreamEnd };
    qint64 sample = 0;
    Kind kind = JobStart;
    long stream = 0;
    quint64 job = 0;
    int position = 0; // spoken text
    int length = 0;
};

SpeechVoice::SpeechVoice(QObject* parent)
    : SpeechVoice(CombinedEngine::instance(), PulseSoundSystem::instance(), parent)
{
}

SpeechVoice::SpeechVoice(SpeechEngine& engine, SoundSystem& sound, QObject* parent)
    : QObject(parent), m_engine(engine), m_sound(sound)
{
    // With queued connections, engine results arrive through the event loop rather than inside
    // synthesize, so requestSegment has stored its job before onAudio or onFinished looks it up.
    connect(&m_engine, &SpeechEngine::audioReady, this, &SpeechVoice::onAudio,
            Qt::QueuedConnection);
    connect(&m_engine, &SpeechEngine::finished, this, &SpeechVoice::onFinished,
            Qt::QueuedConnection);
    m_markTimer.setSingleShot(true);
    m_markTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_markTimer, &QTimer::timeout, this, &SpeechVoice::deliverMarks);
}

SpeechVoice::~SpeechVoice()
{
    // Jobs still in flight are cancelled so that the engine does not keep working for a voice that
    // is gone.
    for (const Job& job : m_jobs)
        m_engine.cancel(job.id);
}

QList<SpeechVoiceToken> SpeechVoice::GetVoices(const QString& required, const QString& optional)
{
    return matchingVoiceTokens(speechVoiceTokens(m_engine.voices()), required, optional);
}

const SpeechVoiceToken& SpeechVoice::currentVoice() const
{
    // The default voice is chosen on first use and then kept; with no voice installed this throws
    // each time.
    if (m_voice.isNull()) {
        m_voice = defaultVoiceToken(speechVoiceTokens(m_engine.voices()));
        if (m_voice.isNull())
            throw Failure(FailureNumber::kComponentFailure,
                          QStringLiteral("No speech voice is installed."));
    }
    return m_voice;
}

QStringList SpeechVoice::leftOutVoices()
{
    // The engine's own left-out voices are always listed; the token-level ones only while the
    // engine is available.
    QStringList all = m_engine.leftOutVoices();
    if (m_engine.unavailableReason().isEmpty())
        all += leftOutVoiceTokens(m_engine.voices());
    return all;
}

SpeechVoiceToken SpeechVoice::Voice() const
{
    return currentVoice();
}

bool SpeechVoice::reportsWords() const
{
    return currentVoice().wordMarks;
}

void SpeechVoice::setVoice(const SpeechVoiceToken& token)
{
    const QList<SpeechVoiceToken> tokens = speechVoiceTokens(m_engine.voices());
    if (!tokens.contains(token))
        throw Failure(FailureNumber::kVoiceNotInstalled,
                      QStringLiteral("The voice \"%1\" is not installed.").arg(token.Id));
    m_voice = token;
}

int SpeechVoice::Priority() const
{
    return m_priority;
}

void SpeechVoice::setPriority(int priority)
{
    m_priority = within(priority, 0, 2, "priority");
}

int SpeechVoice::Rate() const
{
    return m_rate;
}

void SpeechVoice::setRate(int rate)
{
    within(rate, -10, 10, "rate");
    // Audio already made keeps its old rate, so a change while paused is marked for remaking on
    // Resume; otherwise the new rate applies from the next request.
    if (m_paused && rate != m_rate)
        m_remakeOnResume = true;
    m_rate = rate;
}

int SpeechVoice::Volume() const
{
    return m_volume;
}

void SpeechVoice::setVolume(int volume)
{
    m_volume = within(volume, 0, 100, "volume");
    // On the sound card the volume changes at once; a file gets it baked into each later request,
    // as requestSegment shows.
    if (m_output)
        m_output->setVolume(volume);
}

SpeechSink* SpeechVoice::AudioOutputStream() const
{
    return m_file;
}

void SpeechVoice::setAudioOutputStream(SpeechSink* stream)
{
    if (stream == m_file)
        return;
    // Speech in progress cannot move to another output half-way: it stops.
    purge();
    m_file = stream;
}

bool SpeechVoice::toFile() const
{
    return m_file != nullptr;
}

bool SpeechVoice::isSpeaking() const
{
    return !m_streams.empty();
}

long SpeechVoice::Speak(const QString& text, int flags)
{
    // All checks run before the purge, so a failing text or a missing voice leaves speech already
    // queued untouched.
    const QString unavailable = m_engine.unavailableReason();
    if (!unavailable.isEmpty())
        throw Failure(FailureNumber::kComponentFailure, unavailable);
    if (m_file && !m_file->isOpen())
        invalidArgument(QStringLiteral("the audio output stream is not open"));
    auto plan = std::make_unique<SpeechPlan>(text, (flags & SVSFIsXML) != 0);
    // Called only so that it throws here when no voice is installed.
    currentVoice();

    if (flags & SVSFPurgeBeforeSpeak)
        purge();
    // A failure left from earlier speech is forgotten, so this call's wait does not throw it.
    m_failure.reset();
    auto stream = std::make_unique<Stream>();
    stream->number = ++m_lastStream;
    stream->plan = std::move(plan);
    const long number = stream->number;
    m_streams.push_back(std::move(stream));
    pump();
    scheduleMarks();
    // A synchronous call waits with no time limit, and WaitUntilDone rethrows any failure met
    // while speaking.
    if (!(flags & SVSFlagsAsync))
        WaitUntilDone(-1);
    return number;
}

void SpeechVoice::Pause()
{
    if (m_paused)
        return;
    // Paused, canRequestMore refuses new jobs and the timer is stopped, so no marks are delivered;
    // jobs in flight still deliver their audio to the paused output.
    m_paused = true;
    if (m_output)
        m_output->setPaused(true);
    m_markTimer.stop();
}

void SpeechVoice::Resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    if (m_remakeOnResume) {
        m_remakeOnResume = false;
        // The new rate is heard at once: the rest of the sentence is made again from the word
        // being heard.
        if (!toFile() && !m_streams.empty()) {
            Stream& current = *m_streams.front();
            // Without a heard sentence, restarting begins at the first sentence not yet heard;
            // restartStream runs pump and scheduleMarks itself, and because the output was dropped
            // the new one is created unpaused.
            restartStream(current.heardSentence >= 0 ? current.heardSentence
                                                     : firstUnheardSentence(current),
                          current.heardWord);
            return;
        }
    }
    if (m_output)
        m_output->setPaused(false);
    pump();
    scheduleMarks();
}

void SpeechVoice::dropAudioAfterHeard(Stream& current)
{
    // What was heard of the stream so far keeps counting in its positions.
    const qint64 played = m_output ? m_output->playedSamples() : 0;
    // Example: a stream placed at sample 1000 on an output that has played 4000 has heard 3000
    // samples. startSample becomes -3000, so on the new output, which starts at 0, a mark at
    // sample s reports (s + 3000) × 2 bytes and positions carry on. Other streams go back to their
    // start.
    const qint64 heard = current.placed ? std::max<qint64>(0, played - current.startSample) : 0;

    stopEngineAndOutput();
    for (auto& stream : m_streams) {
        stream->segments.clear();
        stream->allRequested = false;
        stream->placed = false;
        if (stream.get() != &current) {
            stream->nextSentence = 0;
            stream->heardSentence = -1;
            stream->heardWord = -1;
        }
    }
    current.placed = !toFile() && heard > 0;
    current.startSample = -heard;
}

int SpeechVoice::firstUnheardSentence(const Stream& stream) const
{
    // The earliest of the pending segments, the next sentence and every job still in flight,
    // capped at the sentence count.
    int sentence = stream.segments.isEmpty() ? stream.nextSentence : stream.segments[0].sentence;
    for (const Job& job : m_jobs) {
        if (job.stream == stream.number)
            sentence = std::min(sentence, job.sentence);
    }
    return std::min(sentence, stream.plan->sentenceCount());
}

void SpeechVoice::restartStream(int sentence, int fromWord)
{
    Stream& current = *m_streams.front();
    dropAudioAfterHeard(current);
    current.nextSentence = sentence;
    if (sentence < current.plan->sentenceCount()) {
        current.heardSentence = sentence;
        current.nextSentence = sentence + 1;
        // fromWord, when not negative, trims the first sentence's segments so synthesis starts at
        // that word.
        current.segments = current.plan->segments(sentence);
        if (fromWord >= 0)
            current.segments = segmentsFrom(current.segments, fromWord);
    }
    pump();
    scheduleMarks();
}

QVector<SpeechSegment> SpeechVoice::segmentsFrom(const QVector<SpeechSegment>& segments,
                                                 int position)
{
    QVector<SpeechSegment> rest;
    for (SpeechSegment segment : segments) {
        QVector<SpeechPlanPiece> pieces;
        // Example: pieces [0,10) and [10,20) with position 15 become a single piece [15,20).
        for (SpeechPlanPiece piece : segment.pieces) {
            const int end = piece.start + piece.length;
            if (end <= position)
                continue;
            if (piece.start < position) {
                piece.length = end - position;
                piece.start = position;
            }
            pieces.append(piece);
        }
        // A segment left with no pieces is dropped, except the sentence's last one.
        if (pieces.isEmpty() && !segment.endsSentence)
            continue;
        // The sentence is already shown; it is not announced again.
        if (segment.pieces.isEmpty() || segment.pieces.first().start < position)
            segment.startsSentence = false;
        segment.pieces = pieces;
        rest.append(segment);
    }
    return rest;
}

int SpeechVoice::Skip(const QString& type, int count)
{
    if (type.compare(QLatin1String("Sentence"), Qt::CaseInsensitive) != 0)
        invalidArgument(QStringLiteral("only sentences can be skipped, not \"%1\"").arg(type));
    if (m_streams.empty())
        return 0;
    Stream& current = *m_streams.front();
    const int total = current.plan->sentenceCount();
    const int from = std::max(current.heardSentence, 0);
    // Example: with sentence 2 of 5 heard, count 10 clamps to target 5 and returns 3; count -5
    // gives target 0 and returns -2. A target equal to the total leaves nothing to request, so
    // pump ends the stream.
    const int target = int(std::clamp<qint64>(qint64(from) + count, 0, total));

    dropAudioAfterHeard(current);
    current.nextSentence = target;
    current.heardWord = -1;
    if (target < total)
        current.heardSentence = target;
    pump();
    scheduleMarks();
    return target - from;
}

bool SpeechVoice::WaitUntilDone(int milliseconds)
{
    // 0 checks without waiting and a negative value waits with no limit; becameIdleIfDone or the
    // timer quits the loop, and every nested wait is listed so that all of them are quit.
    if (!m_streams.empty() && milliseconds != 0) {
        QEventLoop loop;
        QTimer timeout;
        timeout.setSingleShot(true);
        connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (milliseconds > 0)
            timeout.start(milliseconds);
        m_waitLoops.append(&loop);
        loop.exec();
        m_waitLoops.removeOne(&loop);
    }
    // A stored failure is thrown once and then cleared; otherwise the result says whether all
    // speech is done.
    if (m_failure) {
        const Failure failure = *m_failure;
        m_failure.reset();
        throw failure;
    }
    return m_streams.empty();
}

void SpeechVoice::stopEngineAndOutput()
{
    // Results and marks of the dropped jobs are ignored from here on, and callers compare the
    // generation to notice the drop.
    ++m_generation;
    for (const Job& job : m_jobs)
        m_engine.cancel(job.id);
    m_jobs.clear();
    m_marks.clear();
    m_markTimer.stop();
    m_output.reset();
}

void SpeechVoice::purge()
{
    stopEngineAndOutput();
    m_streams.clear();
    becameIdleIfDone();
}

void SpeechVoice::becameIdleIfDone()
{
    if (!m_streams.empty())
        return;
    // The output is kept while marks remain, so the last marks can still be delivered against it.
    if (m_marks.empty())
        m_output.reset();
    for (QEventLoop* loop : std::as_const(m_waitLoops))
        loop->quit();
}

void SpeechVoice::failWith(const Failure& failure)
{
    qWarning().noquote() << "Speech stopped:" << failure.description();
    // The purge quits the wait loops, but their exec only returns after this method has stored
    // m_failure, so the waiters do see it.
    purge();
    m_failure = std::make_unique<Failure>(failure);
}

SpeechVoice::Stream* SpeechVoice::findStream(long number)
{
    for (auto& stream : m_streams) {
        if (stream->number == number)
            return stream.get();
    }
    return nullptr;
}

SpeechVoice::Job* SpeechVoice::findJob(quint64 id)
{
    for (Job& job : m_jobs) {
        if (job.id == id)
            return &job;
    }
    return nullptr;
}

void SpeechVoice::removeJob(quint64 id)
{
    m_jobs.erase(
        std::remove_if(m_jobs.begin(), m_jobs.end(), [id](const Job& job) { return job.id == id; }),
        m_jobs.end());
}

bool SpeechVoice::canRequestMore() const
{
    // To a file two jobs may be in flight; to the sound card only one, so each new segment picks
    // up rate or voice changes made while the previous one plays.
    if (m_paused)
        return false;
    if (toFile())
        return m_jobs.size() < size_t(kFileJobsAhead);
    return m_jobs.empty();
}

bool SpeechVoice::nextIsDue(int characters) const
{
    // The next sentence is made only shortly before the one being heard ends, so that a
    // rate or voice change is heard from the next sentence on.
    return toFile() || !m_output ||
           m_output->writtenSamples() - m_output->playedSamples() <= leadSamples(characters);
}

qint64 SpeechVoice::leadSamples(int characters) const
{
    // Example: before any measure m_msPerCharacter is 0 and the lead is 500 ms, which at a 22050
    // Hz rate is 11025 samples.
    const double making = m_msPerCharacter * characters;
    const double leadMs = kLeadMs + kLeadSpare * making;
    return qint64(leadMs * (m_output ? m_output->sampleRate() : m_engine.sampleRate()) / 1000);
}

int SpeechVoice::nextSegmentCharacters() const
{
    // Estimates the size of the next request: exact from a pending segment, otherwise the next
    // sentence's length in the caller's text (mark-up included), capped at kMaxSegmentLength.
    for (const auto& stream : m_streams) {
        if (stream->allRequested)
            continue;
        if (!stream->segments.isEmpty()) {
            int characters = 0;
            for (const SpeechPlanPiece& piece : stream->segments.first().pieces)
                characters += piece.length;
            return characters;
        }
        if (stream->nextSentence < stream->plan->sentenceCount())
            return std::min(stream->plan->sourceRange(stream->nextSentence).length,
                            SpeechPlan::kMaxSegmentLength);
        return 0;
    }
    return 0;
}

bool SpeechVoice::waitsForSynthesis() const
{
    return std::any_of(m_streams.begin(), m_streams.end(),
                       [](const auto& stream) { return !stream->allRequested; });
}

void SpeechVoice::pump()
{
    // Each turn either requests one segment, marks a stream fully requested, or returns.
    while (canRequestMore()) {
        Stream* stream = nullptr;
        for (auto& candidate : m_streams) {
            if (!candidate->allRequested) {
                stream = candidate.get();
                break;
            }
            // A file takes one text at a time, so that its events keep their order.
            if (toFile())
                return;
        }
        if (!stream)
            return;
        if (stream->segments.isEmpty() && stream->nextSentence < stream->plan->sentenceCount())
            stream->segments = stream->plan->segments(stream->nextSentence++);
        // Reached when a stream has nothing left to ask for without having sent a last job, for
        // example an empty text or a Skip to its end.
        if (stream->segments.isEmpty()) {
            stream->allRequested = true;
            endStreamLater(*stream);
            continue;
        }
        if (!nextIsDue(nextSegmentCharacters()))
            return;
        requestSegment(*stream);
    }
}

void SpeechVoice::requestSegment(Stream& stream)
{
    const SpeechSegment segment = stream.segments.takeFirst();
    const QString& text = stream.plan->spokenText();
    SynthesisRequest request;
    for (const SpeechPlanPiece& piece : segment.pieces) {
        SynthesisPiece synthesis;
        synthesis.text = text.mid(piece.start, piece.length);
        synthesis.voice = engineVoiceFor(int(piece.script));
        synthesis.rate = wordsPerMinute(m_rate);
        // On the sound card the stream's volume does it, so that changes are heard at once.
        synthesis.volume = toFile() ? m_volume : 100;
        synthesis.pitch = enginePitch(piece.pitch);
        synthesis.offset = piece.start;
        request.pieces.append(synthesis);
    }
    if (!request.pieces.isEmpty())
        request.pieces.last().endPause = segment.endsSentence;
    request.prompt = !toFile();

    Job job;
    for (const SynthesisPiece& piece : std::as_const(request.pieces))
        job.characters += int(piece.text.size());
    job.requested.start();
    job.id = m_engine.synthesize(request);
    job.stream = stream.number;
    job.sentence = segment.sentence;
    job.startsSentence = segment.startsSentence;
    // Example: the last segment of the last sentence leaves no pending segments and nextSentence
    // equal to the count, so its job closes the stream.
    job.lastOfStream =
        stream.segments.isEmpty() && stream.nextSentence >= stream.plan->sentenceCount();
    if (job.lastOfStream)
        stream.allRequested = true;
    m_jobs.push_back(job);
}

void SpeechVoice::endStreamLater(Stream& stream)
{
    // No more audio comes for it: it ends once everything before it is heard.
    Mark mark;
    mark.kind = Mark::StreamEnd;
    mark.stream = stream.number;
    // For a file the mark sits at sample 0; deliverMarks treats everything as played for a file,
    // so it is delivered at the next wake.
    mark.sample = (m_output && !toFile()) ? m_output->writtenSamples() : 0;
    addMark(mark);
}

QString SpeechVoice::engineVoiceFor(int script) const
{
    const SpeechVoiceToken& voice = currentVoice();
    if (script == int(Script::Latin) && !voice.latinVoice.isEmpty())
        return voice.latinVoice;
    if (script == int(Script::Han) && !voice.hanVoice.isEmpty())
        return voice.hanVoice;
    return voice.engineVoice;
}

void SpeechVoice::ensureOutput()
{
    if (!m_output)
        m_output = m_sound.createOutput(m_engine.sampleRate(), m_volume, m_paused);
}

void SpeechVoice::addMark(const Mark& mark)
{
    // upper_bound inserts after marks with the same sample, so a JobStart added before its words
    // is delivered before them.
    const auto at =
        std::upper_bound(m_marks.begin(), m_marks.end(), mark.sample,
                         [](qint64 sample, const Mark& queued) { return sample < queued.sample; });
    m_marks.insert(at, mark);
}

qint64 SpeechVoice::writeToFile(const qint16* samples, qsizetype count)
{
    if (count > 0)
        m_file->writeSamples(samples, count, m_engine.sampleRate());
    return count;
}

void SpeechVoice::onAudio(quint64 id, const QVector<qint16>& samples,
                          const QVector<SynthesisMark>& marks)
{
    Job* job = findJob(id);
    if (!job)
        return; // cancelled
    Stream* stream = findStream(job->stream);
    if (!stream)
        return;
    const long number = stream->number;

    if (toFile()) {
        const quint64 generation = m_generation;
        try {
            if (job->startSample < 0) {
                job->startSample = 0;
                if (job->startsSentence) {
                    stream->heardSentence = job->sentence;
                    const TextRange range = stream->plan->sourceRange(job->sentence);
                    // Sentence is emitted before any of its audio is written, so Seek gives where
                    // that audio starts.
                    emit Sentence(number, m_file->Seek(0, 1), range.start, range.length);
                    // A slot that purged or skipped has dropped this job and stream, so job and
                    // stream must not be touched after this.
                    if (generation != m_generation)
                        return;
                }
            }
            // Each word is reported where its audio starts in the file.
            const qint64 chunkStart = job->received;
            qsizetype done = 0;
            for (const SynthesisMark& mark : marks) {
                const qsizetype upTo = std::clamp<qsizetype>(qsizetype(mark.sample - chunkStart),
                                                             done, samples.size());
                done += writeToFile(samples.constData() + done, upTo - done);
                const TextRange range = stream->plan->wordRangeOf(mark.position, mark.length);
                if (range.length == 0)
                    continue;
                emit Word(number, m_file->Seek(0, 1), range.start, range.length);
                if (generation != m_generation)
                    return;
            }
            writeToFile(samples.constData() + done, samples.size() - done);
            job->received += samples.size();
        } catch (const Failure& failure) {
            failWith(failure);
        }
        return;
    }

    ensureOutput();
    if (job->startSample < 0) {
        // A job's first chunk places it at the output's current write position, and the stream's
        // first job places the stream there.
        job->startSample = m_output->writtenSamples();
        if (!stream->placed) {
            stream->placed = true;
            stream->startSample = job->startSample;
        }
        Mark start;
        start.kind = Mark::JobStart;
        start.stream = number;
        start.job = id;
        start.sample = job->startSample;
        addMark(start);
    }
    for (const SynthesisMark& mark : marks) {
        Mark word;
        word.kind = Mark::WordStart;
        word.stream = number;
        // A word's output sample is the job's start plus the word's offset within the job.
        word.sample = job->startSample + mark.sample;
        word.position = mark.position;
        word.length = mark.length;
        addMark(word);
    }
    m_output->write(samples.constData(), samples.size());
    job->received += samples.size();
    scheduleMarks();
}

void SpeechVoice::onFinished(quint64 id, qint64 samples, const QString& error)
{
    Job* job = findJob(id);
    if (!job)
        return;
    if (!error.isEmpty()) {
        // What was asked cannot be said: the speech stops rather than go on with a gap.
        failWith(Failure(FailureNumber::kComponentFailure, error));
        if (!toFile())
            emit failed(error);
        return;
    }
    job->finished = true;
    if (!toFile() && job->characters > 0) {
        const double measured = double(job->requested.elapsed()) / job->characters;
        // Example of the running average with weight 0.5: a previous 10 ms per character and a new
        // measure of 20 give 15. Only sound-card jobs are measured, since file jobs run ahead of
        // any listening.
        m_msPerCharacter = m_msPerCharacter <= 0
                               ? measured
                               : kSpeedWeight * measured + (1 - kSpeedWeight) * m_msPerCharacter;
    }
    Stream* stream = findStream(job->stream);

    if (toFile()) {
        const Job done = *job;
        removeJob(id);
        // A sentence whose job gave no audio never passed through onAudio, so its Sentence event
        // is sent here.
        if (stream && done.startSample < 0 && done.startsSentence) {
            // A sentence with nothing to hear still shows where it is.
            stream->heardSentence = done.sentence;
            const TextRange range = stream->plan->sourceRange(done.sentence);
            const quint64 generation = m_generation;
            emit Sentence(stream->number, m_file->Seek(0, 1), range.start, range.length);
            if (generation != m_generation)
                return;
        }
        if (stream && done.lastOfStream) {
            try {
                // The last job flushes the file, so the position sent with EndStream is the audio
                // size on disk; the stream is removed before the signal, so slots already see it
                // gone.
                m_file->flush();
            } catch (const Failure& failure) {
                failWith(failure);
                return;
            }
            const long number = stream->number;
            const qint64 position = m_file->Seek(0, 1);
            m_streams.pop_front();
            const quint64 generation = m_generation;
            emit EndStream(number, position);
            if (generation != m_generation)
                return;
            becameIdleIfDone();
        }
        pump();
        scheduleMarks();
        return;
    }

    ensureOutput();
    // A job with no audio still gets a JobStart at the current write position, so its sentence is
    // announced.
    if (job->startSample < 0) {
        job->startSample = m_output->writtenSamples();
        if (stream && !stream->placed) {
            stream->placed = true;
            stream->startSample = job->startSample;
        }
        Mark start;
        start.kind = Mark::JobStart;
        start.stream = job->stream;
        start.job = id;
        start.sample = job->startSample;
        addMark(start);
    }
    if (stream && job->lastOfStream) {
        Mark end;
        end.kind = Mark::StreamEnd;
        end.stream = job->stream;
        // The stream ends after the job's last sample: its start plus the total the engine made.
        end.sample = job->startSample + samples;
        addMark(end);
    }
    // If its JobStart was not yet delivered, deliverMarks removes the job later, because finished
    // is now set.
    if (job->heard)
        removeJob(id);
    // The next piece is only asked for once this one is heard: play it even if short.
    m_output->trigger();
    pump();
    scheduleMarks();
}

void SpeechVoice::scheduleMarks()
{
    if (m_paused) {
        m_markTimer.stop();
        return;
    }
    if (toFile() || !m_output) {
        if (m_marks.empty())
            m_markTimer.stop();
        else
            m_markTimer.start(0);
        return;
    }
    // Wake when the next mark's first sample has played, or when the next sentence is due
    // to be made; poll gently while the sound card stands still.
    const qint64 played = m_output->playedSamples();
    const int rate = m_output->sampleRate();
    // A refill wake is needed only when no job is in flight and some stream still has segments to
    // request.
    const bool refills = m_jobs.empty() && waitsForSynthesis();
    const qint64 lead = refills ? leadSamples(nextSegmentCharacters()) : 0;
    if (m_marks.empty() && !refills) {
        m_markTimer.stop();
        return;
    }
    qint64 ahead = std::numeric_limits<qint64>::max();
    if (!m_marks.empty())
        ahead = m_marks.front().sample + 1 - played;
    if (refills)
        ahead = std::min(ahead, m_output->writtenSamples() - lead - played);
    qint64 wait = 0;
    if (ahead > 0)
        wait = std::clamp<qint64>((ahead * 1000 + rate - 1) / rate,
                                  played == m_lastPolled ? kIdlePollMs : 1, kMarkCheckMs);
    m_lastPolled = played;
    m_markTimer.start(int(wait));
}

void SpeechVoice::deliverMarks()
{
    const quint64 generation = m_generation;
    qint64 played = std::numeric_limits<qint64>::max();
    // For a file every mark is due at once; on the sound card with no output, played is 0.
    if (m_output && !toFile())
        played = m_output->playedSamples();
    else if (!toFile())
        played = 0;

    const qint64 written = m_output ? m_output->writtenSamples() : 0;
    // A sentence or word is heard once its first sample has played; a text ends once its
    // last sample has.
    const auto due = [played, written](const Mark& mark) {
        // A JobStart or WordStart exactly at played is due only when nothing after it is written,
        // as for a job with no audio; a StreamEnd there is due because all its audio has played.
        return mark.sample < played ||
               (mark.sample == played && (mark.kind == Mark::StreamEnd || mark.sample >= written));
    };
    // A slot may pause the voice, which stops delivery between marks.
    while (!m_marks.empty() && due(m_marks.front()) && !m_paused) {
        const Mark mark = m_marks.front();
        m_marks.pop_front();
        Stream* stream = findStream(mark.stream);
        if (!stream)
            continue;
        // Positions are in bytes from the stream's start; a stream not yet placed reports 0.
        const qint64 start = stream->placed ? stream->startSample : mark.sample;
        const qint64 position =
            toFile() ? m_file->Seek(0, 1) : (mark.sample - start) * kBytesPerSample;
        switch (mark.kind) {
        case Mark::JobStart: {
            Job* job = findJob(mark.job);
            if (!job)
                break;
            job->heard = true;
            const bool startsSentence = job->startsSentence;
            const int sentence = job->sentence;
            // An unfinished job stays; onFinished removes it later, since heard is now set.
            if (job->finished)
                removeJob(mark.job);
            if (startsSentence) {
                stream->heardSentence = sentence;
                stream->heardWord = -1;
                const TextRange range = stream->plan->sourceRange(sentence);
                emit Sentence(mark.stream, position, range.start, range.length);
            }
            break;
        }
        case Mark::WordStart: {
            stream->heardWord = mark.position;
            const TextRange range = stream->plan->wordRangeOf(mark.position, mark.length);
            if (range.length > 0)
                emit Word(mark.stream, position, range.start, range.length);
            break;
        }
        case Mark::StreamEnd:
            // The stream is removed before EndStream is emitted, so slots see it gone.
            m_streams.erase(
                std::find_if(m_streams.begin(), m_streams.end(),
                             [stream](const auto& queued) { return queued.get() == stream; }));
            emit EndStream(mark.stream, position);
            break;
        }
        // A slot that dropped jobs, marks or streams ends this pass, since the queue and stream
        // pointers may no longer hold.
        if (generation != m_generation)
            return;
    }
    // After the due marks, the voice may be idle, may need its next request, and needs the timer
    // set again.
    becameIdleIfDone();
    pump();
    scheduleMarks();
}

} // namespace korvo
