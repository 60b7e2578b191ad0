#pragma once

#include "platform/pulseconnection.h"
#include "platform/soundsystem.h"

#include <QString>

#include <functional>

namespace korvo {

// The PulseAudio server (also PipeWire's). Every speaking voice gets its own playback stream on
// one shared connection. When no server can be reached, speech goes to silent outputs clocked
// in real time, with one warning. Outputs must not outlive the system that made them.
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

    // Called once, on the thread that makes outputs, when speech first goes on without sound
    // because no server is reachable; it gets the reason.
    void setUnavailableNotice(std::function<void(const QString&)> notice);

private:
    bool connectToServer();

    PulseConnection m_connection;
    bool m_warned = false;
    QString m_problem;
    std::function<void(const QString&)> m_notice;
};

} // namespace korvo
