#pragma once

#include "app/startupvoices.h"
#include "speech/readingvoice.h"

#include <QObject>

class QComboBox;
class QWidget;

namespace korvo {

class ReadingController;
class SoundSystem;
class SpeechVoice;

// The voice list Combo1 and the main window's voice object objVoice.
class VoiceList : public QObject, public StartupVoices, public ReadingVoice
{
    Q_OBJECT

public:
    // focusTarget takes the keyboard focus after each selection (the text area); sound is where
    // the voice object speaks (null: the desktop's sound server).
    VoiceList(QComboBox& combo, QWidget& focusTarget, SoundSystem* sound = nullptr,
              QObject* parent = nullptr);
    ~VoiceList() override;

    void createVoiceAndFillList() override;
    void selectEntry(int index) override;
    void preselectForLocale() override;
    int entryCount() const override;
    int selectedEntry() const override;
    ReadingVoice* readingVoice() const override;

    // ReadingVoice, forwarded to objVoice.
    void setPriority(int priority) override;
    long Speak(const QString& text, int flags) override;
    int Skip(const QString& type, int count) override;
    int Rate() const override;
    void setRate(int rate) override;
    int Volume() const override;
    void setVolume(int volume) override;
    void Pause() override;
    void Resume() override;
    bool reportsWords() const override;

    // objVoice's sentence and end-of-stream events drive the reading, and its failures end it.
    void connectEvents(ReadingController& reading);
    // Enter in the list: the next voice, or the first after the last.
    void selectNext();
    // The voice object; null before createVoiceAndFillList.
    SpeechVoice* voice() const;

signals:
    // Enter was pressed in the list (the text area's selection length goes to 0).
    void enterPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void returnFocus();
    void onSelectionChanged(int index);

    QComboBox& m_combo;
    QWidget* m_popup = nullptr;
    QWidget& m_focusTarget;
    SpeechVoice* m_voice = nullptr;
    SoundSystem* m_sound;
};

} // namespace korvo
