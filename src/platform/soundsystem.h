#pragma once

#include <memory>

namespace korvo {

class SoundOutput;

// Where speech is played: makes one output stream per speaking voice.
class SoundSystem
{
public:
    virtual ~SoundSystem();

    // A new stream at sampleRate, starting with the given volume (0..100) and paused state.
    virtual std::unique_ptr<SoundOutput> createOutput(int sampleRate, int volume, bool paused) = 0;
};

} // namespace korvo
