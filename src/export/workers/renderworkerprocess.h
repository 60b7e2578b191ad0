#pragma once

#include "export/workers/renderprotocol.h"
#include "export/workers/renderreplyreader.h"

#include <QByteArray>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>

#include <deque>
#include <memory>

namespace korvo {

class PieceBufferPool;

// One render worker as the export sees it: a process of this same program, started with
// kRenderWorkerArgument, that speaks the pieces sent to its standard input and answers on its
// standard output. It dies with this program, also when this program is killed.
class RenderWorkerProcess
{
public:
    // The sound of its pieces is read into buffers of pool.
    explicit RenderWorkerProcess(PieceBufferPool& pool);
    // Ends the process at once.
    ~RenderWorkerProcess();

    RenderWorkerProcess(const RenderWorkerProcess&) = delete;
    RenderWorkerProcess& operator=(const RenderWorkerProcess&) = delete;

    void start();
    // It said hello and has not failed since: pieces may be sent.
    bool isReady() const;
    // It said hello at some time.
    bool saidHello() const;
    // It ended, failed to start or said something that is not the protocol; why, for the
    // user.
    bool hasFailed() const;
    QString failure() const;
    qint64 processId() const;
    // Something happened since the last call: a hello, a reply, an end.
    bool takeNews();

    void send(const RenderBatch& batch);
    // Batches sent and not answered in full yet.
    size_t batchesInFlight() const;
    // The replies read so far, in the order the pieces were sent; each is taken once.
    bool hasReply() const;
    RenderReply takeReply();

    // The process and its output, for waits on their signals.
    const QProcess& process() const;
    const QSocketNotifier* output() const;
    // Ends the process and waits for it.
    void stop();

private:
    void readOutput();
    void ended();
    void fail(const QString& why);

    QProcess m_process;
    int m_output = -1;
    int m_outputEnd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    RenderReplyReader m_reader;
    bool m_ready = false;
    bool m_news = false;
    QString m_failure;
    qint64 m_processId = 0;
    std::deque<quint32> m_inFlight;
    // The last piece of each batch in flight.
    std::deque<quint32> m_batchEnds;
    std::deque<RenderReply> m_replies;
};

} // namespace korvo
