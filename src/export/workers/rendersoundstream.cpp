/*
 * Carries a render worker's sound for each piece down the export pipe. writeSamples gathers
 * samples in a fixed held buffer; once a call would fill it, send writes one frame head, the held
 * samples and the new ones in a single writev. endPiece flushes what is left together with the end
 * frame. startPiece must precede each piece's samples, since it resets the rate, count and held
 * buffer. Once a write fails, m_gone stays set and later writes throw.
 */
#include "export/workers/rendersoundstream.h"

#include "core/failure.h"

#include <cerrno>
#include <sys/uio.h>

namespace korvo {

bool writeToPipe(int descriptor, iovec* parts, int count)
{
    while (count > 0) {
        const ssize_t put = ::writev(descriptor, parts, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        size_t done = size_t(put);
        // writev may take only part of the parts: whole parts are skipped and the first partly
        // written one is advanced. With parts of 10 and 20 bytes and put 15, the first is dropped
        // and the second starts 5 bytes in, with 15 left.
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
    return true;
}

RenderSoundStream::RenderSoundStream(int output)
    : m_output(output), m_held(new qint16[kStretchSamples])
{
}

RenderSoundStream::~RenderSoundStream() = default;

void RenderSoundStream::startPiece(quint32 piece)
{
    m_piece = piece;
    m_sampleRate = 0;
    m_pieceSamples = 0;
    m_heldCount = 0;
}

bool RenderSoundStream::isOpen() const
{
    return !m_gone;
}

bool RenderSoundStream::send(const qint16* samples, qsizetype count, const QByteArray& after)
{
    iovec parts[4];
    int used = 0;
    QByteArray head;
    const qsizetype sound = m_heldCount + count;
    // With nothing held or given, no head goes out, so endPiece then sends only the end frame.
    if (sound > 0) {
        head = renderSoundHead({m_piece, qint32(m_sampleRate)}, sound);
        parts[used++] = {head.data(), size_t(head.size())};
        if (m_heldCount > 0)
            parts[used++] = {m_held.get(), size_t(m_heldCount) * sizeof(qint16)};
        if (count > 0)
            parts[used++] = {const_cast<qint16*>(samples), size_t(count) * sizeof(qint16)};
    }
    if (!after.isEmpty())
        parts[used++] = {const_cast<char*>(after.constData()), size_t(after.size())};
    // The held samples count as gone even when the write fails.
    m_heldCount = 0;
    if (used > 0 && !writeToPipe(m_output, parts, used))
        m_gone = true;
    return !m_gone;
}

void RenderSoundStream::writeSamples(const qint16* samples, qsizetype count, int sourceRate)
{
    if (count <= 0)
        return;
    // The rate is checked only once the piece already has samples.
    if (m_pieceSamples > 0 && sourceRate != m_sampleRate)
        throw Failure(FailureNumber::kInvalidArgument,
                      QStringLiteral("Cannot send samples at %1 Hz beside samples at %2 Hz.")
                          .arg(sourceRate)
                          .arg(m_sampleRate));
    if (m_gone)
        throw Failure(FailureNumber::kComponentFailure, QStringLiteral("The export is gone."));
    m_sampleRate = sourceRate;
    m_pieceSamples += count;
    const qsizetype room = kStretchSamples - m_heldCount;
    // Otherwise all held and given samples go as one frame: 65000 held plus 1000 given exceeds the
    // 536 of room, so 66000 samples are sent together.
    if (count < room) {
        std::copy(samples, samples + count, m_held.get() + m_heldCount);
        m_heldCount += count;
        return;
    }
    // A full stretch goes at once, the samples given straight from where they lie.
    if (!send(samples, count))
        throw Failure(FailureNumber::kComponentFailure, QStringLiteral("The export is gone."));
}

void RenderSoundStream::flush() {}

qint64 RenderSoundStream::Seek(qint64, int)
{
    // The arguments are ignored.
    return m_pieceSamples * qint64(sizeof(qint16));
}

bool RenderSoundStream::endPiece(const RenderEnd& end)
{
    return send(nullptr, 0, renderFrame(end));
}

} // namespace korvo
