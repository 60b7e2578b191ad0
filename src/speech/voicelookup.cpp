#include "speech/voicelookup.h"

#include "core/dialogs.h"
#include "speech/speechvoice.h"
#include "speech/voicecatalogue.h"

namespace korvo {

std::optional<SpeechVoiceToken> FindVoiceToken(const QString& text)
{
    SpeechVoice lookup;
    for (const SpeechVoiceToken& token : lookup.GetVoices()) {
        if (voiceTail(token.Id).contains(text, Qt::CaseSensitive))
            return token;
    }
    dialogs().message(nullptr,
                      QStringLiteral("无法得到语音引擎[") + text + QStringLiteral("]的实例。"),
                      Dialogs::Icon::Information);
    return std::nullopt;
}

} // namespace korvo
