#include "export/workers/renderprotocol.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace korvo {

namespace {

enum class Message : quint8 { Hello = 1, Batch = 2, Reply = 3 };

constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

template <typename Write> QByteArray frame(Message message, Write write)
{
    QByteArray bytes(kRenderFrameHeader, '\0');
    {
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(kStreamVersion);
        out << quint8(message);
        write(out);
    }
    qToLittleEndian<quint32>(quint32(bytes.size() - kRenderFrameHeader), bytes.data());
    return bytes;
}

// Reads a payload of the given kind; nothing when it is another kind, short or too long.
template <typename Result, typename Read>
std::optional<Result> read(const QByteArray& payload, Message message, Read readFields)
{
    QDataStream in(payload);
    in.setVersion(kStreamVersion);
    quint8 kind = 0;
    in >> kind;
    if (kind != quint8(message))
        return std::nullopt;
    Result result;
    readFields(in, result);
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return result;
}

} // namespace

QByteArray renderFrame(const RenderHello& hello)
{
    return frame(Message::Hello,
                 [&](QDataStream& out) { out << hello.version << hello.processId; });
}

QByteArray renderFrame(const RenderBatch& batch)
{
    return frame(Message::Batch, [&](QDataStream& out) {
        out << batch.firstPiece << quint32(batch.pieces.size());
        for (const RenderRequest& piece : batch.pieces)
            out << piece.voice.voiceId << qint32(piece.voice.rate) << qint32(piece.voice.volume)
                << piece.text;
    });
}

QByteArray renderReplyHead(const RenderReply& reply, qsizetype count)
{
    const qsizetype bytes = count * qsizetype(sizeof(qint16));
    QByteArray head = frame(Message::Reply, [&](QDataStream& out) {
        // The padding puts the samples at an even place of the payload, so that they can be
        // read where they lie.
        out << reply.piece << reply.failureNumber << reply.failure << reply.sampleRate << quint8(0)
            << quint32(bytes);
    });
    qToLittleEndian<quint32>(quint32(head.size() - kRenderFrameHeader + bytes), head.data());
    return head;
}

QByteArray renderFrame(const RenderReply& reply, const qint16* samples, qsizetype count)
{
    QByteArray whole = renderReplyHead(reply, count);
    whole.append(reinterpret_cast<const char*>(samples), count * qsizetype(sizeof(qint16)));
    return whole;
}

std::optional<RenderHello> readRenderHello(const QByteArray& payload)
{
    return read<RenderHello>(payload, Message::Hello, [](QDataStream& in, RenderHello& hello) {
        in >> hello.version >> hello.processId;
    });
}

std::optional<RenderBatch> readRenderBatch(const QByteArray& payload)
{
    return read<RenderBatch>(payload, Message::Batch,
                             [&payload](QDataStream& in, RenderBatch& batch) {
                                 quint32 count = 0;
                                 in >> batch.firstPiece >> count;
                                 // Each piece takes a dozen bytes at least: a count beyond that is
                                 // damage.
                                 if (count > quint32(payload.size()) / 12) {
                                     in.setStatus(QDataStream::ReadCorruptData);
                                     return;
                                 }
                                 batch.pieces.resize(qsizetype(count));
                                 for (RenderRequest& piece : batch.pieces) {
                                     qint32 rate = 0;
                                     qint32 volume = 0;
                                     in >> piece.voice.voiceId >> rate >> volume >> piece.text;
                                     piece.voice.rate = rate;
                                     piece.voice.volume = volume;
                                 }
                             });
}

std::optional<RenderReply> readRenderReply(const QByteArray& payload)
{
    return read<RenderReply>(
        payload, Message::Reply, [&payload](QDataStream& in, RenderReply& reply) {
            quint8 padding = 0;
            quint32 bytes = 0;
            in >> reply.piece >> reply.failureNumber >> reply.failure >> reply.sampleRate >>
                padding >> bytes;
            const qint64 at = in.device() ? in.device()->pos() : 0;
            if (in.status() != QDataStream::Ok || bytes % sizeof(qint16) != 0 || at % 2 != 0 ||
                qint64(bytes) != payload.size() - at) {
                in.setStatus(QDataStream::ReadCorruptData);
                return;
            }
            reply.payload = payload;
            reply.sampleOffset = qsizetype(at);
            reply.sampleCount = qsizetype(bytes / sizeof(qint16));
            in.skipRawData(int(bytes));
        });
}

const qint16* RenderReply::samples() const
{
    return reinterpret_cast<const qint16*>(payload.constData() + sampleOffset);
}

std::optional<quint32> renderFrameLength(const char* header)
{
    const quint32 length = qFromLittleEndian<quint32>(header);
    if (length == 0 || length > kLargestRenderFrame)
        return std::nullopt;
    return length;
}

} // namespace korvo
