#include "platform/soundoutput.h"

namespace korvo {

SoundOutput::~SoundOutput() = default;

} // namespace korvo
