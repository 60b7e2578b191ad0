/*
 * Gives the open command a bare text area as its document view; each timedOpen builds fresh
 * remembered folders and an office session, and the remaining view calls forward to the area or do
 * nothing.
 */
#include "benchtextwindow.h"

#include "platform/officesession.h"

#include <QElapsedTimer>

namespace korvo::bench {

TextAreaWindow::TextAreaWindow()
{
    area.resize(900, 600);
    area.show();
}

double TextAreaWindow::timedOpen()
{
    RememberedFolders folders;
    OfficeSession office;
    DocumentCommands commands(*this, folders, office);
    QElapsedTimer timer;
    timer.start();
    commands.Open();
    // repaint paints at once, so the measured time includes painting the opened text.
    area.repaint();
    return timer.nsecsElapsed() / 1e6;
}

QWidget* TextAreaWindow::window()
{
    return &area;
}

QString TextAreaWindow::text() const
{
    return area.text();
}

int TextAreaWindow::textLength() const
{
    return area.textLength();
}

QString TextAreaWindow::textMid(int start, int length) const
{
    return area.textMid(start, length);
}

void TextAreaWindow::setText(const QString& text)
{
    area.setText(text);
}

void TextAreaWindow::clearNoteLink() {}

void TextAreaWindow::hideNoteMarker() {}

void TextAreaWindow::cancelReading() {}

} // namespace korvo::bench
