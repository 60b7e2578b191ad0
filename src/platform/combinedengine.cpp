/*
 * Splits each request into parts, one per run of consecutive pieces whose voices belong to one
 * member engine, submits the parts to the members and joins their audio into one stream at
 * kSampleRate. Member signals arrive on the members' threads through direct connections; onAudio
 * and onFinished convert and hold the audio in its part, then call handOn, which emits only the
 * front job's current part, so jobs come out whole and in request order. Everything touching
 * m_jobs holds m_mutex.
 */
#include "platform/combinedengine.h"

#include "core/failure.h"
#include "platform/declaredengine.h"
#include "platform/espeakengine.h"
#include "platform/fliteengine.h"
#include "platform/resampler.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <memory>

namespace korvo {

// member indexes m_members and id is that member's own job number, valid once submitted is set;
// handedOn counts the part's samples, at kSampleRate, already emitted, so the next chunk starts at
// handedOn plus the size of held.
struct CombinedEngine::Part
{
    int member = 0;
    SynthesisRequest request;
    quint64 id = 0;
    bool submitted = false;
    bool finished = false;
    std::unique_ptr<Resampler> resampler;
    // Output not handed on yet, and the marks in it, counted from the part's start.
    QVector<qint16> held;
    QVector<SynthesisMark> marks;
    qint64 handedOn = 0;
};

// current indexes the part being handed on now; error keeps the first failure any of the job's
// parts reported.
struct CombinedEngine::Job
{
    quint64 id = 0;
    std::vector<Part> parts;
    size_t current = 0;
    // Output samples of the parts before the current one.
    qint64 offset = 0;
    QString error;
};

// The member's index is bound into each lambda because member job ids are unique only within one
// member, and findPart matches both.
CombinedEngine::CombinedEngine(const std::vector<Member>& members, QObject* parent)
    : SpeechEngine(parent), m_members(members)
{
    qRegisterMetaType<QVector<qint16>>();
    qRegisterMetaType<QVector<SynthesisMark>>();
    for (int index = 0; index < int(m_members.size()); ++index) {
        SpeechEngine* engine = m_members[size_t(index)].engine;
        // Taken on the member's own thread, where the audio is converted too.
        connect(
            engine, &SpeechEngine::audioReady, this,
            [this, index](quint64 id, const QVector<qint16>& samples,
                          const QVector<SynthesisMark>& marks) {
                onAudio(index, id, samples, marks);
            },
            Qt::DirectConnection);
        connect(
            engine, &SpeechEngine::finished, this,
            [this, index](quint64 id, qint64 samples, const QString& error) {
                onFinished(index, id, samples, error);
            },
            Qt::DirectConnection);
    }
}

// A member signal that slips in before the connections are cut finds no part in findPart and is
// dropped.
CombinedEngine::~CombinedEngine()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (Job& job : m_jobs) {
        for (Part& part : job.parts) {
            if (part.submitted && !part.finished)
                m_members[size_t(part.member)].engine->cancel(part.id);
        }
    }
    m_jobs.clear();
    for (const Member& member : m_members)
        disconnect(member.engine, nullptr, this, nullptr);
}

// declared is constructed before engine, so it is destroyed after it, and the destructor's cancels
// on it still reach a live object.
CombinedEngine& CombinedEngine::instance()
{
    static DeclaredEngine declared(DeclaredEngine::userFolder(), kSampleRate);
    static CombinedEngine engine(
        {{&EspeakEngine::instance(), true}, {&FliteEngine::instance(), true}, {&declared, false}});
    static const bool stopsWithTheProgram = [] {
        // The programs end with the event loop, while their objects still can.
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                             &declared, &DeclaredEngine::stopAll);
        return true;
    }();
    Q_UNUSED(stopsWithTheProgram);
    return engine;
}

void CombinedEngine::readVoices()
{
    // Done once: an unavailable member keeps the default rate and adds no voices, and only the
    // first reason is kept; an identifier an earlier member listed stays with that member. Any
    // voice found clears the reason.
    std::call_once(m_voicesRead, [this] {
        m_rates.assign(m_members.size(), kSampleRate);
        for (int index = 0; index < int(m_members.size()); ++index) {
            SpeechEngine& engine = *m_members[size_t(index)].engine;
            const QString reason = engine.unavailableReason();
            if (!reason.isEmpty()) {
                if (m_unavailable.isEmpty())
                    m_unavailable = reason;
                continue;
            }
            m_rates[size_t(index)] = engine.sampleRate();
            try {
                for (const EngineVoice& voice : engine.voices()) {
                    if (m_memberOfVoice.contains(voice.identifier))
                        continue;
                    m_memberOfVoice.insert(voice.identifier, index);
                    m_voices.append(voice);
                }
            } catch (const std::exception&) {
                // Reported by its unavailableReason(); its voices are simply not there.
            }
        }
        if (!m_voices.isEmpty())
            m_unavailable.clear();
    });
}

QString CombinedEngine::unavailableReason()
{
    readVoices();
    return m_unavailable;
}

QVector<EngineVoice> CombinedEngine::voices()
{
    readVoices();
    if (!m_unavailable.isEmpty())
        throw Failure(FailureNumber::kComponentFailure, m_unavailable);
    return m_voices;
}

int CombinedEngine::sampleRate()
{
    return kSampleRate;
}

QStringList CombinedEngine::leftOutVoices()
{
    QStringList all;
    for (const Member& member : m_members)
        all += member.engine->leftOutVoices();
    return all;
}

// Example: pieces in espeak, espeak, flite, espeak voices give three parts, [1,2], [3] and [4]. A
// voice no member listed goes to member 0. Each part's request gets the request's prompt and its
// own pieces.
quint64 CombinedEngine::synthesize(const SynthesisRequest& request)
{
    readVoices();
    const std::lock_guard<std::mutex> lock(m_mutex);
    Job job;
    job.id = ++m_lastJob;
    // Runs of pieces with voices of one engine go to that engine together.
    for (const SynthesisPiece& piece : request.pieces) {
        const int member = m_memberOfVoice.value(piece.voice, 0);
        if (job.parts.empty() || job.parts.back().member != member) {
            job.parts.emplace_back();
            job.parts.back().member = member;
            job.parts.back().request.prompt = request.prompt;
        }
        job.parts.back().request.pieces.append(piece);
    }
    m_jobs.push_back(std::move(job));
    dispatch();
    // A job with nothing to say still ends, from the event loop.
    if (m_jobs.back().parts.empty())
        handOnLater();
    return m_lastJob;
}

// Unknown or already ended ids are ignored, and no finished is emitted for a cancelled job.
// dispatch runs again because the in-process turn may now be free.
void CombinedEngine::cancel(quint64 id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto it =
        std::find_if(m_jobs.begin(), m_jobs.end(), [id](const Job& job) { return job.id == id; });
    if (it == m_jobs.end())
        return;
    for (Part& part : it->parts) {
        if (part.submitted && !part.finished)
            m_members[size_t(part.member)].engine->cancel(part.id);
    }
    m_jobs.erase(it);
    dispatch();
    // The next job may be complete already.
    handOnLater();
}

void CombinedEngine::handOnLater()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            const std::lock_guard<std::mutex> lock(m_mutex);
            handOn();
        },
        Qt::QueuedConnection);
}

// Only submitted, unfinished parts match, so late signals of cancelled or ended member jobs are
// dropped.
std::pair<CombinedEngine::Job*, CombinedEngine::Part*> CombinedEngine::findPart(int member,
                                                                                quint64 id)
{
    for (Job& job : m_jobs) {
        for (Part& part : job.parts) {
            if (part.member == member && part.submitted && !part.finished && part.id == id)
                return {&job, &part};
        }
    }
    return {nullptr, nullptr};
}

// Parts of out-of-process members go out as soon as they are walked; an in-process part waits
// while an earlier in-process part is submitted and unfinished. Example: job 1 with parts espeak,
// declared, flite: espeak and declared go out at once; flite, and every in-process part of later
// jobs, waits until espeak finishes.
void CombinedEngine::dispatch()
{
    // The in-process engines take turns: one part at a time, in order.
    bool inProcessBusy = false;
    for (Job& job : m_jobs) {
        for (Part& part : job.parts) {
            const Member& member = m_members[size_t(part.member)];
            if (part.submitted) {
                inProcessBusy = inProcessBusy || (member.inProcess && !part.finished);
                continue;
            }
            if (!job.error.isEmpty())
                break;
            if (member.inProcess) {
                if (inProcessBusy)
                    continue;
                inProcessBusy = true;
            }
            part.id = member.engine->synthesize(part.request);
            part.submitted = true;
        }
    }
}

void CombinedEngine::onAudio(int member, quint64 id, const QVector<qint16>& samples,
                             const QVector<SynthesisMark>& marks)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Part* part = findPart(member, id).second;
    if (!part)
        return;
    const int rate = m_rates[size_t(member)];
    const qint64 start = part->handedOn + part->held.size();
    if (rate == kSampleRate) {
        // Shared rather than copied when nothing is held.
        if (part->held.isEmpty())
            part->held = samples;
        else
            part->held += samples;
    } else {
        // Made on the first chunk and kept for the part, since it may keep samples back between
        // chunks until flush() in onFinished.
        if (!part->resampler)
            part->resampler = std::make_unique<Resampler>(rate, kSampleRate);
        part->resampler->process(samples.constData(), samples.size(), part->held);
    }
    for (SynthesisMark mark : marks) {
        // Example: at a member rate of 16000, sample 8000 becomes 8000 * 22050 / 16000 = 11025.
        // The clamp to start keeps a mark from pointing into audio already handed on.
        if (rate != kSampleRate)
            mark.sample = std::llround(double(mark.sample) * kSampleRate / rate);
        mark.sample = std::max(mark.sample, start);
        part->marks.append(mark);
    }
    handOn();
}

// The member's sample count is ignored: the part's length is what arrived. dispatch runs before
// handOn so a freed in-process turn is taken at once.
void CombinedEngine::onFinished(int member, quint64 id, qint64, const QString& error)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto [job, part] = findPart(member, id);
    if (!part)
        return;
    if (part->resampler)
        part->resampler->flush(part->held);
    part->finished = true;
    if (!error.isEmpty() && job->error.isEmpty())
        job->error = error;
    dispatch();
    handOn();
}

// Marks within the audio emitted so far go out in job positions, and all of them once the part is
// finished. Example: offset 44100, handedOn 2000, 1000 held: end is 3000; a mark at 2500 goes out
// as 46600, one at 3500 waits, or once the part is finished goes out as 47100.
void CombinedEngine::handOnPart(Job& job, Part& part)
{
    const qint64 end = part.handedOn + part.held.size();
    QVector<SynthesisMark> due;
    QVector<SynthesisMark> later;
    for (SynthesisMark mark : std::as_const(part.marks)) {
        if (mark.sample <= end || part.finished) {
            mark.sample = job.offset + std::min(mark.sample, end);
            due.append(mark);
        } else {
            later.append(mark);
        }
    }
    part.marks = later;
    if (!part.held.isEmpty() || !due.isEmpty())
        emit audioReady(job.id, part.held, due);
    part.handedOn = end;
    part.held.clear();
}

void CombinedEngine::endEarly(Job& job)
{
    for (Part& part : job.parts) {
        if (part.submitted && !part.finished)
            m_members[size_t(part.member)].engine->cancel(part.id);
        part.finished = true;
    }
}

// Audio of later jobs waits here until every earlier job has finished.
void CombinedEngine::handOn()
{
    while (!m_jobs.empty()) {
        Job& job = m_jobs.front();
        if (!job.error.isEmpty()) {
            // A failed job gives nothing more; the rest of it is not spoken.
            endEarly(job);
            const quint64 id = job.id;
            const QString error = job.error;
            m_jobs.pop_front();
            // It reports 0 samples even when earlier parts of it were already emitted.
            emit finished(id, 0, error);
            dispatch();
            continue;
        }
        while (job.current < job.parts.size()) {
            Part& part = job.parts[job.current];
            handOnPart(job, part);
            if (!part.finished)
                return;
            // Parts of 1000 and 500 samples end the job with finished(id, 1500); a job without
            // parts ends with 0 samples and no error.
            job.offset += part.handedOn;
            ++job.current;
        }
        const quint64 id = job.id;
        const qint64 samples = job.offset;
        m_jobs.pop_front();
        emit finished(id, samples, QString());
    }
}

} // namespace korvo
