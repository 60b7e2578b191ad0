#pragma once

#include "platform/speechengine.h"

#include <QString>
#include <QVector>

namespace korvo::test {

// What an engine gave for one job.
struct EngineJob
{
    QVector<qint16> samples;
    QVector<SynthesisMark> marks;
    // Audio signals that came, and whether one came after the job's end.
    int chunks = 0;
    bool audioAfterEnd = false;
    qint64 total = -1; // -1: it never ended
    QString error;
    // The job ended when this many jobs had ended before it.
    int endedAfter = -1;
};

// Asks the engine for the jobs and waits, up to a minute, until each has ended.
QVector<EngineJob> runEngineJobs(SpeechEngine& engine, const QVector<SynthesisRequest>& requests);

// What came of cancelling a running job and a queued one, with a third job asked after them.
struct CancelOutcome
{
    bool cancelled = false;
    // Jobs reported as ended, or as speaking after the cancel.
    QVector<quint64> reported;
    quint64 last = 0;
    qint64 lastTotal = 0;
    // Samples of the running job that still came after it was cancelled.
    qint64 receivedAfterCancel = 0;
};

// Asks for endless twice and then after; once the first job's audio comes, cancels both
// endless jobs, and waits, up to a minute, for the third to end.
CancelOutcome cancelWhileSpeaking(SpeechEngine& engine, const SynthesisRequest& endless,
                                  const SynthesisRequest& after);

// A piece with espeak-ng's normal rate, pitch and volume.
SynthesisPiece synthesisPiece(const QString& text, const QString& voice, int offset = 0);
// A request of one such piece.
SynthesisRequest synthesisRequest(const QString& text, const QString& voice);

} // namespace korvo::test
