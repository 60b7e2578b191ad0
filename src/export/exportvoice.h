#pragma once

#include "export/workers/portablevoice.h"
#include "speech/speechvoicetoken.h"

#include <QString>

#include <memory>
#include <optional>

namespace korvo {

class SpeechFileStream;
class SpeechVoice;

// What the export renderers need of a voice object: the main window's, or one they create.
class ExportVoice
{
public:
    // Speech flags of every exported piece: asynchronous, the text holds mark-up.
    static constexpr int kSpeakAsyncWithMarkup = 9;

    virtual ~ExportVoice();

    // The part of the current voice token's Id after its last "\".
    virtual QString voiceName() const = 0;
    // Throws a Failure for a voice that is not installed.
    virtual void setVoice(const SpeechVoiceToken& token) = 0;
    virtual int Rate() const = 0;
    virtual void setRate(int rate) = 0;
    virtual void setPriority(int priority) = 0;
    // nullptr: the sound card again.
    virtual void setAudioOutputStream(SpeechFileStream* stream) = 0;
    // Throws a Failure when the engine refuses the text (broken mark-up, for one).
    virtual long Speak(const QString& text, int flags) = 0;
    // Runs the event loop until the queued speech is done; false when the wait ended early.
    // Throws the Failure that ended a speech into the file.
    virtual bool WaitUntilDone(int milliseconds) = 0;
    // Its voice, rate and volume when a render worker can speak as it does; nothing when only
    // this object can (the export then stays in this process).
    virtual std::optional<PortableVoice> portable() const;
};

// An ExportVoice over a SpeechVoice, either the main window's or one of its own.
class SpeechExportVoice : public ExportVoice
{
public:
    explicit SpeechExportVoice(SpeechVoice& voice);
    explicit SpeechExportVoice(std::unique_ptr<SpeechVoice> voice);
    ~SpeechExportVoice() override;

    QString voiceName() const override;
    void setVoice(const SpeechVoiceToken& token) override;
    int Rate() const override;
    void setRate(int rate) override;
    void setPriority(int priority) override;
    void setAudioOutputStream(SpeechFileStream* stream) override;
    long Speak(const QString& text, int flags) override;
    bool WaitUntilDone(int milliseconds) override;
    std::optional<PortableVoice> portable() const override;

private:
    std::unique_ptr<SpeechVoice> m_own;
    SpeechVoice& m_voice;
};

} // namespace korvo
