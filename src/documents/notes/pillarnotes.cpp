/*
 * Keeps two columns of note labels, the pillars, on the host window; each pillar starts with one
 * hidden label. createNote puts clipboard text into the first empty label of a pillar, or adds a
 * label below the last one while room remains above the start button's middle. Clicking a note or
 * pressing Enter on it shows its full text in the host's text area and records a link, so
 * textAreaChanged writes later edits back into that note; a double click empties and hides it.
 * Labels are never deleted, only emptied and reused, so a label's index always equals its position
 * in its list.
 */
#include "documents/notes/pillarnotes.h"

#include "core/dialogs.h"
#include "core/messages.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRandomGenerator>

namespace korvo {

NotesHost::~NotesHost() = default;

NoteLabel::NoteLabel(const QString& name, int index, QWidget* parent)
    : QLabel(parent), m_index(index)
{
    // Every label of a pillar gets the same object name.
    setObjectName(name);
    // A note is the user's text as it is: "<h1>" or "a < b" are not mark-up.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setMargin(3);
    // Click focus lets Enter activate a note after it has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
    hide();
}

int NoteLabel::index() const
{
    return m_index;
}

QString NoteLabel::noteText() const
{
    return m_text;
}

void NoteLabel::setNoteText(const QString& text)
{
    // The full text stays in m_text, and showNote hands all of it to the text area.
    m_text = text;
    // Only the start fits; the full text is one click away.
    setText(text.left(200));
}

void NoteLabel::setColour(const QColor& colour)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colour);
    // Dark text on light colours, light text on dark ones.
    const double luminance = 0.299 * colour.red() + 0.587 * colour.green() + 0.114 * colour.blue();
    colours.setColor(QPalette::WindowText, luminance > 140 ? Qt::black : Qt::white);
    setPalette(colours);
}

void NoteLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // A release outside the label counts as no click, so dragging off a note cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit activated();
}

void NoteLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit removeRequested();
}

void NoteLabel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit activated();
        return;
    }
    QLabel::keyPressEvent(event);
}

PillarNotes::PillarNotes(NotesHost& host, QObject* parent) : QObject(parent), m_host(host)
{
    addElement(Pillar::Left);
    addElement(Pillar::Right);
}

QList<NoteLabel*>& PillarNotes::elements(Pillar pillar)
{
    return pillar == Pillar::Left ? m_left : m_right;
}

QList<NoteLabel*> PillarNotes::notes(Pillar pillar) const
{
    return pillar == Pillar::Left ? m_left : m_right;
}

NoteLabel* PillarNotes::addElement(Pillar pillar)
{
    QList<NoteLabel*>& list = elements(pillar);
    const QString name =
        pillar == Pillar::Left ? QStringLiteral("Label1") : QStringLiteral("Label2");
    // The index is the list size before the append, which keeps it equal to the label's position.
    auto* note = new NoteLabel(name, list.size(), m_host.window());
    if (!list.isEmpty()) {
        // New labels copy the first label's tooltip and font, so they match after setNotesFont.
        note->setToolTip(list.first()->toolTip());
        note->setFont(list.first()->font());
    }
    note->setGeometry(m_host.firstNotePlace(pillar));
    connect(note, &NoteLabel::activated, this,
            [this, pillar, note] { showNote(pillar, note->index()); });
    connect(note, &NoteLabel::removeRequested, this,
            [this, pillar, note] { removeNote(pillar, note->index()); });
    list.append(note);
    return note;
}

void PillarNotes::createNote(Pillar pillar)
{
    // Line breaks as the text area has them, so that a note shown there and pasted again is
    // recognised as the same.
    QString text = QGuiApplication::clipboard()->text();
    // Order matters: CRLF is folded first, otherwise its CR and LF would become two line breaks.
    // For example, "a\rb\r\nc" ends as "a\r\nb\r\nc".
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    const auto tell = [this](int message) {
        dialogs().message(m_host.window(), LoadMessage(languageIndex, message),
                          Dialogs::Icon::Information);
        m_host.focusTextArea();
    };
    if (text.isEmpty())
        return tell(5);
    for (const QList<NoteLabel*>* list : {&m_left, &m_right}) {
        for (const NoteLabel* note : *list) {
            if (note->noteText() == text)
                return tell(6);
        }
    }
    auto* random = QRandomGenerator::global();
    // generateDouble is below 1, so each channel lies in 0..254.
    const QColor colour(int(255 * random->generateDouble()), int(255 * random->generateDouble()),
                        int(255 * random->generateDouble()));

    QList<NoteLabel*>& list = elements(pillar);
    NoteLabel* note = nullptr;
    for (NoteLabel* element : list) {
        if (element->noteText().isEmpty()) {
            note = element;
            break;
        }
    }
    if (!note) {
        const NoteLabel* last = list.last();
        // A new label would start at y + 1.1h and end at y + 2.1h; with y=100 and h=40 it would
        // end at 184, which must stay above the button's middle.
        if (last->y() + 2.1 * last->height() >= m_host.startButtonMiddle())
            return tell(7);
        note = addElement(pillar);
        note->move(list.first()->x(), qRound(last->y() + 1.1 * last->height()));
    }
    note->setNoteText(text);
    note->setColour(colour);
    note->show();
    note->raise();
    m_host.focusTextArea();
}

void PillarNotes::showNote(Pillar pillar, int index)
{
    NoteLabel* note = elements(pillar).value(index);
    if (!note)
        return;
    // The link is set before the text area changes, so any textAreaChanged caused by that change
    // writes into this same note.
    m_link = QStringLiteral("%1-%2")
                 .arg(pillar == Pillar::Left ? QStringLiteral("LB1") : QStringLiteral("LB2"))
                 .arg(index);
    m_host.setTextAreaText(note->noteText());

    QWidget* marker = m_host.marker();
    // The marker is centred on the note vertically: right of a left-pillar note with a tenth of
    // its width as a gap, left of a right-pillar note.
    const int top = note->y() + (note->height() - marker->height()) / 2;
    const int left = pillar == Pillar::Left ? note->x() + note->width() + marker->width() / 10
                                            : note->x() - qRound(1.1 * marker->width());
    marker->move(left, top);
    marker->show();
    marker->raise();

    m_host.recordReadRangeAndCancelReading();
    m_host.focusTextArea();
}

void PillarNotes::removeNote(Pillar pillar, int index)
{
    NoteLabel* note = elements(pillar).value(index);
    if (!note)
        return;
    // An empty text marks the label as free for createNote to reuse.
    note->setNoteText(QString());
    note->hide();
    // Emptying the text area must not empty whichever other note it was linked to.
    m_link.clear();
    m_host.setTextAreaText(QString());
    m_host.marker()->hide();
}

void PillarNotes::textAreaChanged()
{
    if (m_link.isEmpty())
        return;
    const QString pillarName = m_link.section(QLatin1Char('-'), 0, 0);
    const int index = m_link.section(QLatin1Char('-'), 1).toInt();
    // Any prefix other than "LB1" means the right pillar; value returns null for an index out of
    // range.
    NoteLabel* note = (pillarName == QLatin1String("LB1") ? m_left : m_right).value(index);
    // A hidden, removed note is not refilled by later edits.
    if (note && note->isVisible())
        note->setNoteText(m_host.textAreaText());
}

QString PillarNotes::noteLink() const
{
    return m_link;
}

void PillarNotes::clearNoteLink()
{
    m_link.clear();
}

void PillarNotes::setNotesFont(const QFont& font)
{
    for (QList<NoteLabel*>* list : {&m_left, &m_right}) {
        for (NoteLabel* note : *list) {
            QFont face = note->font();
            face.setFamilies(font.families());
            note->setFont(face);
        }
    }
}

} // namespace korvo
