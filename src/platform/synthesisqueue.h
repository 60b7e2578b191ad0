#pragma once

#include "platform/speechengine.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace korvo {

// The jobs of a synthesiser that works on a thread of its own: asked for and cancelled from
// any thread, taken one after the other by the worker, which first says when it has started.
class SynthesisQueue
{
public:
    struct Job
    {
        quint64 id = 0;
        SynthesisRequest request;
    };

    // Queues a request and returns its job's number.
    quint64 push(const SynthesisRequest& request);
    // Drops a queued job, or marks the running one cancelled.
    void cancel(quint64 id);
    // Drops every job and cancels the running one; take() returns false from now on.
    void stop();

    // The worker: waits for the next job and makes it the running one; false once stopped.
    bool take(Job& job);
    // The same without waiting: false when no job is queued or once stopped.
    bool tryTake(Job& job);
    // The worker: the running job is over.
    void finishedRunning();
    // Whether the job was cancelled while it ran (read by the worker, as often as it likes).
    bool isCancelled(quint64 id) const;

    // The worker has started (whether or not it can speak).
    void setStarted();
    void waitUntilStarted();

private:
    bool popLocked(Job& job);

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_startedChanged;
    std::deque<Job> m_queue;
    bool m_stopping = false;
    bool m_started = false;
    quint64 m_lastJob = 0;
    quint64 m_runningJob = 0;
    std::atomic<quint64> m_cancelledJob{0};
};

} // namespace korvo
