#pragma once

#include "platform/pulseconnection.h"
#include "platform/soundsystem.h"

#include <QString>

#include <functional>

namespace korvo {

// The PulseAudio server (also PipeWire's). Every speaking voice gets its own playback stream on
// one shared connection, on the server's default output as it is when the speech starts. When
// no server can be reached, speech goes on silently in real time, with one warning for each
// time the server is missing, and is heard again once a server is there. Outputs must not
// outlive the system that made them.
class PulseSoundSystem : public SoundSystem
{
public:
    // server: a server address such as "unix:/run/user/1000/pulse/native"; empty for the
    // usual one (PULSE_SERVER, then the desktop's).
    explicit PulseSoundSystem(const QString& server = {});
    ~PulseSoundSystem() override;

    // The program's sound system, created on first use.
    static PulseSoundSystem& instance();

    std::unique_ptr<SoundOutput> createOutput(int sampleRate, int volume, bool paused) override;

    // Called on the thread that makes outputs when speech goes on without sound because no
    // server is reachable, once until a server has been reached again; it gets the reason.
    void setUnavailableNotice(std::function<void(const QString&)> notice);

private:
    // reached: how many times the server had been reached.
    void tellUnavailable(const QString& problem, int reached);

    PulseConnection m_connection;
    // The server had been reached this many times when the user was last told it is missing.
    int m_toldAt = -1;
    std::function<void(const QString&)> m_notice;
};

} // namespace korvo
