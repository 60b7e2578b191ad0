#pragma once

#include <QPlainTextEdit>
#include <QVector>

namespace korvo {

// The text area RTB. The rest of the program sees its text with CR LF line breaks and
// offsets in UTF-16 units; the document counts a line break as one position. A line-start
// index, rebuilt only after edits, converts between the two in O(log lines).
class TextArea : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TextArea(QWidget* parent = nullptr);

    // The whole text, line breaks as CR LF; every other character as it was given.
    QString text() const;
    void setText(const QString& text);
    // Length of text() without building it.
    int textLength() const;

    int selectionStart() const;
    int selectionLength() const;
    QString selectedText() const;
    // Selects [start, start + length) of text(), clamped to the text, and scrolls it into view.
    void setSelection(int start, int length);
    // A light background under [start, start + length) of text(); a length of 0 removes it.
    void setBackgroundRange(int start, int length);

    int toDocumentPosition(int offset) const;
    int toOffset(int documentPosition) const;

private:
    void ensureIndex() const;

    mutable QVector<int> m_blockStarts; // document position of each line's start
    mutable bool m_indexValid = false;
};

} // namespace korvo
