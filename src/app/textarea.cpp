#include "app/textarea.h"

#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

namespace korvo {

TextArea::TextArea(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("RTB"));
    // The spoken sentence stays highlighted while the focus is elsewhere.
    QPalette colours = palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    setPalette(colours);
    connect(document(), &QTextDocument::contentsChange, this,
            [this](int, int, int) { m_indexValid = false; });
}

QString TextArea::text() const
{
    // The raw text keeps U+00A0 and U+2028 as they are (toPlainText would turn them into a
    // space and a line break); only the document's own line breaks become CR LF.
    QString plain = document()->toRawText();
    plain.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    return plain;
}

void TextArea::setText(const QString& text)
{
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    setPlainText(plain);
}

int TextArea::textLength() const
{
    // characterCount counts one final paragraph separator.
    return document()->characterCount() - 1 + document()->blockCount() - 1;
}

void TextArea::ensureIndex() const
{
    if (m_indexValid)
        return;
    m_blockStarts.clear();
    m_blockStarts.reserve(document()->blockCount());
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        m_blockStarts.append(block.position());
    m_indexValid = true;
}

int TextArea::toDocumentPosition(int offset) const
{
    ensureIndex();
    // Line k starts at offset blockStart + k: each earlier line break is one position longer.
    int low = 0, high = m_blockStarts.size() - 1;
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (m_blockStarts[middle] + middle <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    const int lineStart = m_blockStarts[low] + low;
    const int lineEnd = low + 1 < m_blockStarts.size() ? m_blockStarts[low + 1] - 1
                                                       : document()->characterCount() - 1;
    return std::clamp(m_blockStarts[low] + (offset - lineStart), 0, lineEnd);
}

int TextArea::toOffset(int documentPosition) const
{
    ensureIndex();
    const auto line =
        std::upper_bound(m_blockStarts.cbegin(), m_blockStarts.cend(), documentPosition) -
        m_blockStarts.cbegin() - 1;
    return documentPosition + static_cast<int>(std::max<qsizetype>(line, 0));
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
    QString selected = textCursor().selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1String("\r\n"));
    return selected;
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
