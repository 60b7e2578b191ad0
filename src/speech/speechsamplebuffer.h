#pragma once

#include "speech/speechsink.h"

#include <vector>

namespace korvo {

// Keeps a voice's speech in memory as the engine made it, for a renderer that hands it on
// (a render worker process); the receiver converts it as a file stream would.
class SpeechSampleBuffer : public SpeechSink
{
public:
    bool isOpen() const override;
    // Throws Failure when the rate differs from that of the samples already kept.
    void writeSamples(const qint16* samples, qsizetype count, int sourceRate) override;
    void flush() override;
    // The bytes of the samples kept so far.
    qint64 Seek(qint64 offset, int origin) override;

    // 0 until samples came.
    int sampleRate() const;
    const std::vector<qint16>& samples() const;
    // Forgets the samples; their memory is kept for the next.
    void clear();

private:
    std::vector<qint16> m_samples;
    int m_sampleRate = 0;
};

} // namespace korvo
