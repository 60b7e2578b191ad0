/*
 * Defaults for the output interface: an out-of-line destructor and a trigger that does nothing.
 */
#include "platform/soundoutput.h"

namespace korvo {

SoundOutput::~SoundOutput() = default;

void SoundOutput::trigger() {}

} // namespace korvo
