#pragma once

#include "export/workers/renderprotocol.h"
#include "speech/speechsink.h"

#include <memory>

struct iovec;

namespace korvo {

// Writes the parts one after the other, blocking until the pipe has taken them all; false when
// it is closed. The parts are used up on the way.
bool writeToPipe(int descriptor, iovec* parts, int count);

// Where a render worker's voice speaks: the sound of the piece being spoken goes to the export
// in stretches as the engine makes it, gathered in a buffer of fixed size, so that no piece is
// ever held whole and the memory written is the same from piece to piece.
class RenderSoundStream : public SpeechSink
{
public:
    // Stretches of this many samples (3 s at 22 kHz) keep the writes few.
    static constexpr qsizetype kStretchSamples = 64 * 1024;

    // Writes to output, a pipe to the export.
    explicit RenderSoundStream(int output);
    ~RenderSoundStream() override;

    RenderSoundStream(const RenderSoundStream&) = delete;
    RenderSoundStream& operator=(const RenderSoundStream&) = delete;

    // The samples that follow are the given piece's.
    void startPiece(quint32 piece);
    // Sends what is left of the piece's sound and its end; false when the export is gone.
    bool endPiece(const RenderEnd& end);

    // False once the export is gone.
    bool isOpen() const override;
    // Throws Failure when the rate is not that of the piece's samples so far, and when the
    // export is gone (the speaking then stops).
    void writeSamples(const qint16* samples, qsizetype count, int sourceRate) override;
    void flush() override;
    // The bytes of the piece's samples so far.
    qint64 Seek(qint64 offset, int origin) override;

private:
    // Sends the samples held and those given after them, then the extra frame.
    bool send(const qint16* samples = nullptr, qsizetype count = 0,
              const QByteArray& after = QByteArray());

    int m_output;
    quint32 m_piece = 0;
    int m_sampleRate = 0;
    qint64 m_pieceSamples = 0;
    std::unique_ptr<qint16[]> m_held;
    qsizetype m_heldCount = 0;
    bool m_gone = false;
};

} // namespace korvo
