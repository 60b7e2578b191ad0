#include "app/textarea.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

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
