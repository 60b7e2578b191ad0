#include "app/textarea.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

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
