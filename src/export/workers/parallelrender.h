#pragma once

#include "export/workers/piecebufferpool.h"
#include "export/workers/renderprotocol.h"

#include <QtGlobal>

#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace korvo {

class EventWait;
class RenderWorkerProcess;

// More renderers than this gain little: the writing of the file starts to count.
constexpr int kMostRenderers = 8;
// Pieces are handed to the workers in batches of text, each spoken by a fresh engine, which
// takes some milliseconds to start: a fifth of the text still to come, in UTF-16 units, but
// no more than the largest and no less than the smallest size. Large enough that the starts
// cost little, small enough that the file, written in text order, never waits long for one
// batch while the workers that are done sit idle; the last ones short.
constexpr qsizetype kLargestBatchText = 4000;
constexpr qsizetype kSmallestBatchText = 800;

// Speaks an export's pieces in render worker processes, several at once (espeak-ng renders one
// text at a time per process), and hands the spoken pieces on in text order.
class ParallelRender
{
public:
    // A piece spoken, handed on in text order; may throw, which ends the render.
    using Written = std::function<void(quint32 piece, const RenderReply& spoken)>;

    // At most workers processes for the pieces.
    ParallelRender(int workers, const std::vector<RenderRequest>& pieces);
    // Ends every worker at once.
    ~ParallelRender();

    ParallelRender(const ParallelRender&) = delete;
    ParallelRender& operator=(const ParallelRender&) = delete;

    // Starts the workers and waits until one of them can speak. False when none could start or
    // a stop was asked for: the pieces are then this process's to speak.
    bool start(const std::function<bool()>& shouldStop);
    // Speaks the pieces and hands each on in order; the sound does not depend on how many
    // workers speak. A piece that fails throws its Failure once the pieces before it were
    // handed on; a worker that ends throws at once. False when a stop was asked for.
    bool run(const Written& written, const std::function<bool()>& shouldStop);

    // The workers' process ids.
    std::vector<qint64> processIds() const;

private:
    // Consecutive pieces, sized by the text still to come: where the batches start is all that
    // decides how the sound comes out.
    static std::vector<RenderBatch> batches(const std::vector<RenderRequest>& pieces);
    // Takes the replies that came; a worker that fails before its hello is let go, one that
    // fails afterwards throws.
    void collect(std::vector<std::optional<RenderReply>>& arrived);
    bool anyNews();
    // Wakes the wait on whatever a worker does, and now and then to look for a stop request.
    void watch(EventWait& wait, QTimer& stopCheck) const;

    std::vector<RenderBatch> m_batches;
    size_t m_pieces;
    int m_wanted;
    // Before the workers, which read into its buffers.
    PieceBufferPool m_pool;
    std::vector<std::unique_ptr<RenderWorkerProcess>> m_workers;
    QString m_startFailure;
};

} // namespace korvo
