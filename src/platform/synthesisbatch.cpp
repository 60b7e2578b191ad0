/*
 * Gathers a job's samples into m_batch, scaled on the way in, and holds word marks until the audio
 * they point at exists. The synthesiser calls start() per job, then appends and adds marks, asks
 * isDue() and calls handOn(). Each hand-on carries the marks whose sample lies within the job's
 * samples so far. The last one carries every mark left, clamped to the job's end.
 */
#include "platform/synthesisbatch.h"

#include "platform/speechscale.h"

#include <algorithm>

namespace korvo {

SynthesisBatch::SynthesisBatch(int batchSamples) : m_batchSamples(batchSamples) {}

void SynthesisBatch::start(bool prompt)
{
    m_prompt = prompt;
    m_sentAny = false;
    m_samples = 0;
    m_batch = QVector<qint16>();
    m_marks.clear();
}

void SynthesisBatch::append(const qint16* samples, qsizetype count, double gain)
{
    if (count <= 0)
        return;
    const qsizetype used = m_batch.size();
    m_batch.resize(used + count);
    SpeechScale::scaleSamples(samples, m_batch.data() + used, count, gain);
    m_samples += count;
}

void SynthesisBatch::addMark(const SynthesisMark& mark)
{
    m_marks.append(mark);
}

qint64 SynthesisBatch::samples() const
{
    return m_samples;
}

bool SynthesisBatch::isDue() const
{
    // A prompt job's first batch is due as soon as it holds one sample; after that, only once it
    // reaches m_batchSamples.
    return !m_batch.isEmpty() && ((m_prompt && !m_sentAny) || m_batch.size() >= m_batchSamples);
}

void SynthesisBatch::handOn(bool last, const Emit& handTo)
{
    // An empty batch still goes out when it is the last and marks remain, so trailing marks reach
    // the receiver.
    if (m_batch.isEmpty() && (!last || m_marks.isEmpty()))
        return;
    const QVector<SynthesisMark> due = takeDueMarks(last);
    handTo(m_batch, due);
    m_batch = QVector<qint16>();
    // A quarter of headroom, since one append can carry a batch past m_batchSamples before isDue()
    // is asked.
    m_batch.reserve(m_batchSamples + m_batchSamples / 4);
    m_sentAny = true;
}

QVector<SynthesisMark> SynthesisBatch::takeDueMarks(bool last)
{
    QVector<SynthesisMark> due;
    QVector<SynthesisMark> later;
    for (SynthesisMark mark : std::as_const(m_marks)) {
        // With 4800 samples made, marks at 4000 and 5200: 4000 goes now and 5200 waits; on the
        // last hand-on, 5200 goes out as 4800.
        if (mark.sample <= m_samples || last) {
            mark.sample = std::min(mark.sample, m_samples);
            due.append(mark);
        } else {
            later.append(mark);
        }
    }
    m_marks = later;
    return due;
}

} // namespace korvo
