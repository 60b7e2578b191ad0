/*
 * Adapts the reading controller's ReadingView calls to the main window. Text and selection calls
 * go to the window's text area, and button state goes to its named hotspots and underline. It
 * holds only a reference to the window, which must outlive it.
 */
#include "app/mainreadingview.h"

#include "app/form1.h"
#include "app/hotspot.h"
#include "app/textarea.h"

namespace korvo {

MainReadingView::MainReadingView(Form1& window) : m_window(window) {}

QString MainReadingView::text() const
{
    return m_window.textArea().text();
}

int MainReadingView::textLength() const
{
    return m_window.textArea().textLength();
}

QString MainReadingView::textMid(int start, int length) const
{
    return m_window.textArea().textMid(start, length);
}

int MainReadingView::indexOf(const QString& needle, int from) const
{
    return m_window.textArea().indexOf(needle, from);
}

int MainReadingView::selectionStart() const
{
    return m_window.textArea().selectionStart();
}

int MainReadingView::selectionLength() const
{
    return m_window.textArea().selectionLength();
}

void MainReadingView::setSelection(int start, int length)
{
    m_window.textArea().setSelection(start, length);
}

// The sentence is marked with a background range on the text area, separate from the selection
// that setSelection moves.
void MainReadingView::setSentenceBackground(int start, int length)
{
    m_window.textArea().setBackgroundRange(start, length);
}

// Image6 and Image8 are the start and repeat hotspots, under the same names moveUnderlineUnder
// uses, and they are always switched together.
void MainReadingView::setStartAndRepeatEnabled(bool enabled)
{
    m_window.hotspot(QStringLiteral("Image6")).setEnabled(enabled);
    m_window.hotspot(QStringLiteral("Image8")).setEnabled(enabled);
}

// Start maps to Image6 and Stop to Image7, and every other button value falls through to Image8.
void MainReadingView::moveUnderlineUnder(Button button)
{
    m_window.underline(button == Button::Start  ? QStringLiteral("Image6")
                       : button == Button::Stop ? QStringLiteral("Image7")
                                                : QStringLiteral("Image8"));
}

void MainReadingView::hideUnderline()
{
    m_window.hideUnderline();
}

} // namespace korvo
