#pragma once

#include "speech/speechvoicetoken.h"

#include <optional>

namespace korvo {

// The installed voice whose Id tail contains text (case-sensitive), first in the engine's
// order. When there is none the user is told, and nothing is returned.
std::optional<SpeechVoiceToken> FindVoiceToken(const QString& text);

} // namespace korvo
