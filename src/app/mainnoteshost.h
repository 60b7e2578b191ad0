#pragma once

#include "documents/notes/pillarnotes.h"

#include <memory>

namespace korvo {

class Form1;
class ReadingController;

// The notes' view of the main window: the pillars' places, the marker and the text area.
class MainNotesHost : public NotesHost
{
public:
    MainNotesHost(Form1& window, const std::unique_ptr<ReadingController>& reading);

    QWidget* window() override;
    QRect firstNotePlace(Pillar pillar) const override;
    int startButtonMiddle() const override;
    QWidget* marker() override;
    QString textAreaText() const override;
    void setTextAreaText(const QString& text) override;
    void focusTextArea() override;
    void recordReadRangeAndCancelReading() override;

private:
    Form1& m_window;
    const std::unique_ptr<ReadingController>& m_reading;
};

} // namespace korvo
