/*
 * Encodes and decodes the frames that pass between the export and its render workers. Hello, Batch
 * and End payloads are a message byte followed by QDataStream fields, behind a 4-byte
 * little-endian length that frame fills in last. A sound stretch uses a fixed, hand-packed head so
 * that the samples can follow it straight from memory. Each reader rejects a payload of another
 * kind, one that runs short, and one with bytes left over.
 */
#include "export/workers/renderprotocol.h"

#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace korvo {

namespace {

// 3 was a whole spoken piece, before its sound came in stretches.
enum class Message : quint8 { Hello = 1, Batch = 2, Sound = 4, End = 5 };

// Both ends must write and read with the same stream version; fixing it keeps the encoding
// independent of Qt's default.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

template <typename Write> QByteArray frame(Message message, Write write)
{
    // The header's zeros are reserved first, and Append makes the stream write after them.
    QByteArray bytes(kRenderFrameHeader, '\0');
    {
        QDataStream out(&bytes, QIODevice::WriteOnly | QIODevice::Append);
        out.setVersion(kStreamVersion);
        out << quint8(message);
        write(out);
    }
    // The length leaves out the header. A hello is 1 message byte + 4 version bytes + 8 processId
    // bytes = 13.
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
    // status catches a payload that ran short; atEnd catches one with bytes to spare.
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
        // The count goes over as a quint32 whatever qsizetype's width is; readRenderBatch reads it
        // back the same way.
        out << batch.firstPiece << quint32(batch.pieces.size());
        for (const RenderRequest& piece : batch.pieces)
            out << piece.voice.voiceId << qint32(piece.voice.rate) << qint32(piece.voice.volume)
                << piece.text;
    });
}

QByteArray renderFrame(const RenderEnd& end)
{
    return frame(Message::End,
                 [&](QDataStream& out) { out << end.piece << end.failureNumber << end.failure; });
}

QByteArray renderSoundHead(const RenderSound& sound, qsizetype count)
{
    // Layout after the 4 length bytes: byte 0 is the message, byte 1 stays zero from the
    // initialisation, bytes 2–5 are the piece and bytes 6–9 the rate. 480 samples give a length of
    // 10 + 960 = 970.
    QByteArray head(kRenderFrameHeader + kRenderSoundHead, '\0');
    char* at = head.data();
    qToLittleEndian<quint32>(quint32(kRenderSoundHead + count * qsizetype(sizeof(qint16))), at);
    at += kRenderFrameHeader;
    // The second byte puts the samples at an even place of the payload, so that they can be
    // read where they lie.
    at[0] = char(Message::Sound);
    qToLittleEndian<quint32>(sound.piece, at + 2);
    qToLittleEndian<qint32>(sound.sampleRate, at + 6);
    return head;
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

std::optional<RenderEnd> readRenderEnd(const QByteArray& payload)
{
    return read<RenderEnd>(payload, Message::End, [](QDataStream& in, RenderEnd& end) {
        in >> end.piece >> end.failureNumber >> end.failure;
    });
}

std::optional<RenderSound> readRenderSoundHead(const char* head)
{
    // Byte 1 must be the zero that renderSoundHead leaves there.
    if (head[0] != char(Message::Sound) || head[1] != 0)
        return std::nullopt;
    RenderSound sound;
    sound.piece = qFromLittleEndian<quint32>(head + 2);
    sound.sampleRate = qFromLittleEndian<qint32>(head + 6);
    // A rate of zero or below is refused as damage.
    if (sound.sampleRate <= 0)
        return std::nullopt;
    return sound;
}

const qint16* RenderReply::samples() const
{
    // Points into payload; it stays valid only while payload is left unchanged. sampleCount says
    // how many samples are there.
    return reinterpret_cast<const qint16*>(payload.constData());
}

std::optional<quint32> renderFrameLength(const char* header)
{
    const quint32 length = qFromLittleEndian<quint32>(header);
    // Zero is refused because every payload holds at least its message byte; the upper limit is
    // 256 MiB.
    if (length == 0 || length > kLargestRenderFrame)
        return std::nullopt;
    return length;
}

} // namespace korvo
