#pragma once

#include "documents/documentcommands.h"

namespace korvo {

class MainProgram;

// The open and save commands' view of the main window: its text area, the notes' link to it
// and the reading that an opened document ends.
class MainDocumentView : public DocumentView
{
public:
    explicit MainDocumentView(MainProgram& program);

    QWidget* window() override;
    QString text() const override;
    int textLength() const override;
    QString textMid(int start, int length) const override;
    void setText(const QString& text) override;
    void clearNoteLink() override;
    void hideNoteMarker() override;
    void cancelReading() override;

private:
    MainProgram& m_program;
};

} // namespace korvo
