#pragma once

#include "platform/speechengine.h"
#include "platform/voicedeclaration.h"

#include <QHash>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace korvo {

// The voices the user declared (files ending in ".voice" in a folder, see VoiceDeclaration):
// each piece of text is spoken by a run of the voice's program, a child of this process in a
// process group of its own that dies with it, given the text on its standard input and a
// time limit in proportion to the text. Several jobs are spoken at once, one piece at a time
// each, and handed on in order. The audio comes without word marks. Lives on the thread that
// made it, whose event loop runs the programs; synthesize() and cancel() may be called from
// any thread.
class DeclaredEngine : public SpeechEngine
{
    Q_OBJECT

public:
    // Reads the declarations in folder now. Every job's audio comes at sampleRate.
    explicit DeclaredEngine(const QString& folder, int sampleRate, QObject* parent = nullptr);
    // Ends every program still running.
    ~DeclaredEngine() override;

    // The user's declarations: "voices" in the program's configuration folder.
    static QString userFolder();

    // A piece may take base plus perCharacter milliseconds for each character of its text.
    void setTimeLimit(int baseMs, int perCharacterMs);
    // Pieces spoken at the same time; the number of processors unless set.
    void setParallelPieces(int count);

    QString unavailableReason() override;
    QVector<EngineVoice> voices() override;
    int sampleRate() override;
    quint64 synthesize(const SynthesisRequest& request) override;
    void cancel(quint64 job) override;
    QStringList leftOutVoices() override;

    // Ends every program at once and forgets every job (the program is closing).
    void stopAll();

private:
    struct Job;
    struct Run;

    void load(const QString& folder);
    // Takes the jobs asked for and the cancellations since the last time.
    void takeRequests();
    void startMore();
    void startPiece(Job& job);
    void readOutput(Run& run);
    void runEnded(quint64 jobId);
    void failRun(Run& run, const QString& why);
    QVector<qint16> audioOf(Job& job, QString& why);
    void endPiece(Job& job, const QVector<qint16>& audio, const QString& error);
    void handOnFinished();
    void stopRun(Run& run);
    Job* findJob(quint64 id);
    int runningCount() const;
    QString voiceFailure(const Job& job, const QString& why) const;

    int m_sampleRate;
    std::vector<VoiceDeclaration> m_declarations;
    // Each declaration's program, found when it was read.
    std::vector<QString> m_programs;
    QHash<QString, int> m_byIdentifier;
    QStringList m_leftOut;
    QString m_folder;
    int m_baseLimitMs;
    int m_limitPerCharacterMs;
    int m_parallel;
    std::deque<Job> m_jobs;

    std::mutex m_requestsMutex;
    std::atomic<quint64> m_lastJob{0};
    std::vector<std::pair<quint64, QVector<SynthesisPiece>>> m_requested;
    std::vector<quint64> m_cancelled;
};

} // namespace korvo
