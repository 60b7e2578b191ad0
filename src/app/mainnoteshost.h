#pragma once

#include "documents/pillarnotes.h"

namespace korvo {

class MainProgram;

// The notes' view of the main window: the pillars' places, the marker and the text area.
class MainNotesHost : public NotesHost
{
public:
    explicit MainNotesHost(MainProgram& program);

    QWidget* window() override;
    QRect firstNotePlace(Pillar pillar) const override;
    int startButtonMiddle() const override;
    QWidget* marker() override;
    QString textAreaText() const override;
    void setTextAreaText(const QString& text) override;
    void focusTextArea() override;
    void recordReadRangeAndCancelReading() override;

private:
    MainProgram& m_program;
};

} // namespace korvo
