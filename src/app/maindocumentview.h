#pragma once

#include "documents/documentcommands.h"

#include <memory>

namespace korvo {

class Form1;
class PillarNotes;
class ReadingController;

// The open and save commands' view of the main window: its text area, the notes' link to it
// and the reading that an opened document ends.
class MainDocumentView : public DocumentView
{
public:
    MainDocumentView(Form1& window, const std::unique_ptr<PillarNotes>& notes,
                     const std::unique_ptr<ReadingController>& reading);

    QWidget* window() override;
    QString text() const override;
    int textLength() const override;
    QString textMid(int start, int length) const override;
    void setText(const QString& text) override;
    void clearNoteLink() override;
    void hideNoteMarker() override;
    void cancelReading() override;

private:
    Form1& m_window;
    const std::unique_ptr<PillarNotes>& m_notes;
    const std::unique_ptr<ReadingController>& m_reading;
};

} // namespace korvo
