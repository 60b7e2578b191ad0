#pragma once

#include <QString>

namespace korvo {

// What reading aloud and the speed and volume sliders need of the main window's voice object.
class ReadingVoice
{
public:
    virtual ~ReadingVoice();

    virtual void setPriority(int priority) = 0;
    // Returns the stream number; throws a Failure when the engine refuses the text.
    virtual long Speak(const QString& text, int flags) = 0;
    virtual int Skip(const QString& type, int count) = 0;
    virtual int Rate() const = 0;
    virtual void setRate(int rate) = 0;
    virtual int Volume() const = 0;
    virtual void setVolume(int volume) = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    // Whether the voice reports the words it speaks; without, the word highlight follows
    // sentences.
    virtual bool reportsWords() const;
};

} // namespace korvo
