#pragma once

#include "speech/speechvoicetoken.h"

#include <optional>

class QWidget;

namespace korvo {

// The installed voice whose Id tail contains text (case-sensitive), first in the engine's
// order. When there is none the user is told, and nothing is returned.
std::optional<SpeechVoiceToken> FindVoiceToken(const QString& text);

// The same lookup for a window with messages of its own: notFound when no voice matches
// (information icon), the failure's description when the voices cannot be listed (error
// icon). Pending events are handled between tokens.
std::optional<SpeechVoiceToken> FindVoiceToken(const QString& text, QWidget* owner,
                                               const QString& notFound);

} // namespace korvo
