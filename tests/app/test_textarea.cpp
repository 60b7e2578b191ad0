#include "app/textarea.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <climits>

using korvo::TextArea;

TEST(TextArea, OffsetsCountLineBreaksAsCrLf)
{
    TextArea area;
    area.setText(QStringLiteral("ab\r\ncd\r\n\r\n汉字e"));
    const QString text = area.text();
    EXPECT_EQ(text, QStringLiteral("ab\r\ncd\r\n\r\n汉字e"));
    EXPECT_EQ(area.textLength(), text.size());

    // Every offset that is not the LF half of a CR LF maps there and back.
    for (int offset = 0; offset <= text.size(); ++offset) {
        if (offset > 0 && text.at(offset - 1) == QLatin1Char('\r'))
            continue;
        EXPECT_EQ(area.toOffset(area.toDocumentPosition(offset)), offset) << offset;
    }
    area.setSelection(4, 2);
    EXPECT_EQ(area.selectedText(), QStringLiteral("cd"));
    area.setSelection(10, 3);
    EXPECT_EQ(area.selectedText(), QStringLiteral("汉字e"));
    EXPECT_EQ(area.selectionStart(), 10);
    EXPECT_EQ(area.selectionLength(), 3);
    area.setSelection(1, 5);
    EXPECT_EQ(area.selectedText(), QStringLiteral("b\r\ncd"));
    area.setSelection(8, 100); // clamped at the end
    EXPECT_EQ(area.selectionLength(), 5);
}

TEST(TextArea, IndexFollowsEdits)
{
    TextArea area;
    area.setText(QStringLiteral("one\r\ntwo"));
    area.setSelection(5, 3);
    EXPECT_EQ(area.selectedText(), QStringLiteral("two"));
    QTextCursor cursor(area.document());
    cursor.insertText(QStringLiteral("zero\n"));
    area.setSelection(11, 3);
    EXPECT_EQ(area.selectedText(), QStringLiteral("two"));
}

TEST(TextArea, TextKeepsItsCharactersAndEveryOffsetSelectsTheSameCharacter)
{
    struct Case
    {
        const char16_t* given;
        const char16_t* text; // what text() gives back
    };
    const Case cases[] = {
        {u"a\u00A0b\u2028c\r\nd\u2028\u2028e", u"a\u00A0b\u2028c\r\nd\u2028\u2028e"},
        {u"\u2028x\u00A0", u"\u2028x\u00A0"},
        {u"x\u2028", u"x\u2028"},
        {u"\u00A0\u00A0", u"\u00A0\u00A0"},
        // The text area's own paragraph mark and lone CRs are line breaks.
        {u"p\u2029q\rr\ns", u"p\r\nq\r\nr\r\ns"},
    };
    for (const Case& c : cases) {
        const QString expected = QString::fromUtf16(c.text);
        TextArea area;
        area.setText(QString::fromUtf16(c.given));
        EXPECT_EQ(area.text(), expected);
        EXPECT_EQ(area.textLength(), expected.size());
        for (int offset = 0; offset < expected.size(); ++offset) {
            if (expected.at(offset) == u'\r' || expected.at(offset) == u'\n')
                continue;
            area.setSelection(offset, 1);
            EXPECT_EQ(area.selectedText(), expected.mid(offset, 1)) << offset;
            EXPECT_EQ(area.selectionStart(), offset);
        }
        area.selectAll();
        EXPECT_EQ(area.selectedText(), expected);
    }
}

TEST(TextArea, SelectionsAreClampedWithoutOverflow)
{
    TextArea area;
    area.setText(QStringLiteral("one\r\ntwo")); // 8 units
    struct Case
    {
        int start;
        int length;
        int selectedStart;
        int selectedLength;
    };
    const Case cases[] = {
        {2, INT_MAX, 2, 6},         {INT_MAX, INT_MAX, 8, 0},
        {INT_MAX, 1, 8, 0},         {-5, 3, 0, 3},
        {INT_MIN, INT_MIN, 0, 0},   {3, -1, 3, 0},
        {8 - 1, INT_MAX - 6, 7, 1},
    };
    for (const Case& c : cases) {
        area.setSelection(c.start, c.length);
        EXPECT_EQ(area.selectionStart(), c.selectedStart) << c.start << "+" << c.length;
        EXPECT_EQ(area.selectionLength(), c.selectedLength) << c.start << "+" << c.length;
    }
}

namespace {

// A book: short lines around a paragraph of about 70,000 characters of numbered English and
// Chinese sentences, with U+00A0, U+2028, characters of two code units, and stretches without a
// space or a sentence mark, one of them of emoji only.
QString bookText()
{
    QString paragraph;
    for (int i = 0; paragraph.size() < 70000; ++i) {
        paragraph += QStringLiteral("Sentence %1 of the\u00A0book. 第%1句话很短。 ").arg(i);
        if (i % 400 == 7)
            paragraph += QString(3500, QLatin1Char('x'));
        if (i % 400 == 100) {
            for (int emoji = 0; emoji < 2001; ++emoji)
                paragraph += QStringLiteral("\U0001F600");
        }
        if (i % 50 == 3)
            paragraph += QStringLiteral("\u2028");
    }
    return QStringLiteral("Title\r\n\r\n") + paragraph + QStringLiteral("\r\nLast line.");
}

// The offsets in text() where soft breaks lie.
QList<int> softBreakOffsets(const TextArea& area)
{
    QList<int> offsets;
    for (const int block : area.softBreakBlocks())
        offsets.append(area.toOffset(area.document()->findBlockByNumber(block).position()));
    return offsets;
}

} // namespace

TEST(TextArea, LongLinesAreCutIntoBlocksThatTheTextDoesNotSee)
{
    const QString book = bookText();
    TextArea area;
    area.setText(book);
    EXPECT_EQ(area.text(), book);
    EXPECT_EQ(area.textLength(), book.size());
    EXPECT_FALSE(area.document()->isUndoAvailable());

    // Every block is short, and none starts inside a character of two code units.
    const QList<int> soft = softBreakOffsets(area);
    ASSERT_GE(soft.size(), 23);
    EXPECT_EQ(area.document()->blockCount(), 4 + soft.size());
    for (QTextBlock block = area.document()->begin(); block.isValid(); block = block.next()) {
        EXPECT_LE(block.length() - 1, TextArea::kLongestBlock);
        EXPECT_FALSE(block.length() > 1 && block.text().at(0).isLowSurrogate());
    }

    for (int offset = 0; offset <= book.size(); ++offset) {
        if (offset > 0 && book.at(offset - 1) == QLatin1Char('\r'))
            continue;
        ASSERT_EQ(area.toOffset(area.toDocumentPosition(offset)), offset);
    }

    // Stretches across soft breaks, line breaks and their halves, and the ends.
    struct Case
    {
        int start;
        int length;
    };
    const int size = int(book.size());
    const Case cases[] = {{0, 5}, {4, 3},          {5, 1},    {6, 2},       {5, 20},       {0, 0},
                          {7, 0}, {size - 12, 99}, {0, size}, {1000000, 5}, {size - 12, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(area.textMid(c.start, c.length), book.mid(c.start, c.length))
            << c.start << "+" << c.length;
    EXPECT_EQ(area.textMid(-3, 4), book.mid(0, 4)); // clamped as a selection is
    for (const int at : soft) {
        for (const Case& c : {Case{at - 7, 14}, Case{at, 3}, Case{at - 3, 3}}) {
            EXPECT_EQ(area.textMid(c.start, c.length), book.mid(c.start, c.length)) << c.start;
            area.setSelection(c.start, c.length);
            EXPECT_EQ(area.selectedText(), book.mid(c.start, c.length)) << c.start;
        }
    }

    // Sentences are found at their first place, across soft breaks and the search's pieces.
    for (const int at : QList<int>{soft[0] - 6, soft[5] - 2, 65530, 65536 - 3}) {
        const QString needle = book.mid(at, 12);
        const int first = int(book.indexOf(needle));
        EXPECT_EQ(area.indexOf(needle, book.size()), first) << at;
        EXPECT_EQ(area.indexOf(needle, first), first) << at;
        EXPECT_EQ(area.indexOf(needle, first - 1), -1) << at;
    }
    EXPECT_EQ(area.indexOf(QStringLiteral("\r\nLast"), book.size()), book.indexOf(u"\r\nLast"));
}

TEST(TextArea, EditsUndoAndRedoKeepTheTextAndItsSoftBreaks)
{
    const QString book = bookText();
    TextArea area;
    area.setText(book);
    QString expected = book;
    const auto check = [&](const char* step) {
        EXPECT_EQ(area.text(), expected) << step;
        EXPECT_EQ(area.textLength(), expected.size()) << step;
    };
    const auto at = [&](int offset) {
        area.setSelection(offset, 0);
        return offset;
    };

    // Typing and Enter where a soft break lies: the Enter is a line break of the text.
    int offset = at(softBreakOffsets(area)[0]);
    QTest::keyClick(&area, Qt::Key_Q);
    expected.insert(offset, QLatin1Char('q'));
    check("a letter at a soft break");
    at(offset);
    QTest::keyClick(&area, Qt::Key_Return);
    expected.insert(offset, QStringLiteral("\r\n"));
    check("Enter at a soft break");

    // Backspace at a soft break joins two blocks and leaves the text as it was.
    const int blocks = area.document()->blockCount();
    at(softBreakOffsets(area)[3]);
    QTest::keyClick(&area, Qt::Key_Backspace);
    EXPECT_EQ(area.document()->blockCount(), blocks - 1);
    check("Backspace at a soft break");

    // A selection across soft breaks and a line break is deleted; a long line is pasted.
    offset = softBreakOffsets(area)[5] - 10;
    area.setSelection(offset, 2 * TextArea::kLongestBlock);
    QTest::keyClick(&area, Qt::Key_Delete);
    expected.remove(offset, 2 * TextArea::kLongestBlock);
    check("a deleted stretch across soft breaks");
    area.setSelection(7, 3);
    const QString pasted = QString(3 * TextArea::kLongestBlock, QLatin1Char('p'));
    QGuiApplication::clipboard()->setText(pasted);
    QTest::keyClick(&area, Qt::Key_V, Qt::ControlModifier);
    expected.replace(7, 3, pasted);
    check("a pasted long line");
    EXPECT_LE(area.document()->findBlock(area.toDocumentPosition(7)).length() - 1,
              TextArea::kLongestBlock);

    // Undo brings the soft breaks back as they were, redo the edits.
    while (area.document()->isUndoAvailable())
        area.undo();
    EXPECT_EQ(area.text(), book);
    while (area.document()->isRedoAvailable())
        area.redo();
    check("redone");
}

TEST(TextArea, CopiedTextLeavesOutTheSoftBreaks)
{
    const QString book = bookText();
    TextArea area;
    QGuiApplication::clipboard()->setText(book);
    area.paste();
    EXPECT_EQ(area.text(), book);
    ASSERT_FALSE(area.softBreakBlocks().empty());

    const int start = softBreakOffsets(area)[0] - 50;
    area.setSelection(start, 5000);
    area.copy();
    QString expected = book.mid(start, 5000);
    expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    expected.replace(QChar::Nbsp, QLatin1Char(' '));
    expected.replace(QChar::LineSeparator, QLatin1Char('\n'));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    QGuiApplication::clipboard()->clear();
}
