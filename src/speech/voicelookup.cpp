/*
 * Finds a voice token by a piece of its name, testing each token's tail in the order
 * SpeechVoice::GetVoices lists them. Both overloads build a fresh SpeechVoice for the lookup. The
 * first lets its exceptions reach the caller; the second turns them into a message for owner.
 */
#include "speech/voicelookup.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "speech/speechvoice.h"
#include "speech/voicecatalogue.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace korvo {

std::optional<SpeechVoiceToken> FindVoiceToken(const QString& text)
{
    SpeechVoice lookup;
    for (const SpeechVoiceToken& token : lookup.GetVoices()) {
        // An empty text is contained in every tail, so it matches the first token.
        if (voiceTail(token.Id).contains(text, Qt::CaseSensitive))
            return token;
    }
    dialogs().message(nullptr,
                      QStringLiteral("无法得到语音引擎[") + text + QStringLiteral("]的实例。"),
                      Dialogs::Icon::Information);
    return std::nullopt;
}

std::optional<SpeechVoiceToken> FindVoiceToken(const QString& text, QWidget* owner,
                                               const QString& notFound)
{
    try {
        SpeechVoice lookup;
        for (const SpeechVoiceToken& token : lookup.GetVoices()) {
            if (voiceTail(token.Id).contains(text, Qt::CaseSensitive))
                return token;
            // This is reached only after a token has failed to match.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const std::exception& error) {
        dialogs().message(owner, describeFailure(error), Dialogs::Icon::Critical);
        return std::nullopt;
    }
    dialogs().message(owner, notFound, Dialogs::Icon::Information);
    return std::nullopt;
}

} // namespace korvo
