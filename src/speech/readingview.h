#pragma once

#include <QString>

namespace korvo {

// What reading aloud needs of the main window: the text area (its text with CR LF line breaks,
// offsets in UTF-16 units), the start and repeat buttons and the underline.
class ReadingView
{
public:
    enum class Button { Start, Stop, Repeat };

    virtual ~ReadingView();

    virtual QString text() const = 0;
    // Length of text() without building it.
    virtual int textLength() const = 0;
    // text().mid(start, length), built from that stretch alone.
    virtual QString textMid(int start, int length) const = 0;
    // Where needle first occurs in text() at or before from, or -1.
    virtual int indexOf(const QString& needle, int from) const = 0;
    virtual int selectionStart() const = 0;
    virtual int selectionLength() const = 0;
    virtual void setSelection(int start, int length) = 0;
    // A light background under the sentence being read while the selection follows its
    // words; a length of 0 takes it away.
    virtual void setSentenceBackground(int start, int length) = 0;
    virtual void setStartAndRepeatEnabled(bool enabled) = 0;
    virtual void moveUnderlineUnder(Button button) = 0;
    virtual void hideUnderline() = 0;
};

} // namespace korvo
