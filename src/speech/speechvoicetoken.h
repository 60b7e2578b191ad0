#pragma once

#include "platform/speechengine.h"

#include <QList>
#include <QString>
#include <QVector>

namespace korvo {

// One installed voice as the program sees it.
struct SpeechVoiceToken
{
    // "korvo\", the engine ("espeak-ng", "flite", "declared"), "\" and the tail, the name
    // shown in voice lists ("EN_US_English"). The tail carries the region prefix the locale
    // lookup looks for.
    QString Id;
    // The engine voice that reads the text (EngineVoice::identifier).
    QString engineVoice;
    // Its main language code ("en-us").
    QString language;
    // The engine voices for runs of Latin script and of Han characters inside the text;
    // empty when the voice reads them itself.
    QString latinVoice;
    QString hanVoice;
    // Its audio comes with word marks (else only sentences can be followed).
    bool wordMarks = true;

    bool isNull() const;
    // The part of Id after its last "\".
    QString tail() const;
    // The engine named in Id.
    QString engine() const;
};

bool operator==(const SpeechVoiceToken& left, const SpeechVoiceToken& right);
bool operator!=(const SpeechVoiceToken& left, const SpeechVoiceToken& right);

// The tokens for the engines' voices, sorted by tail. espeak-ng: one per usable language,
// under the tails the locale table knows where there is one (EN_US_English, GB_English,
// CN_Mandarin, TW_Mandarin, HK_Cantonese, JP_Japanese ...), else "XX_Language"; Mbrola voices
// and Mandarin with Latin read as English (broken in espeak-ng 1.51) are left out. flite:
// EN_US_Flite_ and the speaker (EN_US_Flite_Slt). Declared voices: their own names. No tail
// contains another: a declared voice whose name would is left out.
QList<SpeechVoiceToken> speechVoiceTokens(const QVector<EngineVoice>& voices);

// Why voices of the engines got no token, one line each, for the user.
QStringList leftOutVoiceTokens(const QVector<EngineVoice>& voices);

} // namespace korvo
