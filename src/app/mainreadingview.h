#pragma once

#include "speech/readingview.h"

namespace korvo {

class Form1;

// Reading aloud's view of the main window: the text area, the start and repeat hotspots and
// the underline below the last reading button.
class MainReadingView : public ReadingView
{
public:
    explicit MainReadingView(Form1& window);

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

private:
    Form1& m_window;
};

} // namespace korvo
