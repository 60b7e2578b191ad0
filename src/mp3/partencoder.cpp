/*
 * Drives one lame process per stretch of a WAV, fed from the file through a pipe of its own. start
 * makes the pipe, enlarges it and makes its write end non-blocking, hands the read end to lame as
 * standard input, and starts a timer that calls feed every 20 ms. feed queues the part's own WAV
 * header first, then reads the stretch from the file in chunks at dataOffset + from, writing only
 * as much as the pipe has room for. taken subtracts what is still pending or unread in the pipe
 * from what was queued, which gives progress. Reaching a known end closes the pipe, and lame then
 * sees the end of its input.
 */
#include "mp3/partencoder.h"

#include "mp3/runencoder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace korvo {

namespace {

// At most this many bytes are read from the file per refill of m_pending, so a stretch of any
// length needs only this much memory.
constexpr qint64 kFeedChunk = 256 * 1024;
// About half a second of what lame reads, so that topping it up now and then keeps it busy.
constexpr int kPipeBytes = 1 << 20;
// feed runs this often from feedTimer; between ticks lame drains what the pipe was topped up with.
constexpr int kFeedIntervalMs = 20;

// A lame that has gone gives EPIPE here rather than a SIGPIPE that would end the program.
ssize_t writeWithoutSignal(int descriptor, const char* data, size_t size)
{
    sigset_t pipeSignal;
    sigset_t before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // SIGPIPE is blocked only for this thread and only during the write, so a write to a pipe
    // without a reader returns EPIPE instead.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    ssize_t put = 0;
    do {
        // A write interrupted by a signal before any byte went is retried.
        put = ::write(descriptor, data, size);
    } while (put < 0 && errno == EINTR);
    // errno is kept because sigtimedwait and pthread_sigmask may change it, and the caller reads
    // it after the return.
    const int error = errno;
    if (put < 0 && error == EPIPE) {
        // A zero timeout makes sigtimedwait only take a SIGPIPE that is already pending, never
        // wait; left pending, it would be delivered once the old mask is back.
        const timespec now{};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return put;
}

} // namespace

// Only the pipe is closed here; killing lame and waiting for it is left to stop.
PartEncoder::~PartEncoder()
{
    closeInput();
}

void PartEncoder::start(const QString& program, const QStringList& arguments)
{
    int ends[2];
    // O_CLOEXEC keeps both ends out of other children; the read end reaches lame only through the
    // dup2 in the child, which clears the flag on the copy.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        // The error is kept for failed and failure, and no process or timer is started.
        m_startProblem = qt_error_string(errno);
        return;
    }
    m_input = ends[1];
    ::fcntl(m_input, F_SETFL, ::fcntl(m_input, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_input, F_SETPIPE_SZ, kPipeBytes);
    // The requested size may be refused or rounded, so the size actually granted is read back; at
    // least 1 if the query fails.
    m_pipeBytes = std::max(1, ::fcntl(m_input, F_GETPIPE_SZ));
    prepareEncoderProcess(process, ends[0]);
    process.start(program, arguments);
    ::close(ends[0]);
    QObject::connect(&feedTimer, &QTimer::timeout, &process, [this] { feed(); });
    feedTimer.start(kFeedIntervalMs);
}

// Can be called again: m_input stays -1 and closed stays set, so feed does nothing more.
void PartEncoder::closeInput()
{
    feedTimer.stop();
    if (m_input >= 0)
        ::close(m_input);
    m_input = -1;
    closed = true;
}

qint64 PartEncoder::inPipe() const
{
    int bytes = 0;
    // FIONREAD on the write end gives bytes written that lame has not read yet; 0 when the pipe is
    // closed or the query fails.
    if (m_input < 0 || ::ioctl(m_input, FIONREAD, &bytes) != 0)
        return 0;
    return bytes;
}

qint64 PartEncoder::soundQueued() const
{
    // queued counts the header first: with a 44-byte header, queued 30 gives 0 and queued 1044
    // gives 1000.
    return std::max<qint64>(0, queued - header.size());
}

qint64 PartEncoder::total() const
{
    // Meaningful once to is known.
    return header.size() + (to - from);
}

qint64 PartEncoder::taken() const
{
    // Example: queued 300000, 50000 still in m_pending and 20000 unread in the pipe give 230000
    // taken by lame.
    return queued - (m_pending.size() - m_pendingAt) - inPipe();
}

bool PartEncoder::failed() const
{
    // A start error, a crash or a nonzero exit; a running lame or a clean exit is not a failure.
    return !m_startProblem.isEmpty() ||
           (process.state() == QProcess::NotRunning &&
            (process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0));
}

void PartEncoder::feed()
{
    // Each pass refills m_pending when it is spent, then writes as much as fits; the loop ends
    // when the pipe is full, the data runs out or lame is gone.
    while (!closed && m_input >= 0 && process.state() != QProcess::NotRunning) {
        if (m_pendingAt >= m_pending.size()) {
            // All in the pipe: nothing of it is to be written again.
            m_pending.resize(0);
            m_pendingAt = 0;
            // The whole header goes before any sound.
            if (queued < header.size()) {
                m_pending = header;
            } else {
                // Sound waits until the data offset of the WAV is known.
                if (dataOffset < 0)
                    return;
                const qint64 at = from + soundQueued();
                // With to unknown the limit is what the file holds now, rounded down to whole
                // frames: 10003 bytes with blockAlign 4 give 10000, so a half-written frame is
                // never sent.
                const qint64 limit =
                    to >= 0 ? to : (source.size() - dataOffset) / blockAlign * blockAlign;
                // A known end closes the pipe so that lame finishes; an open end just waits for
                // the file to grow.
                if (at >= limit) {
                    if (to >= 0)
                        closeInput();
                    return;
                }
                if (!source.seek(dataOffset + at))
                    return;
                // The same memory chunk after chunk.
                m_pending.resize(std::min(kFeedChunk, limit - at));
                // A short read keeps what came; if nothing came, this tick ends and the next one
                // tries again.
                const qint64 got = source.read(m_pending.data(), m_pending.size());
                m_pending.resize(std::max<qint64>(got, 0));
                if (m_pending.isEmpty())
                    return;
            }
            // Bytes are counted once, when they enter m_pending, not when they are written.
            queued += m_pending.size();
        }
        // Writing no more than the granted size less what lame has not read keeps the write within
        // the pipe's room.
        const qint64 room = m_pipeBytes - inPipe();
        if (room <= 0)
            return;
        const ssize_t put =
            writeWithoutSignal(m_input, m_pending.constData() + m_pendingAt,
                               size_t(std::min<qint64>(room, m_pending.size() - m_pendingAt)));
        if (put <= 0) {
            // A gone lame is told by the process's own end.
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                closeInput();
            return;
        }
        m_pendingAt += put;
    }
}

void PartEncoder::readOutput()
{
    output.feed(process.readAll());
}

void PartEncoder::stop()
{
    // Signals are dropped first, so no slot runs on the process or the timer while lame is killed.
    QObject::disconnect(&process, nullptr, nullptr, nullptr);
    QObject::disconnect(&feedTimer, nullptr, nullptr, nullptr);
    closeInput();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        // Blocks until the killed process is reaped.
        process.waitForFinished(-1);
    }
}

QString PartEncoder::failure(const QString& wavPath, const QString& target)
{
    // A pipe that could not be made is reported, since lame never started.
    if (!m_startProblem.isEmpty())
        return QStringLiteral("Cannot start the MP3 encoder: %1").arg(m_startProblem);
    // What lame still wrote is read and the parser finished, so that its messages are complete.
    readOutput();
    output.finish();
    QStringList said = output.messages();
    // lame names its part file; the target is shown instead.
    said.replaceInStrings(mp3Path, target);
    return encoderFailure(process, said, wavPath);
}

} // namespace korvo
