#pragma once

#include "platform/speechengine.h"

#include <QVector>

#include <functional>

namespace korvo {

// A job's audio on its way out of a synthesiser: samples gathered into batches of about a
// given size, each handed on with the word marks that fall within the audio made so far. A
// prompt job's first samples go at once, so that speech starts without delay.
class SynthesisBatch
{
public:
    explicit SynthesisBatch(int batchSamples);

    // A new job.
    void start(bool prompt);
    // Samples of the job, scaled by gain (below 1: quieter).
    void append(const qint16* samples, qsizetype count, double gain = 1.0);
    void addMark(const SynthesisMark& mark);
    // The job's samples so far.
    qint64 samples() const;
    // A batch is ready to be handed on.
    bool isDue() const;
    using Emit =
        std::function<void(const QVector<qint16>& samples, const QVector<SynthesisMark>& marks)>;
    // Hands the batch and its marks to handTo (every mark left, when last), unless there is
    // nothing to hand on.
    void handOn(bool last, const Emit& handTo);

private:
    QVector<SynthesisMark> takeDueMarks(bool last);

    int m_batchSamples;
    bool m_prompt = true;
    bool m_sentAny = false;
    qint64 m_samples = 0;
    QVector<qint16> m_batch;
    QVector<SynthesisMark> m_marks;
};

} // namespace korvo
