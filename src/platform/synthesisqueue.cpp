/*
 * Serves a synthesis worker from other threads. One mutex guards the job deque, the job counter
 * and the running job. m_wake wakes the worker on a push or on stop, and m_startedChanged wakes
 * whoever waits for the worker to start. The worker takes a job, polls isCancelled() while working
 * and calls finishedRunning() when done. Cancelling the running job only records its number for
 * the worker to notice.
 */
#include "platform/synthesisqueue.h"

#include <algorithm>

namespace korvo {

quint64 SynthesisQueue::push(const SynthesisRequest& request)
{
    quint64 id = 0;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Numbers start at 1, so 0 means no job in m_runningJob and m_cancelledJob, and no number
        // is used twice.
        id = ++m_lastJob;
        m_queue.push_back({id, request});
    }
    // Notified after the lock is released, so the woken worker does not block at once on the
    // mutex.
    m_wake.notify_one();
    return id;
}

void SynthesisQueue::cancel(quint64 id)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(),
                                 [id](const Job& queued) { return queued.id == id; }),
                  m_queue.end());
    // Only the running job is marked; a number already finished or unknown leaves nothing behind.
    // The mark holds one number, so a new one replaces the old.
    if (m_runningJob == id)
        m_cancelledJob = id;
}

void SynthesisQueue::stop()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
        // With no job running this stores 0, which matches no job.
        m_cancelledJob = m_runningJob;
    }
    m_wake.notify_all();
}

bool SynthesisQueue::take(Job& job)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate guards against spurious wakeups; stop() also ends the wait, and popLocked()
    // then returns false.
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    return popLocked(job);
}

bool SynthesisQueue::tryTake(Job& job)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return popLocked(job);
}

bool SynthesisQueue::popLocked(Job& job)
{
    if (m_stopping || m_queue.empty())
        return false;
    job = std::move(m_queue.front());
    m_queue.pop_front();
    m_runningJob = job.id;
    return true;
}

void SynthesisQueue::finishedRunning()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_runningJob = 0;
}

bool SynthesisQueue::isCancelled(quint64 id) const
{
    // Read without the lock, so the worker can poll cheaply; because numbers are never reused, a
    // stale mark cannot match a later job.
    return m_cancelledJob.load() == id;
}

void SynthesisQueue::setStarted()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_started = true;
    m_startedChanged.notify_all();
}

void SynthesisQueue::waitUntilStarted()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // setStarted() sets the flag under the same mutex, so its notification cannot slip in between
    // the check and the wait.
    m_startedChanged.wait(lock, [this] { return m_started; });
}

} // namespace korvo
