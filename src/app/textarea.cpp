#include "app/textarea.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace korvo {

namespace {

// The character format property of a soft break's separator.
constexpr int kSoftBreak = QTextFormat::UserProperty + 1;
// Stop reads the text in pieces of this many characters while it looks for a sentence.
constexpr int kSearchPiece = 1 << 16;

QTextCharFormat softBreakFormat()
{
    QTextCharFormat format;
    format.setProperty(kSoftBreak, true);
    return format;
}

bool isSentenceEnd(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'.' || u == u'!' || u == u'?' || u == u';' || u == 0x3002 || u == 0xFF01 ||
           u == 0xFF1F || u == 0xFF1B;
}

// Where a long line is cut: in the second half of each stretch of kLongestBlock characters,
// preferably after a sentence mark (and the white space after it), else after white space,
// else at the stretch's end, never inside a surrogate pair.
std::vector<int> softBreakPoints(QStringView line)
{
    std::vector<int> points;
    const int size = int(line.size());
    int from = 0;
    while (size - from > TextArea::kLongestBlock) {
        const int end = from + TextArea::kLongestBlock;
        const int least = from + TextArea::kLongestBlock / 2;
        int cut = -1;
        for (int at = end; at > least && cut < 0; --at) {
            const QChar before = line[at - 1];
            if (isSentenceEnd(before) && (before.unicode() > 0x2FFF || line[at].isSpace()))
                cut = at;
            else if (before.isSpace() && at - 1 > least && isSentenceEnd(line[at - 2]))
                cut = at;
        }
        for (int at = end; at > least && cut < 0; --at) {
            if (line[at - 1].isSpace())
                cut = at;
        }
        if (cut < 0)
            cut = line[end - 1].isHighSurrogate() ? end - 1 : end;
        points.push_back(cut);
        from = cut;
    }
    return points;
}

bool hasLongLine(const QString& text)
{
    if (text.size() <= TextArea::kLongestBlock)
        return false;
    qsizetype lineStart = 0;
    for (;;) {
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if ((lineEnd < 0 ? text.size() : lineEnd) - lineStart > TextArea::kLongestBlock)
            return true;
        if (lineEnd < 0)
            return false;
        lineStart = lineEnd + 1;
    }
}

// CR LF and lone CRs become the editor's line feeds.
QString withLineFeeds(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain;
}

} // namespace

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("RTB"));
    // The spoken sentence stays highlighted while the focus is elsewhere.
    QPalette colours = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    connect(document(), &QTextDocument::contentsChange, this, &TextArea::onContentsChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this,
            &TextArea::keepInsertionFormatPlain);
}

QString TextArea::text() const
{
    // The raw text keeps U+00A0 and U+2028 as they are (toPlainText would turn them into a
    // space and a line break). Soft breaks are taken out going forwards and the line breaks
    // widened to CR LF going backwards, in place, so that a book is not copied twice.
    QString text = document()->toRawText();
    QChar* data = text.data();
    const qsizetype raw = text.size();
    qsizetype kept = 0;
    qsizetype breaks = 0;
    int block = 0;
    auto soft = m_softBreaks.cbegin();
    for (qsizetype at = 0; at < raw; ++at) {
        if (data[at] == QChar::ParagraphSeparator) {
            ++block;
            if (soft != m_softBreaks.cend() && *soft == block) {
                ++soft;
                continue;
            }
            ++breaks;
        }
        data[kept++] = data[at];
    }
    if (breaks == 0) {
        text.truncate(kept);
        return text;
    }
    text.resize(kept + breaks);
    data = text.data();
    qsizetype to = kept + breaks;
    for (qsizetype from = kept; from-- > 0 && to > from;) {
        if (data[from] == QChar::ParagraphSeparator) {
            data[--to] = QLatin1Char('\n');
            data[--to] = QLatin1Char('\r');
        } else {
            data[--to] = data[from];
        }
    }
    return text;
}

QString TextArea::documentText(int from, int to) const
{
    if (to <= from)
        return QString();
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    // Raw characters, every block separator as U+2029.
    const QString raw = cursor.selectedText();
    QString text;
    text.reserve(raw.size() + raw.count(QChar::ParagraphSeparator));
    int block = document()->findBlock(from).blockNumber();
    auto soft = std::upper_bound(m_softBreaks.cbegin(), m_softBreaks.cend(), block);
    for (const QChar c : raw) {
        if (c != QChar::ParagraphSeparator) {
            text.append(c);
            continue;
        }
        ++block;
        if (soft != m_softBreaks.cend() && *soft == block)
            ++soft;
        else
            text.append(QLatin1String("\r\n"));
    }
    return text;
}

QString TextArea::textMid(int start, int length) const
{
    const int total = textLength();
    start = std::clamp(start, 0, total);
    const int end = start + std::clamp(length, 0, total - start);
    if (end == start)
        return QString();
    // A place between the CR and the LF of a line break lies on the break's separator.
    const auto locate = [this](int offset, bool& afterCr) {
        const int position = toDocumentPosition(offset);
        afterCr = toOffset(position) < offset;
        return position;
    };
    bool startAfterCr = false, endAfterCr = false;
    int from = locate(start, startAfterCr);
    const int to = locate(end, endAfterCr);
    QString text;
    if (startAfterCr) {
        text = QStringLiteral("\n");
        ++from;
    }
    text += documentText(from, to);
    if (endAfterCr)
        text += QLatin1Char('\r');
    return text;
}

int TextArea::indexOf(const QString& needle, int from) const
{
    if (needle.isEmpty())
        return 0;
    const int last = std::min(from, textLength() - int(needle.size()));
    // Piece by piece from the start, each overlapping the next by the needle's length.
    for (int at = 0; at <= last; at += kSearchPiece) {
        const qsizetype found = textMid(at, kSearchPiece + int(needle.size()) - 1).indexOf(needle);
        if (found >= 0)
            return at + found <= last ? at + int(found) : -1;
    }
    return -1;
}

void TextArea::setText(const QString& text)
{
    const QString plain = withLineFeeds(text);
    if (!hasLongLine(plain)) {
        setPlainText(plain);
        return;
    }
    // As setPlainText would, without undo; the long lines come in blocks.
    setPlainText(QString());
    document()->setUndoRedoEnabled(false);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    insertWithSoftBreaks(cursor, plain);
    cursor.endEditBlock();
    document()->setUndoRedoEnabled(true);
    document()->setModified(false);
    setTextCursor(QTextCursor(document()));
}

void TextArea::insertWithSoftBreaks(QTextCursor& cursor, const QString& text)
{
    const QTextCharFormat plain;
    const QTextCharFormat soft = softBreakFormat();
    const QStringView all(text);
    // Runs of short lines go in at once; long lines piece by piece.
    qsizetype pending = 0;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        if (lineEnd - lineStart > kLongestBlock) {
            const QStringView line = all.mid(lineStart, lineEnd - lineStart);
            int from = 0;
            cursor.insertText(all.mid(pending, lineStart - pending).toString(), plain);
            for (const int cut : softBreakPoints(line)) {
                cursor.insertText(line.mid(from, cut - from).toString(), plain);
                cursor.insertBlock(cursor.blockFormat(), soft);
                from = cut;
            }
            cursor.insertText(line.mid(from).toString(), plain);
            pending = lineEnd;
        }
        lineStart = lineEnd + 1;
    }
    // A text of short lines goes in as it is, without a copy.
    if (pending == 0)
        cursor.insertText(text, plain);
    else if (pending < text.size())
        cursor.insertText(all.mid(pending).toString(), plain);
}

void TextArea::insertFromMimeData(const QMimeData* source)
{
    // Short texts go in as the editor puts them; books without the editor's copy of the whole
    // text, and with their long lines in blocks.
    const QString text = source && source->hasText() ? withLineFeeds(source->text()) : QString();
    if (text.size() <= kLongestBlock) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    insertWithSoftBreaks(cursor, text);
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

QMimeData* TextArea::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    const int first = document()->findBlock(cursor.selectionStart()).blockNumber();
    const int last = document()->findBlock(cursor.selectionEnd()).blockNumber();
    if (softBreaksUpTo(last) == softBreaksUpTo(first))
        return QPlainTextEdit::createMimeDataFromSelection();
    // As the editor's own plain text, without the soft breaks.
    QString copied = documentText(cursor.selectionStart(), cursor.selectionEnd());
    copied.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    copied.replace(QChar::Nbsp, QLatin1Char(' '));
    copied.replace(QChar::LineSeparator, QLatin1Char('\n'));
    auto* data = new QMimeData;
    data->setText(copied);
    return data;
}

void TextArea::keepInsertionFormatPlain()
{
    // At the start of an empty block after a soft break, typing would take the break's format,
    // and an Enter typed there would be a soft break too.
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !cursor.charFormat().hasProperty(kSoftBreak))
        return;
    QTextCharFormat format = cursor.charFormat();
    format.clearProperty(kSoftBreak);
    setCurrentCharFormat(format);
}

void TextArea::onContentsChange(int from, int, int added)
{
    const QTextDocument* doc = document();
    const int blocks = doc->blockCount();
    const QTextBlock first = doc->findBlock(from);
    QTextBlock last = doc->findBlock(std::min(from + added, doc->characterCount() - 1));
    if (!first.isValid() || !last.isValid()) {
        rebuildSoftBreaks();
        return;
    }
    const int firstNumber = first.blockNumber();
    const int lastNumber = last.blockNumber();
    const int removedBreaks = (lastNumber - firstNumber) - (blocks - m_blockCount);
    if (removedBreaks < 0) {
        rebuildSoftBreaks();
        return;
    }
    // The breaks of the removed stretch went with it; those after it move by the blocks gained.
    const auto removedFrom =
        std::upper_bound(m_softBreaks.begin(), m_softBreaks.end(), firstNumber);
    const auto removedTo =
        std::upper_bound(removedFrom, m_softBreaks.end(), firstNumber + removedBreaks);
    for (auto after = removedTo; after != m_softBreaks.end(); ++after)
        *after += blocks - m_blockCount;
    std::vector<int> inserted;
    int number = firstNumber;
    for (QTextBlock block = first.next(); block.isValid() && number < lastNumber;
         block = block.next()) {
        ++number;
        if (block.charFormat().hasProperty(kSoftBreak))
            inserted.push_back(number);
    }
    const auto at = m_softBreaks.erase(removedFrom, removedTo);
    m_softBreaks.insert(at, inserted.begin(), inserted.end());
    m_blockCount = blocks;
}

void TextArea::rebuildSoftBreaks()
{
    m_softBreaks.clear();
    int number = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next(), ++number) {
        if (number > 0 && block.charFormat().hasProperty(kSoftBreak))
            m_softBreaks.push_back(number);
    }
    m_blockCount = document()->blockCount();
}

const std::vector<int>& TextArea::softBreakBlocks() const
{
    return m_softBreaks;
}

int TextArea::softBreaksUpTo(int block) const
{
    return int(std::upper_bound(m_softBreaks.cbegin(), m_softBreaks.cend(), block) -
               m_softBreaks.cbegin());
}

int TextArea::lineOffset(const QTextBlock& block) const
{
    // Each earlier hard break is one position longer in the text, each soft one shorter.
    const int number = block.blockNumber();
    return block.position() + number - 2 * softBreaksUpTo(number);
}

int TextArea::textLength() const
{
    // characterCount counts one final paragraph separator.
    const QTextDocument* doc = document();
    return doc->characterCount() - 1 + doc->blockCount() - 1 - 2 * int(m_softBreaks.size());
}

int TextArea::toDocumentPosition(int offset) const
{
    // The last block whose first character lies at or before offset.
    const QTextDocument* doc = document();
    int low = 0, high = doc->blockCount() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (lineOffset(doc->findBlockByNumber(middle)) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(low);
    const int lineEnd = block.position() + block.length() - 1;
    return std::clamp(block.position() + (offset - lineOffset(block)), 0, lineEnd);
}

int TextArea::toOffset(int documentPosition) const
{
    QTextBlock block = document()->findBlock(documentPosition);
    if (!block.isValid())
        block = document()->lastBlock();
    const int number = block.blockNumber();
    return documentPosition + number - 2 * softBreaksUpTo(number);
}

int TextArea::selectionStart() const
{
    return toOffset(textCursor().selectionStart());
}

int TextArea::selectionLength() const
{
    const QTextCursor cursor = textCursor();
    return toOffset(cursor.selectionEnd()) - toOffset(cursor.selectionStart());
}

QString TextArea::selectedText() const
{
    const QTextCursor cursor = textCursor();
    return documentText(cursor.selectionStart(), cursor.selectionEnd());
}

void TextArea::setSelection(int start, int length)
{
    const int total = textLength();
    start = std::clamp(start, 0, total);
    // total - start cannot overflow, start + length could.
    const int end = start + std::clamp(length, 0, total - start);
    QTextCursor cursor(document());
    cursor.setPosition(toDocumentPosition(start));
    cursor.setPosition(toDocumentPosition(end), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TextArea::setBackgroundRange(int start, int length)
{
    if (length <= 0) {
        setExtraSelections({});
        return;
    }
    const int total = textLength();
    start = std::clamp(start, 0, total);
    const int end = start + std::clamp(length, 0, total - start);
    QTextEdit::ExtraSelection range;
    range.cursor = QTextCursor(document());
    range.cursor.setPosition(toDocumentPosition(start));
    range.cursor.setPosition(toDocumentPosition(end), QTextCursor::KeepAnchor);
    // A light shade of the selection colour, so the selected word stands out within it.
    QColor shade = palette().color(QPalette::Highlight);
    shade.setAlpha(56);
    range.format.setBackground(shade);
    setExtraSelections({range});
}

} // namespace korvo
