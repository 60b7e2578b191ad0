#pragma once

#include "app/textarea.h"
#include "documents/documentcommands.h"

namespace korvo::bench {

// The main window's text area alone, as the open command sees it.
class TextAreaWindow : public DocumentView
{
public:
    // Shown at 900 x 600.
    TextAreaWindow();

    // Runs the open command (the installed dialogs choose the file) until the text area has
    // painted what it opened; milliseconds.
    double timedOpen();

    QWidget* window() override;
    QString text() const override;
    int textLength() const override;
    QString textMid(int start, int length) const override;
    void setText(const QString& text) override;
    void clearNoteLink() override;
    void hideNoteMarker() override;
    void cancelReading() override;

    TextArea area;
};

} // namespace korvo::bench
