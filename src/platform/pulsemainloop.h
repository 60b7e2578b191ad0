#pragma once

struct pa_threaded_mainloop;

namespace korvo {

// Holds the lock of a libpulse threaded main loop for as long as it lives.
class PulseMainloopLock
{
public:
    explicit PulseMainloopLock(pa_threaded_mainloop* mainloop);
    ~PulseMainloopLock();
    PulseMainloopLock(const PulseMainloopLock&) = delete;
    PulseMainloopLock& operator=(const PulseMainloopLock&) = delete;

private:
    pa_threaded_mainloop* m_mainloop;
};

} // namespace korvo
