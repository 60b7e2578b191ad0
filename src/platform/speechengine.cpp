/*
 * Defaults for the engine interface: its destructor, and no voices left out.
 */
#include "platform/speechengine.h"

namespace korvo {

SpeechEngine::~SpeechEngine() = default;

QStringList SpeechEngine::leftOutVoices()
{
    return {};
}

} // namespace korvo
