/*
 * Tests CStringBuilder as a list of string pieces: Append adds one, toString joins them in order
 * without using them up, pieceCount counts them, and Reset empties the list so the builder can be
 * reused. Each table case replays its steps on a fresh builder and compares the joined text and
 * the count.
 */
#include "export/subtitles/cstringbuilder.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// One step on a builder: append a piece, or reset when reset is true.
struct Step
{
    // Ignored when reset is true, so reset steps carry a null piece.
    const char* piece;
    bool reset;
};

// A named list of steps with the text and piece count expected afterwards.
struct Case
{
    const char* name;
    std::vector<Step> steps;
    const char* joined;
    qint32 pieces;
};

} // namespace

TEST(CStringBuilderTest, JoinsWhatWasAppendedSinceTheLastReset)
{
    // Empty pieces add nothing to the text but still count: "", "x" and "" join to "x" with 3
    // pieces. A reset before "new" drops "old" from both the text and the count.
    const Case cases[] = {
        {"fresh builder", {}, "", 0},
        {"two pieces", {{"a", false}, {"bc", false}}, "abc", 2},
        {"reset empties", {{"a", false}, {"bc", false}, {nullptr, true}}, "", 0},
        {"usable after reset", {{"old", false}, {nullptr, true}, {"new", false}}, "new", 1},
        {"empty pieces count", {{"", false}, {"x", false}, {"", false}}, "x", 3},
        {"line ends and wide text",
         {{"<sync start=0>", false}, {"中文😀\r\n", false}, {"</SAMI>", false}},
         "<sync start=0>中文😀\r\n</SAMI>",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringBuilder builder;
        for (const Step& step : c.steps) {
            if (step.reset)
                builder.Reset();
            else
                builder.Append(QString::fromUtf8(step.piece));
        }
        EXPECT_EQ(builder.toString(), QString::fromUtf8(c.joined));
        EXPECT_EQ(builder.pieceCount(), c.pieces);
        // Joining does not consume the pieces.
        EXPECT_EQ(builder.toString(), QString::fromUtf8(c.joined));
    }
}

// 20000 numbered pieces must come out exactly as a plain concatenation built alongside. A Reset
// afterwards must leave nothing.
TEST(CStringBuilderTest, ManyPiecesJoinInOrder)
{
    CStringBuilder builder;
    QString expected;
    for (int i = 0; i < 20000; ++i) {
        const QString piece = QString::number(i) + QLatin1Char(',');
        builder.Append(piece);
        expected += piece;
    }
    EXPECT_EQ(builder.toString(), expected);
    builder.Reset();
    EXPECT_TRUE(builder.toString().isEmpty());
}
