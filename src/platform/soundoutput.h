#pragma once

#include <QtGlobal>

namespace korvo {

// One playback stream of mono signed 16-bit samples. Used from the GUI thread only.
class SoundOutput
{
public:
    virtual ~SoundOutput();

    virtual int sampleRate() const = 0;
    // Queues samples behind those written before; never blocks.
    virtual void write(const qint16* samples, qsizetype count) = 0;
    // Plays what is queued now, also when it is less than the device waits for before it
    // starts; for the end of a piece of speech. Nothing to do for an output that waits for
    // nothing.
    virtual void trigger();
    // Pausing holds the stream where it is; nothing queued is lost.
    virtual void setPaused(bool paused) = 0;
    // 0..100, heard at once.
    virtual void setVolume(int percent) = 0;
    // How many of the written samples have been heard so far.
    virtual qint64 playedSamples() = 0;
    virtual qint64 writtenSamples() const = 0;
};

} // namespace korvo
