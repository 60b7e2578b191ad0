#pragma once

#include "speech/readingview.h"
#include "speech/readingvoice.h"

#include <QList>
#include <QPair>
#include <QStringList>
#include <functional>

namespace korvo::test {

// Records what reading aloud asks of the voice; failWith makes the next Speak throw.
class FakeReadingVoice : public ReadingVoice
{
public:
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

    struct Call
    {
        QString text;
        int flags;
    };
    QList<Call> spoken;
    QList<int> skips;
    int priority = 0;
    int rate = 0;
    int volume = 100;
    // "Pause", "Resume", "Rate N", "Volume N" in the order they came.
    QStringList controls;
    std::function<void()> failWith;
    bool words = true;
};

// A text area with a selection, the two buttons' state and the underline.
class FakeReadingView : public ReadingView
{
public:
    QString text() const override;
    int textLength() const override;
    QString textMid(int start, int length) const override;
    int indexOf(const QString& needle, int from) const override;
    int selectionStart() const override;
    int selectionLength() const override;
    void setSelection(int start, int length) override;
    void setSentenceBackground(int start, int length) override;
    void setStartAndRepeatEnabled(bool enabled) override;
    void moveUnderlineUnder(Button button) override;
    void hideUnderline() override;

    QString content;
    int start = 0;
    int length = 0;
    bool buttonsEnabled = true;
    bool underlineShown = false;
    Button underlineUnder = Button::Start;
    // Every selection and sentence background set, in order.
    QList<QPair<int, int>> selections;
    QList<QPair<int, int>> backgrounds;
};

} // namespace korvo::test
