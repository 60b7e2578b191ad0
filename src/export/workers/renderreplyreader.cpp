/*
 * Reads a worker's output without blocking and turns its frames into RenderReply values. read
 * steps through four parts: length, head, samples and other payload. m_partRead keeps the progress
 * across calls, so reading resumes where EAGAIN stopped it. The first whole message must be a
 * hello. After it, sound stretches are read straight into a pool buffer that grows with each
 * stretch, and an End closes the piece and queues it for takeReply. A malformed frame sets
 * Damaged, and end of output sets Ended; both stop the reading for good.
 */
#include "export/workers/renderreplyreader.h"

#include "export/workers/piecebufferpool.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace korvo {

RenderReplyReader::RenderReplyReader(PieceBufferPool& pool) : m_pool(pool) {}

const std::optional<RenderHello>& RenderReplyReader::hello() const
{
    return m_hello;
}

bool RenderReplyReader::hasReply() const
{
    return !m_replies.empty();
}

RenderReply RenderReplyReader::takeReply()
{
    // Call only when hasReply is true: front() on an empty deque is undefined.
    RenderReply reply = std::move(m_replies.front());
    m_replies.pop_front();
    return reply;
}

bool RenderReplyReader::readSome(int descriptor, char* into, qsizetype size)
{
    for (;;) {
        // Asks for no more than the current part still lacks, so a read never spills into the next
        // frame.
        const ssize_t got = ::read(descriptor, into, size_t(size));
        if (got > 0) {
            m_partRead += got;
            return true;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // Nothing more now; at the end of the output (or a broken one) nothing more ever.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_status = Status::Ended;
        return false;
    }
}

RenderReplyReader::Status RenderReplyReader::read(int descriptor)
{
    while (m_status == Status::Open) {
        char* into = nullptr;
        switch (m_part) {
        case Part::Length:
            into = m_length;
            break;
        case Part::Head:
            into = m_head;
            break;
        case Part::Samples:
            // The samples' part is the last m_partSize bytes of the piece's buffer, which headRead
            // has just grown.
            into = m_piece->payload.data() + m_piece->payload.size() - m_partSize;
            break;
        case Part::Payload:
            into = m_payload.data();
            break;
        }
        if (!readSome(descriptor, into + m_partRead, m_partSize - m_partRead))
            break;
        // A short read goes round again until the descriptor would block.
        if (m_partRead < m_partSize)
            continue;
        bool fine = true;
        switch (m_part) {
        case Part::Length: {
            const std::optional<quint32> length = renderFrameLength(m_length);
            fine = length.has_value();
            if (fine) {
                m_left = qsizetype(*length);
                m_part = Part::Head;
                m_partRead = 0;
                // Up to 10 bytes are read as a possible stretch head: a 13-byte hello reads 10 now
                // and leaves 3.
                m_partSize = std::min<qsizetype>(m_left, kRenderSoundHead);
                m_left -= m_partSize;
            }
            break;
        }
        case Part::Head:
            fine = headRead();
            break;
        case Part::Samples:
            m_part = Part::Length;
            m_partRead = 0;
            m_partSize = kRenderFrameHeader;
            break;
        case Part::Payload:
            fine = payloadRead();
            break;
        }
        if (!fine)
            m_status = Status::Damaged;
    }
    return m_status;
}

bool RenderReplyReader::headRead()
{
    // Only a payload of at least 10 bytes can be a stretch.
    const std::optional<RenderSound> sound =
        m_partSize == kRenderSoundHead ? readRenderSoundHead(m_head) : std::nullopt;
    if (!sound) {
        // Any other message is read whole.
        m_payload.resize(m_partSize + m_left);
        std::memcpy(m_payload.data(), m_head, size_t(m_partSize));
        if (m_left == 0)
            return payloadRead();
        // The head is in already.
        m_part = Part::Payload;
        m_partRead = m_partSize;
        m_partSize = m_payload.size();
        m_left = 0;
        return true;
    }
    // A stretch before the hello, or an odd number of sample bytes, is damage.
    if (!m_hello || m_left % qsizetype(sizeof(qint16)) != 0)
        return false;
    if (m_piece) {
        // Stretches of one piece come together, at one rate.
        if (m_piece->piece != sound->piece || m_piece->sampleRate != sound->sampleRate)
            return false;
    } else {
        m_piece.emplace();
        m_piece->piece = sound->piece;
        m_piece->sampleRate = sound->sampleRate;
        // A pool buffer comes empty but may keep the room of an earlier piece.
        m_piece->payload = m_pool.take();
    }
    m_part = Part::Length;
    m_partRead = 0;
    m_partSize = kRenderFrameHeader;
    if (m_left > 0) {
        // Read in place, after what came of the piece before.
        m_piece->payload.resize(m_piece->payload.size() + m_left);
        m_part = Part::Samples;
        m_partSize = m_left;
        m_left = 0;
    }
    return true;
}

bool RenderReplyReader::payloadRead()
{
    m_part = Part::Length;
    m_partRead = 0;
    m_partSize = kRenderFrameHeader;
    // The first whole message other than a stretch must be a hello, or the stream is damaged.
    if (!m_hello) {
        m_hello = readRenderHello(m_payload);
        return m_hello.has_value();
    }
    const std::optional<RenderEnd> end = readRenderEnd(m_payload);
    // An End for a piece other than the one being gathered is damage. An End with no stretches
    // gives a reply with an empty payload and rate 0.
    if (!end || (m_piece && m_piece->piece != end->piece))
        return false;
    RenderReply reply;
    if (m_piece) {
        reply = std::move(*m_piece);
        m_piece.reset();
    }
    reply.piece = end->piece;
    reply.failureNumber = end->failureNumber;
    reply.failure = end->failure;
    if (!reply.failure.isEmpty()) {
        // A failed piece gives no sound.
        m_pool.give(std::move(reply.payload));
        reply.payload = QByteArray();
        reply.sampleRate = 0;
    }
    // Counted from the bytes: 1920 bytes are 960 samples, and a failed piece has none.
    reply.sampleCount = reply.payload.size() / qsizetype(sizeof(qint16));
    m_replies.push_back(std::move(reply));
    return true;
}

} // namespace korvo
