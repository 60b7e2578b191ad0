#pragma once

#include <QPlainTextEdit>

#include <vector>

class QTextBlock;

namespace korvo {

// The text area RTB. The rest of the program sees its text with CR LF line breaks and
// offsets in UTF-16 units; the document counts a line break as one position.
//
// A line longer than a few thousand characters (a book pasted or opened as one paragraph) is
// kept in the document as several blocks joined by soft breaks: the text editor lays out,
// paints and edits a block as a whole, so one block of a whole book would make every cursor
// move, highlight and key cost time in proportion to the book. A soft break is a block
// separator carrying a character format of its own, so that undo and redo bring it back as
// it was; it is shown as a line end but is no part of the text. Offsets and document
// positions convert in O(log² blocks) through the document's own block index and a sorted
// list of the soft breaks.
class TextArea : public QPlainTextEdit
{
    Q_OBJECT

public:
    // Lines longer than this are cut into blocks of at most this many characters.
    static constexpr int kLongestBlock = 3000;

    explicit TextArea(QWidget* parent = nullptr);

    // The whole text, line breaks as CR LF; every other character as it was given.
    QString text() const;
    // The same as text().mid(start, length), built from that stretch alone; a stretch outside
    // the text is clamped as setSelection clamps it.
    QString textMid(int start, int length) const;
    // Where needle first occurs in text() at or before from, or -1; reads no further than it
    // needs.
    int indexOf(const QString& needle, int from) const;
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
    // Document blocks that begin after a soft break, in order.
    const std::vector<int>& softBreakBlocks() const;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    // Inserts text at the cursor with soft breaks in its long lines.
    void insertWithSoftBreaks(QTextCursor& cursor, const QString& text);
    void onContentsChange(int from, int removed, int added);
    void rebuildSoftBreaks();
    // Soft breaks before block number block, that block's own included.
    int softBreaksUpTo(int block) const;
    // The offset in text() of a block's first character.
    int lineOffset(const QTextBlock& block) const;
    // The text of [from, to) of the document with hard breaks as CR LF and soft ones left out.
    QString documentText(int from, int to) const;
    void keepInsertionFormatPlain();

    std::vector<int> m_softBreaks;
    int m_blockCount = 1;
};

} // namespace korvo
