#pragma once

#include <QtGlobal>

namespace korvo {

// Where a voice speaks when it does not speak to the sound card: a WAV file, or memory.
class SpeechSink
{
public:
    virtual ~SpeechSink();

    virtual bool isOpen() const = 0;
    // Appends engine audio: mono signed 16-bit samples at sourceRate. Throws Failure when it
    // cannot take them.
    virtual void writeSamples(const qint16* samples, qsizetype count, int sourceRate) = 0;
    // Ends a piece: everything handed in is complete.
    virtual void flush() = 0;
    // With offset 0 and origin 1 (current) or 2 (end): the audio bytes taken so far.
    virtual qint64 Seek(qint64 offset, int origin) = 0;
};

} // namespace korvo
