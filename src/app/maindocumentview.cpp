/*
 * Gives the document commands their view of the main window. Text calls go to the window's text
 * area; note and reading calls go to the notes and the reading controller, when those exist.
 */
#include "app/maindocumentview.h"

#include "app/form1.h"
#include "app/textarea.h"
#include "documents/notes/pillarnotes.h"
#include "speech/readingcontroller.h"

namespace korvo {

MainDocumentView::MainDocumentView(Form1& window, const std::unique_ptr<PillarNotes>& notes,
                                   const std::unique_ptr<ReadingController>& reading)
    : m_window(window), m_notes(notes), m_reading(reading)
{
}

QWidget* MainDocumentView::window()
{
    return &m_window;
}

QString MainDocumentView::text() const
{
    return m_window.textArea().text();
}

int MainDocumentView::textLength() const
{
    return m_window.textArea().textLength();
}

QString MainDocumentView::textMid(int start, int length) const
{
    return m_window.textArea().textMid(start, length);
}

void MainDocumentView::setText(const QString& text)
{
    m_window.textArea().setText(text);
}

void MainDocumentView::clearNoteLink()
{
    // Before the notes exist, nothing is cleared.
    if (m_notes)
        m_notes->clearNoteLink();
}

void MainDocumentView::hideNoteMarker()
{
    m_window.noteMarker().hide();
}

void MainDocumentView::cancelReading()
{
    // Before the speech has started there is no reading to cancel.
    if (m_reading)
        m_reading->CancelReading();
}

} // namespace korvo
