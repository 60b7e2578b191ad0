/*
 * Drives a SpeechEngine in tests by running a nested event loop until its signals report that jobs
 * have ended. runEngineJobs gathers each job's audio, marks, end total and finishing order.
 * cancelWhileSpeaking cancels two jobs once the first audio arrives and records what still comes.
 * Both connect their handlers with the loop as context, so the handlers go away when the function
 * returns, and both give up after a minute.
 */
#include "support/enginejobs.h"

#include <QEventLoop>
#include <QTimer>

namespace korvo::test {

QVector<EngineJob> runEngineJobs(SpeechEngine& engine, const QVector<SynthesisRequest>& requests)
{
    // Each result shares the index of its request. ids is filled in the same order, so indexOf
    // maps a job id back to that index.
    QVector<EngineJob> results(requests.size());
    QVector<quint64> ids;
    int open = int(requests.size());
    int ended = 0;
    QEventLoop loop;
    QObject::connect(
        &engine, &SpeechEngine::audioReady, &loop,
        [&](quint64 job, const QVector<qint16>& samples, const QVector<SynthesisMark>& marks) {
            const int index = int(ids.indexOf(job));
            // Signals are ignored for jobs not asked for here, and for jobs whose id synthesize
            // has not yet returned.
            if (index < 0)
                return;
            EngineJob& result = results[index];
            result.samples += samples;
            result.marks += marks;
            ++result.chunks;
            // total stays -1 until finished arrives, so any chunk after that marks audio after the
            // end.
            result.audioAfterEnd = result.audioAfterEnd || result.total >= 0;
        });
    QObject::connect(&engine, &SpeechEngine::finished, &loop,
                     [&](quint64 job, qint64 total, const QString& error) {
                         const int index = int(ids.indexOf(job));
                         if (index < 0)
                             return;
                         results[index].total = total;
                         results[index].error = error;
                         // Counts in finishing order: the first job to end gets 0, the next gets
                         // 1.
                         results[index].endedAfter = ended++;
                         if (--open == 0)
                             loop.quit();
                     });
    for (const SynthesisRequest& request : requests)
        ids.append(engine.synthesize(request));
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // Skips the loop when there were no requests or every job ended during synthesize. Otherwise
    // it would wait the full minute.
    if (open > 0)
        loop.exec();
    return results;
}

CancelOutcome cancelWhileSpeaking(SpeechEngine& engine, const SynthesisRequest& endless,
                                  const SynthesisRequest& after)
{
    CancelOutcome outcome;
    quint64 running = 0;
    quint64 queued = 0;
    QEventLoop loop;
    QObject::connect(&engine, &SpeechEngine::audioReady, &loop,
                     [&](quint64 job, const QVector<qint16>& samples) {
                         // The queued job is cancelled before it starts, so any audio for it is
                         // logged in reported for the test to catch.
                         if (job == queued)
                             outcome.reported.append(job); // must never happen
                         if (job != running)
                             return;
                         if (outcome.cancelled) {
                             outcome.receivedAfterCancel += samples.size();
                             return;
                         }
                         // Only the first chunk of the running job triggers the cancel. Later
                         // chunks are counted above.
                         outcome.cancelled = true;
                         engine.cancel(running);
                         engine.cancel(queued);
                     });
    QObject::connect(&engine, &SpeechEngine::finished, &loop, [&](quint64 job, qint64 total) {
        outcome.reported.append(job);
        if (job == outcome.last) {
            outcome.lastTotal = total;
            loop.quit();
        }
    });
    // running and queued stay 0 until these calls return, so the handlers can only match those
    // jobs afterwards.
    running = engine.synthesize(endless);
    queued = engine.synthesize(endless);
    outcome.last = engine.synthesize(after);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    return outcome;
}

SynthesisPiece synthesisPiece(const QString& text, const QString& voice, int offset)
{
    SynthesisPiece piece;
    piece.text = text;
    piece.voice = voice;
    piece.offset = offset;
    // endPause is set on every piece made here.
    piece.endPause = true;
    return piece;
}

SynthesisRequest synthesisRequest(const QString& text, const QString& voice)
{
    SynthesisRequest request;
    request.pieces = {synthesisPiece(text, voice)};
    request.prompt = false;
    return request;
}

} // namespace korvo::test
