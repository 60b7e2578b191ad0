#pragma once

#include "platform/soundsystem.h"

#include <QString>

#include <chrono>
#include <functional>

struct pa_context;
struct pa_threaded_mainloop;

namespace korvo {

// The PulseAudio server (also PipeWire's), reached through libpulse's threaded main loop.
// Every speaking voice gets its own playback stream on one shared connection. When no server
// can be reached, speech goes to silent outputs clocked in real time, with one warning.
// Outputs must not outlive the system that made them.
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
    void dropContext();

    QString m_server;
    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
    bool m_warned = false;
    QString m_problem;
    std::function<void(const QString&)> m_notice;
    std::chrono::steady_clock::time_point m_retryAfter;
};

} // namespace korvo
