#include "speech/speechsink.h"

namespace korvo {

SpeechSink::~SpeechSink() = default;

} // namespace korvo
