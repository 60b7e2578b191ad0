#include "app/mainnoteshost.h"

#include "app/form1.h"
#include "app/hotspot.h"
#include "app/mainprogram.h"
#include "app/textarea.h"
#include "speech/readingcontroller.h"

namespace korvo {

MainNotesHost::MainNotesHost(MainProgram& program) : m_program(program) {}

QWidget* MainNotesHost::window()
{
    return &m_program.window();
}

QRect MainNotesHost::firstNotePlace(Pillar pillar) const
{
    const Form1& window = m_program.window();
    return window.toPixels(
        window.twips(pillar == Pillar::Left ? QStringLiteral("Label1") : QStringLiteral("Label2")));
}

int MainNotesHost::startButtonMiddle() const
{
    const QWidget& start = m_program.window().hotspot(QStringLiteral("Image6"));
    return start.y() + start.height() / 2;
}

QWidget* MainNotesHost::marker()
{
    return &m_program.window().noteMarker();
}

QString MainNotesHost::textAreaText() const
{
    return m_program.window().textArea().text();
}

void MainNotesHost::setTextAreaText(const QString& text)
{
    m_program.window().textArea().setText(text);
}

void MainNotesHost::focusTextArea()
{
    m_program.window().textArea().setFocus();
}

void MainNotesHost::recordReadRangeAndCancelReading()
{
    m_program.recordReadRange();
    if (ReadingController* reading = m_program.readingOrNull())
        reading->CancelReading();
}

} // namespace korvo
