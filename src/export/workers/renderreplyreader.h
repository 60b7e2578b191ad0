#pragma once

#include "export/workers/renderprotocol.h"

#include <QByteArray>

#include <deque>
#include <optional>

namespace korvo {

class PieceBufferPool;

// Reads what a render worker says on its output as it comes and puts each spoken piece
// together from its stretches of sound: the samples are read straight into a buffer the pool
// lends, which goes back to the pool once the piece is in the file.
class RenderReplyReader
{
public:
    enum class Status {
        Open,    // all there was is read; more may come
        Ended,   // the output is closed: nothing more will come
        Damaged, // what came is not the protocol
    };

    explicit RenderReplyReader(PieceBufferPool& pool);

    // Reads from descriptor, which does not block, whatever it holds now.
    Status read(int descriptor);

    // The hello, once it came.
    const std::optional<RenderHello>& hello() const;
    // The pieces whose end came, in the order they ended; each is taken once.
    bool hasReply() const;
    RenderReply takeReply();

private:
    enum class Part { Length, Head, Samples, Payload };

    // Reads into the part being read; false when nothing more is there now.
    bool readSome(int descriptor, char* into, qsizetype size);
    bool headRead();
    bool payloadRead();

    PieceBufferPool& m_pool;
    Status m_status = Status::Open;
    Part m_part = Part::Length;
    char m_length[kRenderFrameHeader] = {};
    char m_head[kRenderSoundHead] = {};
    // Bytes of the part being read so far, and of the frame's payload still to read after it.
    qsizetype m_partRead = 0;
    qsizetype m_partSize = kRenderFrameHeader;
    qsizetype m_left = 0;
    QByteArray m_payload;
    // The piece whose stretches are coming.
    std::optional<RenderReply> m_piece;
    std::optional<RenderHello> m_hello;
    std::deque<RenderReply> m_replies;
};

} // namespace korvo
