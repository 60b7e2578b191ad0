#include "export/workers/renderworkerprocess.h"

#include "export/workers/renderworker.h"
#include "platform/terminationwatch.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace korvo {

namespace {

// This very program: after an update on disk the running one still is what answers.
QString ownExecutable()
{
    static const QString self = QStringLiteral("/proc/self/exe");
    return QFileInfo::exists(self) ? self : QCoreApplication::applicationFilePath();
}

constexpr int kPipeBytes = 1 << 20;

} // namespace

RenderWorkerProcess::RenderWorkerProcess(PieceBufferPool& pool) : m_reader(pool)
{
    m_process.setProgram(ownExecutable());
    m_process.setArguments({QString::fromLatin1(kRenderWorkerArgument),
                            QString::number(QCoreApplication::applicationPid())});
    // Its warnings are this program's. Its children bind the libraries' symbols once, here,
    // instead of each on its own.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_BIND_NOW"), QStringLiteral("1"));
    m_process.setProcessEnvironment(environment);
    // The sound comes through a pipe of this object's own, read straight into the frames
    // rather than through QProcess's buffer.
    int output[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) == 0) {
        m_output = output[0];
        m_outputEnd = output[1];
        ::fcntl(m_output, F_SETPIPE_SZ, kPipeBytes);
        // Read as far as there is something, never waiting.
        ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
        m_notifier = std::make_unique<QSocketNotifier>(m_output, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                         [this] { readOutput(); });
    }
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setChildProcessModifier([end = m_outputEnd] {
        // Set before the program runs, so that no moment is left in which the worker would
        // outlive a killed export.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        TerminationWatch::leaveTerminalSignalsToParent();
        if (end >= 0)
            ::dup2(end, STDOUT_FILENO);
    });
    QObject::connect(&m_process, &QProcess::started, &m_process,
                     [this] { m_processId = m_process.processId(); });
    QObject::connect(&m_process, &QProcess::finished, &m_process, [this] { ended(); });
    QObject::connect(
        &m_process, &QProcess::errorOccurred, &m_process, [this](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                fail(QStringLiteral("it could not be started (%1)").arg(m_process.errorString()));
        });
}

RenderWorkerProcess::~RenderWorkerProcess()
{
    stop();
    m_notifier.reset();
    if (m_output >= 0)
        ::close(m_output);
    if (m_outputEnd >= 0)
        ::close(m_outputEnd);
}

void RenderWorkerProcess::start()
{
    if (m_output < 0) {
        fail(QStringLiteral("no pipe could be made for it (%1)")
                 .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    m_process.start();
    // Only the worker writes into the pipe now: its end is the worker's.
    ::close(m_outputEnd);
    m_outputEnd = -1;
}

const QSocketNotifier* RenderWorkerProcess::output() const
{
    return m_notifier.get();
}

bool RenderWorkerProcess::isReady() const
{
    return m_ready && m_failure.isEmpty();
}

bool RenderWorkerProcess::saidHello() const
{
    return m_ready;
}

bool RenderWorkerProcess::hasFailed() const
{
    return !m_failure.isEmpty();
}

QString RenderWorkerProcess::failure() const
{
    return QStringLiteral("The speech renderer (process %1) stopped: %2.")
        .arg(processId())
        .arg(m_failure);
}

qint64 RenderWorkerProcess::processId() const
{
    return m_processId;
}

bool RenderWorkerProcess::takeNews()
{
    return std::exchange(m_news, false);
}

void RenderWorkerProcess::send(const RenderBatch& batch)
{
    if (batch.pieces.isEmpty())
        return;
    for (qsizetype i = 0; i < batch.pieces.size(); ++i)
        m_inFlight.push_back(batch.firstPiece + quint32(i));
    m_batchEnds.push_back(m_inFlight.back());
    m_process.write(renderFrame(batch));
}

size_t RenderWorkerProcess::batchesInFlight() const
{
    return m_batchEnds.size();
}

bool RenderWorkerProcess::hasReply() const
{
    return !m_replies.empty();
}

RenderReply RenderWorkerProcess::takeReply()
{
    RenderReply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

const QProcess& RenderWorkerProcess::process() const
{
    return m_process;
}

void RenderWorkerProcess::stop()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    QObject::disconnect(&m_process, nullptr, nullptr, nullptr);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(-1);
    }
}

void RenderWorkerProcess::fail(const QString& why)
{
    if (m_failure.isEmpty())
        m_failure = why;
    m_news = true;
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    if (m_notifier)
        m_notifier->setEnabled(false);
}

void RenderWorkerProcess::ended()
{
    m_news = true;
    readOutput();
    if (m_process.exitStatus() == QProcess::CrashExit)
        fail(QStringLiteral("it was killed or crashed"));
    else
        fail(QStringLiteral("it ended with exit code %1").arg(m_process.exitCode()));
}

void RenderWorkerProcess::readOutput()
{
    if (!m_failure.isEmpty())
        return;
    // The sound goes straight into the pieces' buffers: it is not copied on the way.
    const RenderReplyReader::Status status = m_reader.read(m_output);
    // The worker and its children are gone: nothing more will come.
    if (status == RenderReplyReader::Status::Ended && m_notifier)
        m_notifier->setEnabled(false);
    if (!m_ready && m_reader.hello()) {
        m_news = true;
        if (m_reader.hello()->version != kRenderProtocolVersion) {
            fail(QStringLiteral("it does not speak the render protocol"));
            return;
        }
        m_ready = true;
    }
    while (m_reader.hasReply()) {
        RenderReply reply = m_reader.takeReply();
        m_news = true;
        if (m_inFlight.empty() || reply.piece != m_inFlight.front()) {
            fail(QStringLiteral("it answered what it was not asked"));
            return;
        }
        m_inFlight.pop_front();
        if (reply.piece == m_batchEnds.front())
            m_batchEnds.pop_front();
        m_replies.push_back(std::move(reply));
    }
    if (status == RenderReplyReader::Status::Damaged)
        fail(QStringLiteral("it does not speak the render protocol"));
}

} // namespace korvo
