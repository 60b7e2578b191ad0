#include "platform/speechengine.h"

namespace korvo {

SpeechEngine::~SpeechEngine() = default;

} // namespace korvo
