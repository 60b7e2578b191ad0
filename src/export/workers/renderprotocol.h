#pragma once

#include "export/workers/portablevoice.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <optional>

namespace korvo {

// What the export and its render workers say to each other over the worker's standard input
// and output. Each message is a frame: the payload's length (4 bytes, little-endian), then the
// payload, whose first byte names the message. Both ends are the same program, so the protocol
// only has to catch a worker that is not one (a program that did not dispatch) and damage.

constexpr quint32 kRenderProtocolVersion = 1;
// A frame's length field and the largest payload believed.
constexpr int kRenderFrameHeader = 4;
constexpr quint32 kLargestRenderFrame = 256u << 20;

// The worker's first message: it runs and can speak.
struct RenderHello
{
    quint32 version = kRenderProtocolVersion;
    qint64 processId = 0;
};

// A piece to speak: the text as the export hands it to its voice (mark-up included), spoken
// with the voice, rate and volume given.
struct RenderRequest
{
    PortableVoice voice;
    QString text;
};

// Pieces that follow each other in the text, spoken one after the other by a fresh engine, so
// that they sound the same whichever worker speaks them: espeak-ng carries state from one text
// to the next (the pitch flutter, the wave's phase) that nothing can reset.
struct RenderBatch
{
    quint32 firstPiece = 0;
    QVector<RenderRequest> pieces;
};

// A spoken piece: the engine's samples, or the failure that ended it.
struct RenderReply
{
    quint32 piece = 0;
    qint64 failureNumber = 0;
    QString failure; // empty: spoken
    qint32 sampleRate = 0;
    // The samples lie in the frame they came in, read in place.
    QByteArray payload;
    qsizetype sampleOffset = 0;
    qsizetype sampleCount = 0;

    const qint16* samples() const;
};

QByteArray renderFrame(const RenderHello& hello);
QByteArray renderFrame(const RenderBatch& batch);
// A reply's frame with its samples; renderReplyHead() is the frame up to the samples, which
// follow it as they lie in memory.
QByteArray renderFrame(const RenderReply& reply, const qint16* samples, qsizetype count);
QByteArray renderReplyHead(const RenderReply& reply, qsizetype count);

// The message in a frame's payload; nothing for a payload that is not that message.
std::optional<RenderHello> readRenderHello(const QByteArray& payload);
std::optional<RenderBatch> readRenderBatch(const QByteArray& payload);
std::optional<RenderReply> readRenderReply(const QByteArray& payload);

// A frame's payload length from its first kRenderFrameHeader bytes; nothing when it is too
// large to be believed.
std::optional<quint32> renderFrameLength(const char* header);

} // namespace korvo
