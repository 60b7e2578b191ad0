/*
 * Locks a libpulse threaded main loop when a PulseMainloopLock is made and unlocks it when the
 * lock goes.
 */
#include "platform/pulsemainloop.h"

#include <pulse/thread-mainloop.h>

namespace korvo {

PulseMainloopLock::PulseMainloopLock(pa_threaded_mainloop* mainloop) : m_mainloop(mainloop)
{
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseMainloopLock::~PulseMainloopLock()
{
    pa_threaded_mainloop_unlock(m_mainloop);
}

} // namespace korvo
