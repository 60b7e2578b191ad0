#pragma once

#include "speech/speechvoicetoken.h"

#include <QList>
#include <QString>

namespace korvo {

// The tokens that have every required attribute, those also matching the optional ones first.
// Attributes are "Key=value" pairs joined by ";" (keys Name, Language, Vendor; case ignored).
QList<SpeechVoiceToken> matchingVoiceTokens(const QList<SpeechVoiceToken>& tokens,
                                            const QString& required, const QString& optional);

// The voice of a voice object nobody has chosen one for: American English, else the first.
// Null when there are no tokens.
SpeechVoiceToken defaultVoiceToken(const QList<SpeechVoiceToken>& tokens);

} // namespace korvo
