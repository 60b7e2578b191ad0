/*
 * Gives the pillar notes their view of the main window. Note places come from the window's twips
 * layout converted to pixels. The marker and text area are the window's own. The read range is
 * recorded from the current selection.
 */
#include "app/mainnoteshost.h"

#include "app/form1.h"
#include "app/hotspot.h"
#include "app/textarea.h"
#include "speech/readingcontroller.h"

namespace korvo {

MainNotesHost::MainNotesHost(Form1& window, const std::unique_ptr<ReadingController>& reading)
    : m_window(window), m_reading(reading)
{
}

QWidget* MainNotesHost::window()
{
    return &m_window;
}

QRect MainNotesHost::firstNotePlace(Pillar pillar) const
{
    // The left pillar's first note place is Label1's and the right one's is Label2's, taken at the
    // window's current scale.
    return m_window.toPixels(m_window.twips(pillar == Pillar::Left ? QStringLiteral("Label1")
                                                                   : QStringLiteral("Label2")));
}

int MainNotesHost::startButtonMiddle() const
{
    const QWidget& start = m_window.hotspot(QStringLiteral("Image6"));
    // Integer halving: with y 400 and height 31, the middle is 415.
    return start.y() + start.height() / 2;
}

QWidget* MainNotesHost::marker()
{
    return &m_window.noteMarker();
}

QString MainNotesHost::textAreaText() const
{
    return m_window.textArea().text();
}

void MainNotesHost::setTextAreaText(const QString& text)
{
    m_window.textArea().setText(text);
}

void MainNotesHost::focusTextArea()
{
    m_window.textArea().setFocus();
}

void MainNotesHost::recordReadRangeAndCancelReading()
{
    // Before the speech has started, nothing is recorded or cancelled.
    if (!m_reading)
        return;
    const TextArea& text = m_window.textArea();
    // The selection is stored as the read range first, and only then is any reading cancelled.
    m_reading->setReadRange(text.selectionStart(), text.selectionLength());
    m_reading->CancelReading();
}

} // namespace korvo
