#pragma once

#include <QString>

namespace korvo {

// What a renderer in another process needs to speak exactly as a voice object does.
struct PortableVoice
{
    QString voiceId; // SpeechVoiceToken::Id
    int rate = 0;
    int volume = 100;
};

} // namespace korvo
