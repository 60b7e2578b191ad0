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

constexpr quint32 kRenderProtocolVersion = 2;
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

// A stretch of a piece's sound, sent as the engine makes it: a fixed head of kRenderSoundHead
// bytes (after the length field), then the samples (mono, 16 bits, this machine's byte order),
// which the export reads straight into the piece's buffer. A piece's stretches come in order,
// before its end, and nothing of another piece comes between them.
struct RenderSound
{
    quint32 piece = 0;
    qint32 sampleRate = 0;
};
constexpr int kRenderSoundHead = 10;

// A piece is over: spoken, or the failure that ended it (whose sound the export drops).
struct RenderEnd
{
    quint32 piece = 0;
    qint64 failureNumber = 0;
    QString failure; // empty: spoken
};

// A spoken piece as the export puts it together from its stretches and its end.
struct RenderReply
{
    quint32 piece = 0;
    qint64 failureNumber = 0;
    QString failure; // empty: spoken
    qint32 sampleRate = 0;
    // The samples, from the start of the buffer.
    QByteArray payload;
    qsizetype sampleCount = 0;

    const qint16* samples() const;
};

QByteArray renderFrame(const RenderHello& hello);
QByteArray renderFrame(const RenderBatch& batch);
QByteArray renderFrame(const RenderEnd& end);
// A stretch's frame up to its count samples, which follow it as they lie in memory.
QByteArray renderSoundHead(const RenderSound& sound, qsizetype count);

// The message in a frame's payload; nothing for a payload that is not that message.
std::optional<RenderHello> readRenderHello(const QByteArray& payload);
std::optional<RenderBatch> readRenderBatch(const QByteArray& payload);
std::optional<RenderEnd> readRenderEnd(const QByteArray& payload);
// The first kRenderSoundHead bytes of a payload; nothing when they are not a stretch's head.
std::optional<RenderSound> readRenderSoundHead(const char* head);

// A frame's payload length from its first kRenderFrameHeader bytes; nothing when it is too
// large to be believed.
std::optional<quint32> renderFrameLength(const char* header);

} // namespace korvo
