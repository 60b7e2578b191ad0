/*
 * Runs an export's text pieces through several render worker processes and hands the results to
 * the caller strictly in piece order. The constructor cuts the pieces into batches once. start
 * launches the workers and waits for the first to become ready. run then loops: it collects
 * replies, passes each piece that is next in order to the written callback and hands out more
 * batches. It then sleeps on an EventWait until a worker does something or the stop check fires.
 * The buffer pool is shared: workers take receive buffers from it, and run gives each delivered
 * payload back. Calling run with no workers throws at its first collect.
 */
#include "export/workers/parallelrender.h"

#include "core/failure.h"
#include "core/longoperation.h"
#include "export/workers/renderworkerprocess.h"
#include "platform/speechengine.h"

#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace korvo {

namespace {

// Batches a worker holds at once: one it speaks, one waiting in its pipe.
constexpr size_t kBatchesPerWorker = 2;
// How long start waits for a first worker to be ready before the export speaks in this process.
constexpr int kStartLimitMs = 20000;
constexpr int kStopCheckMs = 100;

} // namespace

// m_wanted reads m_batches, which is declared and therefore set before it. With 12 workers and 5
// batches, 5 are wanted. With 0 workers, or no pieces, 1 is still wanted, and never more than
// kMostRenderers.
ParallelRender::ParallelRender(int workers, const std::vector<RenderRequest>& pieces)
    : m_batches(batches(pieces)), m_pieces(pieces.size()),
      m_wanted(
          std::clamp(int(std::min<size_t>(size_t(workers), m_batches.size())), 1, kMostRenderers))
{
}

ParallelRender::~ParallelRender() = default;

std::vector<qint64> ParallelRender::processIds() const
{
    std::vector<qint64> ids;
    for (const auto& worker : m_workers)
        ids.push_back(worker->processId());
    return ids;
}

bool ParallelRender::anyNews()
{
    bool news = false;
    for (const auto& worker : m_workers)
        news = worker->takeNews() || news;
    return news;
}

void ParallelRender::watch(EventWait& wait, QTimer& stopCheck) const
{
    for (const auto& worker : m_workers) {
        // A worker without an output notifier wakes the wait only through its process signals.
        if (worker->output())
            wait.wakeOn(worker->output(), &QSocketNotifier::activated);
        wait.wakeOn(&worker->process(), &QProcess::finished);
        wait.wakeOn(&worker->process(), &QProcess::errorOccurred);
    }
    // A stop request sets no signal off: it is looked at this often.
    wait.wakeOn(&stopCheck, &QTimer::timeout);
    // The timer must be running to fire; it and the wait both live only as long as the caller's
    // frame.
    stopCheck.start(kStopCheckMs);
}

bool ParallelRender::start(const std::function<bool()>& shouldStop)
{
    for (int i = 0; i < m_wanted; ++i) {
        // Every worker gets the same pool by reference; the pool is declared before m_workers, so
        // it outlives them.
        m_workers.push_back(std::make_unique<RenderWorkerProcess>(m_pool));
        m_workers.back()->start();
    }
    EventWait wait;
    QTimer stopCheck;
    watch(wait, stopCheck);
    const auto ready = [this] {
        return std::any_of(m_workers.begin(), m_workers.end(),
                           [](const auto& worker) { return worker->isReady(); });
    };
    const WaitResult waited = wait.until(
        [&] {
            // Those that could not start are let go; the others may still come.
            for (auto it = m_workers.begin(); it != m_workers.end();) {
                if ((*it)->hasFailed()) {
                    // Only the last failure text is kept; it goes into the warning below, or into
                    // the throw in collect.
                    m_startFailure = (*it)->failure();
                    it = m_workers.erase(it);
                } else {
                    ++it;
                }
            }
            return ready() || m_workers.empty() || shouldStop();
        },
        kStartLimitMs);
    // Success needs a worker to be ready still after the wait and no stop. A time-out returns
    // false even while some workers are still starting.
    if (waited == WaitResult::Done && ready() && !shouldStop())
        return true;
    // The warning is given only when the fallback comes from failure or time-out, not from a stop.
    if (waited != WaitResult::Stopped && !shouldStop())
        qWarning().noquote() << "The export speaks on one core: no render worker started."
                             << m_startFailure;
    // Ends any workers that were still starting, so the caller speaks every piece itself.
    m_workers.clear();
    return false;
}

void ParallelRender::collect(std::vector<std::optional<RenderReply>>& arrived)
{
    for (auto it = m_workers.begin(); it != m_workers.end();) {
        RenderWorkerProcess& worker = **it;
        while (worker.hasReply()) {
            RenderReply reply = worker.takeReply();
            const quint32 piece = reply.piece;
            // A reply whose piece number lies past the end is dropped.
            if (piece < arrived.size())
                arrived[piece] = std::move(reply);
        }
        if (worker.hasFailed()) {
            // Nothing here sends a failed worker's batches again, so once it has said hello the
            // render cannot finish without it.
            if (worker.saidHello())
                throw Failure(FailureNumber::kComponentFailure, worker.failure());
            m_startFailure = worker.failure();
            it = m_workers.erase(it);
            continue;
        }
        ++it;
    }
    // Every worker has failed before its hello; the last of their failures is thrown.
    if (m_workers.empty())
        throw Failure(FailureNumber::kComponentFailure, m_startFailure);
}

std::vector<RenderBatch> ParallelRender::batches(const std::vector<RenderRequest>& pieces)
{
    qsizetype left = 0;
    for (const RenderRequest& piece : pieces)
        left += piece.text.size();
    std::vector<RenderBatch> batches;
    qsizetype room = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (room <= 0) {
            batches.emplace_back();
            batches.back().firstPiece = quint32(i);
            // Room is a fifth of the text still to come, clamped. With 10000 units in all, the
            // first batch gets 2000; at 8000 left the next gets 1600; below 4000 left each gets
            // 800. A piece is added before room is checked, so a batch can run over by its last
            // piece. No pieces give no batches.
            room = std::clamp(left / 5, kSmallestBatchText, kLargestBatchText);
        }
        batches.back().pieces.append(pieces[i]);
        room -= pieces[i].text.size();
        left -= pieces[i].text.size();
    }
    return batches;
}

bool ParallelRender::run(const Written& written, const std::function<bool()>& shouldStop)
{
    const size_t count = m_pieces;
    const std::vector<RenderBatch>& work = m_batches;
    // Replies that come ahead of their turn wait here, indexed by piece number, until every
    // earlier piece has been written.
    std::vector<std::optional<RenderReply>> arrived(count);

    EventWait wait;
    QTimer stopCheck;
    watch(wait, stopCheck);

    size_t next = 0;
    size_t sent = 0;
    size_t head = 0; // the batch of the piece the file waits for
    for (;;) {
        collect(arrived);
        while (next < count && arrived[next]) {
            RenderReply spoken = std::move(*arrived[next]);
            arrived[next].reset();
            // A failed piece throws only when it is next in order, so every piece before it has
            // already been written.
            if (!spoken.failure.isEmpty())
                throw Failure(long(spoken.failureNumber), spoken.failure);
            written(quint32(next), spoken);
            // Its memory serves a piece to come.
            m_pool.give(std::move(spoken.payload));
            ++next;
        }
        if (next == count)
            return true;
        // Each worker holds the batch it speaks and the next; the spoken pieces wait for the
        // file no further ahead than that.
        while (head + 1 < work.size() && work[head + 1].firstPiece <= next)
            ++head;
        // While a worker is still starting, the others take one batch each: a second one
        // queued behind the first would wait while the late worker has nothing to speak.
        const bool allStarted = std::all_of(m_workers.begin(), m_workers.end(),
                                            [](const auto& worker) { return worker->isReady(); });
        const size_t perWorker = allStarted ? kBatchesPerWorker : 1;
        // Batches go out no further than head plus two per worker: with head 1 and three workers,
        // sending stops at 7.
        while (sent < work.size() && sent < head + kBatchesPerWorker * m_workers.size()) {
            RenderWorkerProcess* least = nullptr;
            for (const auto& worker : m_workers) {
                // Takes the ready worker with the fewest batches in flight, below the limit; a tie
                // goes to the first in m_workers.
                if (worker->isReady() && worker->batchesInFlight() < perWorker &&
                    (!least || worker->batchesInFlight() < least->batchesInFlight()))
                    least = worker.get();
            }
            if (!least)
                break;
            least->send(work[sent]);
            ++sent;
        }
        if (shouldStop())
            return false;
        // No time limit is given here; the stop timer keeps waking the wait so a stop request is
        // seen.
        if (wait.until([&] { return anyNews() || shouldStop(); }) == WaitResult::Stopped)
            return false;
    }
}

} // namespace korvo
