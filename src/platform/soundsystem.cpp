/*
 * The sound system interface's destructor, defined out of line.
 */
#include "platform/soundsystem.h"

namespace korvo {

SoundSystem::~SoundSystem() = default;

} // namespace korvo
