/*
 * Tests cutSentences, which returns sentence ranges as UTF-16 start and length. sentencesOf turns
 * those ranges back into strings, so each case reads as input text and its expected sentences. The
 * groups cover several cases. Latin marks cut only before white space. Decimals, abbreviations and
 * initials do not cut, while numbered list items start a new sentence. CJK marks cut with no space
 * after them. Every kind of line break cuts. White space at either end stays outside a range.
 * Pieces without letters join the sentence before them.
 */
#include "speech/sentencecutter.h"
#include "support/qtprinters.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

QStringList sentencesOf(const QString& text)
{
    QStringList sentences;
    for (const TextRange& range : cutSentences(text))
        sentences.append(text.mid(range.start, range.length));
    return sentences;
}

struct Case
{
    QString text;
    QStringList sentences;
};

// On a mismatch, the failure message names the input text.
void expectCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
        EXPECT_EQ(sentencesOf(c.text), c.sentences) << c.text.toStdString();
}

} // namespace

TEST(SentenceCutter, LatinSentenceMarks)
{
    expectCases({
        {"Hello world. How are you? I'm fine!  Great",
         {"Hello world.", "How are you?", "I'm fine!", "Great"}},
        {"First part; second part: third", {"First part;", "second part:", "third"}},
        {"He said \"Stop!\" Then he left. (It was late.) Done",
         {"He said \"Stop!\"", "Then he left.", "(It was late.)", "Done"}},
        {"Wait... What?! Well… maybe.", {"Wait...", "What?!", "Well… maybe."}},
        {"See file.txt or http://example.com now.", {"See file.txt or http://example.com now."}},
    });
}

// What a listener expects to hear as one sentence.
TEST(SentenceCutter, NumbersAndAbbreviationsDoNotCut)
{
    // "Dr. Who." cuts after "Who" but not after "Dr". "J. R. R." stays joined. "1." and "10."
    // begin their own sentences, even mid-line after "flour.".
    expectCases({
        {"Pi is 3.14 today. Version 2.0.1 costs $3.50. Then 42.",
         {"Pi is 3.14 today.", "Version 2.0.1 costs $3.50.", "Then 42."}},
        {"Use e.g. this one. We met at 5 p.m. today.",
         {"Use e.g. this one.", "We met at 5 p.m. today."}},
        {"Mr. Smith met Dr. Who. J. R. R. Tolkien wrote it.",
         {"Mr. Smith met Dr. Who.", "J. R. R. Tolkien wrote it."}},
        {"\"Why?\" she asked. So did I. Then we left.",
         {"\"Why?\" she asked.", "So did I.", "Then we left."}},
        {"1. Mix the flour. 2. Bake it.\n10. Eat.",
         {"1. Mix the flour.", "2. Bake it.", "10. Eat."}},
        {"100", {"100"}},
    });
}

TEST(SentenceCutter, CjkMarksNeedNoSpace)
{
    // Fullwidth 。！？；： and …… cut directly before the next character. ASCII ! and . also cut
    // between CJK characters, but "3.5" inside CJK does not. Opening and closing quotes stay with
    // their sentence.
    expectCases({
        {"你好。我很好！你呢？今天天气很好；明天……下雨",
         {"你好。", "我很好！", "你呢？", "今天天气很好；", "明天……", "下雨"}},
        {"他说：“走吧！”然后走了。", {"他说：", "“走吧！”", "然后走了。"}},
        {"你好!我很好.版本3.5发布了", {"你好!", "我很好.", "版本3.5发布了"}},
        {"こんにちは。元気ですか？", {"こんにちは。", "元気ですか？"}},
        {"我爱 New York. It is big! 真的吗？Yes.",
         {"我爱 New York.", "It is big!", "真的吗？", "Yes."}},
    });
}

TEST(SentenceCutter, LineBreaksCutAndWhiteSpaceStaysOutside)
{
    // "\r\n" counts as one break, and U+2028 and U+2029 break too. Leading and trailing tabs,
    // spaces and the ideographic space U+3000 are trimmed, and blank lines give no sentence.
    expectCases({
        {QStringLiteral("Line one\r\nLine two\rLine three\nLine four\u2028Line five\u2029six"),
         {"Line one", "Line two", "Line three", "Line four", "Line five", "six"}},
        {"  indented  \n\n\n\tnext line \u3000", {"indented", "next line"}},
        {"e.g.\nthis", {"e.g.", "this"}},
    });
}

TEST(SentenceCutter, PiecesWithoutLettersJoinTheSentenceBefore)
{
    // "---" joins "Hello." across the newline. Letterless pieces with no sentence before them are
    // dropped ("!!! " vanishes). Input made only of such pieces yields no ranges.
    expectCases({
        {"Hello.\n---\nWorld *** !", {"Hello.\n---", "World *** !"}},
        {"!!! Hi. ... !", {"Hi. ... !"}},
        {"", {}},
        {" \r\n\t  ", {}},
        {"...\n—", {}},
    });
}

// Positions count UTF-16 units, so characters beyond the BMP take two.
TEST(SentenceCutter, RangesAreInUtf16Units)
{
    // Two spaces, then 𠀀 and 𠀁 as two surrogate pairs (4 units) plus 。, giving start 2 and length
    // 5; 好 is at 7 with length 1.
    const QString text = QStringLiteral("  𠀀𠀁。好 ");
    const QVector<TextRange> ranges = cutSentences(text);
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges[0].start, 2);
    EXPECT_EQ(ranges[0].length, 5);
    EXPECT_EQ(ranges[1].start, 7);
    EXPECT_EQ(ranges[1].length, 1);
}
