#pragma once

#include <QLabel>
#include <QList>
#include <QObject>
#include <QRect>

namespace korvo {

enum class Pillar { Left, Right };

// What the notes need of the main window.
class NotesHost
{
public:
    virtual ~NotesHost();

    virtual QWidget* window() = 0;
    // Where the first note of a pillar sits, in window pixels (after the layout adaptation).
    virtual QRect firstNotePlace(Pillar pillar) const = 0;
    // The vertical middle of the start-reading button: no note may reach past it.
    virtual int startButtonMiddle() const = 0;
    virtual QWidget* marker() = 0;
    virtual QString textAreaText() const = 0;
    virtual void setTextAreaText(const QString& text) = 0;
    virtual void focusTextArea() = 0;
    // readRange from the text area's selection, then the reading ends.
    virtual void recordReadRangeAndCancelReading() = 0;
};

// One note on a pillar: a small coloured box with the start of its text.
class NoteLabel : public QLabel
{
    Q_OBJECT

public:
    NoteLabel(const QString& name, int index, QWidget* parent);

    int index() const;
    QString noteText() const;
    void setNoteText(const QString& text);
    void setColour(const QColor& colour);

signals:
    void activated();
    void removeRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int m_index;
    QString m_text;
};

// The notes on the two pillars, pasted from the clipboard.
class PillarNotes : public QObject
{
    Q_OBJECT

public:
    explicit PillarNotes(NotesHost& host, QObject* parent = nullptr);

    // The clipboard's text becomes a note on the pillar, or messages 5, 6 or 7.
    void createNote(Pillar pillar);
    void showNote(Pillar pillar, int index);
    void removeNote(Pillar pillar, int index);
    // The text area changed: the linked note, when shown, takes its whole text.
    void textAreaChanged();

    // "LB1-3" while the text area shows note 3 of the left pillar; empty otherwise.
    QString noteLink() const;
    void clearNoteLink();
    QList<NoteLabel*> notes(Pillar pillar) const;
    // The notes take the font's face; their size and style stay.
    void setNotesFont(const QFont& font);

private:
    NoteLabel* addElement(Pillar pillar);
    QList<NoteLabel*>& elements(Pillar pillar);

    NotesHost& m_host;
    QList<NoteLabel*> m_left;
    QList<NoteLabel*> m_right;
    QString m_link;
};

} // namespace korvo
