#include "app/maindocumentview.h"

#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/textarea.h"
#include "documents/pillarnotes.h"
#include "speech/readingcontroller.h"

namespace korvo {

MainDocumentView::MainDocumentView(MainProgram& program) : m_program(program) {}

QWidget* MainDocumentView::window()
{
    return &m_program.window();
}

QString MainDocumentView::text() const
{
    return m_program.window().textArea().text();
}

int MainDocumentView::textLength() const
{
    return m_program.window().textArea().textLength();
}

QString MainDocumentView::textMid(int start, int length) const
{
    return m_program.window().textArea().textMid(start, length);
}

void MainDocumentView::setText(const QString& text)
{
    m_program.window().textArea().setText(text);
}

void MainDocumentView::clearNoteLink()
{
    m_program.notes().clearNoteLink();
}

void MainDocumentView::hideNoteMarker()
{
    m_program.window().noteMarker().hide();
}

void MainDocumentView::cancelReading()
{
    if (ReadingController* reading = m_program.readingOrNull())
        reading->CancelReading();
}

} // namespace korvo
