#pragma once

#include "platform/speechengine.h"

#include <QHash>

#include <deque>
#include <mutex>
#include <vector>

namespace korvo {

// Every engine behind one SpeechEngine: their voices in one list, each run of pieces of a
// request spoken by the engine of its voice, the audio converted to one rate. The engines in
// this process (espeak-ng, flite) speak one part after the other in the order asked, so that
// what one makes never depends on what another makes at the same time (both draw their noise
// from the C library's one generator); the programs of declared voices run beside them. Jobs
// are handed on whole and in order. Receivers take the signals queued.
class CombinedEngine : public SpeechEngine
{
    Q_OBJECT

public:
    static constexpr int kSampleRate = 22050;

    struct Member
    {
        SpeechEngine* engine = nullptr;
        // It synthesises in this process (on a thread of its own).
        bool inProcess = true;
    };

    // The members' voices are listed in this order; the first one answers for voices that no
    // member has.
    explicit CombinedEngine(const std::vector<Member>& members, QObject* parent = nullptr);
    ~CombinedEngine() override;

    // The program's: espeak-ng, flite and the voices the user declared, made on first use on
    // the calling thread, whose event loop runs the declared voices' programs.
    static CombinedEngine& instance();

    // Empty when any member can speak; else the first member's reason.
    QString unavailableReason() override;
    QVector<EngineVoice> voices() override;
    int sampleRate() override;
    quint64 synthesize(const SynthesisRequest& request) override;
    void cancel(quint64 job) override;
    QStringList leftOutVoices() override;

private:
    struct Part;
    struct Job;

    void readVoices();
    void onAudio(int member, quint64 part, const QVector<qint16>& samples,
                 const QVector<SynthesisMark>& marks);
    void onFinished(int member, quint64 part, qint64 samples, const QString& error);
    // The job and part a member's job belongs to; nulls when it was cancelled.
    std::pair<Job*, Part*> findPart(int member, quint64 id);
    // Asks the members for the parts whose turn it is. Under the lock.
    void dispatch();
    // Hands on what is ready, in order. Under the lock.
    void handOn();
    // The same from the event loop: never from within synthesize() or cancel().
    void handOnLater();
    void handOnPart(Job& job, Part& part);
    void endEarly(Job& job);

    std::vector<Member> m_members;
    std::once_flag m_voicesRead;
    QVector<EngineVoice> m_voices;
    QHash<QString, int> m_memberOfVoice;
    std::vector<int> m_rates;
    QString m_unavailable;

    std::mutex m_mutex;
    std::deque<Job> m_jobs;
    quint64 m_lastJob = 0;
};

} // namespace korvo
