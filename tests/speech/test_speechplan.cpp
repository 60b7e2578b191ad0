/*
 * Checks how SpeechPlan turns text, with or without pitch mark-up, into spoken text split into
 * sentences, segments and pieces, and how its ranges lead back to the given text. Each test builds
 * a plan from a string and a mark-up flag. It then either walks sentenceCount, segments and
 * pieces, or asks sourceRange, sourceRangeOf and wordRangeOf for ranges and compares the text they
 * cut out of the input. Invalid mark-up must throw a Failure with the mark-up number.
 */
#include "core/failure.h"
#include "speech/speechplan.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Cuts out the part of the given text that a plan range covers, so expectations can be written as
// strings instead of bare offsets.
QString sourceText(const QString& text, TextRange range)
{
    return text.mid(range.start, range.length);
}

} // namespace

TEST(SpeechPlan, SentencesMapBackToTheMarkedUpText)
{
    // The opening tag is 19 characters long, so "Hello" starts at 19. "Hello world." ends at 31
    // and one space follows. The six Han characters run from 32 to 37, which puts "Tom" at 38.
    const QString text = QStringLiteral("<pitch middle='5'/>Hello world. \u4F60\u597D\uFF0C"
                                        "\u4E16\u754C\u3002Tom &amp; Jerry<pitch middle='-3'/> "
                                        "ran!");
    const SpeechPlan plan(text, true);
    ASSERT_EQ(plan.sentenceCount(), 3);
    // The third range is 40 long because it covers source characters: 15 up to the end of "Jerry"
    // with the entity counted as five, the 20-character tag, one space and "ran!".
    const std::tuple<int, int, const char*> expected[] = {
        {19, 12, "Hello world."},
        {32, 6, "\u4F60\u597D\uFF0C\u4E16\u754C\u3002"},
        {38, 40, "Tom &amp; Jerry<pitch middle='-3'/> ran!"},
    };
    for (int i = 0; i < 3; ++i) {
        const auto& [start, length, words] = expected[i];
        const TextRange range = plan.sourceRange(i);
        EXPECT_EQ(range.start, start) << i;
        EXPECT_EQ(range.length, length) << i;
        EXPECT_EQ(sourceText(text, range), QString::fromUtf8(words)) << i;
    }
    // A word ending in an entity keeps the entity; one before mark-up stops at it.
    const int ampersand = int(plan.spokenText().indexOf(QLatin1Char('&')));
    // One spoken '&' widens to the whole five-character entity in the source.
    EXPECT_EQ(sourceText(text, plan.sourceRangeOf(ampersand, 1)), QStringLiteral("&amp;"));
    const int jerry = int(plan.spokenText().indexOf(QLatin1String("Jerry")));
    EXPECT_EQ(sourceText(text, plan.sourceRangeOf(jerry, 5)), QStringLiteral("Jerry"));
}

TEST(SpeechPlan, PiecesFollowScriptsAndPitch)
{
    struct Case
    {
        const char* markup;
        QStringList pieces; // spoken text|script|pitch, over every segment of every sentence
    };
    // Scripts are printed as their integer values; in these cases Han text gets 0 and Latin text
    // 1. Pitch is 0 wherever no tag has set it yet.
    const Case cases[] = {
        {"<pitch middle='4'/>I love \u5317\u4EAC\u70E4\u9E2D very <pitch middle='-2'/>much.",
         {"I love |1|4", "\u5317\u4EAC\u70E4\u9E2D |0|4", "very |1|4", "much.|1|-2"}},
        // A change inside a word cuts the word.
        {"<pitch middle='2'/>ab<pitch middle='-5'/>cd.", {"ab|1|2", "cd.|1|-5"}},
        // A start tag holds until its end tag.
        {"x <pitch middle='7'>yy</pitch> z.", {"x |1|0", "yy|1|7", " z.|1|0"}},
        // A later sentence keeps the pitch set in an earlier one.
        {"<pitch middle='3'/>One. Two. <pitch middle='-1'/>Three.",
         {"One.|1|3", "Two.|1|3", "Three.|1|-1"}},
        {"<pitch middle='1'/>\u4E2D<pitch middle='2'/>\u6587 ab",
         {"\u4E2D|0|1", "\u6587 |0|2", "ab|1|2"}},
        // Changes where nothing is said leave no piece but still count.
        {"a <pitch middle='9'/>, <pitch middle='8'/>b", {"a |1|0", "b|1|8"}},
        {"<pitch middle='5'/><pitch middle='6'/>c", {"c|1|6"}},
        {"d", {"d|1|0"}},
    };
    // The pieces of all sentences are joined in order, so a piece that is split, merged or left
    // out changes the list.
    for (const Case& c : cases) {
        const SpeechPlan plan(QString::fromUtf8(c.markup), true);
        QStringList spoken;
        for (int sentence = 0; sentence < plan.sentenceCount(); ++sentence)
            for (const SpeechSegment& segment : plan.segments(sentence))
                for (const SpeechPlanPiece& piece : segment.pieces)
                    spoken.append(QStringLiteral("%1|%2|%3")
                                      .arg(plan.spokenText().mid(piece.start, piece.length))
                                      .arg(int(piece.script))
                                      .arg(piece.pitch));
        EXPECT_EQ(spoken, c.pieces) << c.markup;
    }
}

TEST(SpeechPlan, EveryWordOfAManyTimesRetunedTextGetsItsOwnPitch)
{
    // 100 000 pitch changes, each in front of its own word: the plan must not rescan the
    // changes for every piece.
    constexpr int kWords = 100000;
    // Pitches run from -10 to 10 and repeat every 21 words, e.g. word 0 gets -10 and word 20 gets
    // 10. Neighbouring words therefore never share a pitch.
    const auto pitchOf = [](int word) {
        return word % 21 - 10;
    };
    // Writes the number in base 26 with letters, most significant first: 0 gives "a", 25 gives
    // "z", 27 gives "bb". No two numbers give the same word.
    const auto wordOf = [](int word) {
        QString letters;
        do {
            letters.prepend(QChar(u'a' + word % 26));
            word /= 26;
        } while (word > 0);
        return letters;
    };
    QString markup;
    // Every tenth word (word % 10 == 9) is followed by ". ", so the text is 10 000 sentences of
    // ten words, each word behind its own tag.
    for (int word = 0; word < kWords; ++word)
        markup +=
            QStringLiteral("<pitch middle='%1'/>%2%3")
                .arg(pitchOf(word))
                .arg(wordOf(word), word % 10 == 9 ? QStringLiteral(". ") : QStringLiteral(" "));

    const SpeechPlan plan(markup, true);
    int word = 0;
    for (int sentence = 0; sentence < plan.sentenceCount(); ++sentence) {
        for (const SpeechSegment& segment : plan.segments(sentence)) {
            for (const SpeechPlanPiece& piece : segment.pieces) {
                ASSERT_LT(word, kWords);
                QString text = plan.spokenText().mid(piece.start, piece.length);
                // The full stop and surrounding spaces are dropped so that the piece can be
                // compared with the bare word.
                text.remove(QLatin1Char('.'));
                ASSERT_EQ(text.trimmed(), wordOf(word)) << word;
                ASSERT_EQ(piece.pitch, pitchOf(word)) << word;
                ++word;
            }
        }
    }
    // Counting every piece shows that none was dropped and none was split in two.
    EXPECT_EQ(word, kWords);
}

TEST(SpeechPlan, AVeryLongSentenceIsSpokenInSegmentsCutAtSpaces)
{
    QString text;
    // Appends the five-character "word " 520 times to reach 2600 characters, then "end.", giving a
    // single sentence of 2604 characters.
    while (text.size() < 2600)
        text += QStringLiteral("word ");
    text += QStringLiteral("end.");
    const SpeechPlan plan(text, false);
    ASSERT_EQ(plan.sentenceCount(), 1);
    const QVector<SpeechSegment> segments = plan.segments(0);
    ASSERT_EQ(segments.size(), 3);
    int next = 0;
    for (const SpeechSegment& segment : segments) {
        ASSERT_FALSE(segment.pieces.isEmpty());
        const SpeechPlanPiece& first = segment.pieces.first();
        const SpeechPlanPiece& last = segment.pieces.last();
        // Each segment must begin exactly where the one before ended, starting from 0, so together
        // they cover the sentence without gaps.
        EXPECT_EQ(first.start, next);
        EXPECT_LE(last.start + last.length - first.start, SpeechPlan::kMaxSegmentLength);
        next = last.start + last.length;
        // Every segment but the last must end just after a space; the last ends on the full stop.
        EXPECT_EQ(text.at(next - 1), next == text.size() ? QChar('.') : QChar(' '));
    }
    EXPECT_EQ(next, text.size());
    // Only the first segment has startsSentence set, and only the last has endsSentence.
    EXPECT_TRUE(segments.first().startsSentence);
    EXPECT_FALSE(segments.last().startsSentence);
    EXPECT_TRUE(segments.last().endsSentence);
    EXPECT_FALSE(segments.first().endsSentence);
}

TEST(SpeechPlan, PlainTextKeepsItsAngleBracketsAndMarkUpMustBeValid)
{
    // Without the mark-up flag, '<' is ordinary text and stays in the spoken text unchanged.
    const SpeechPlan plain(QStringLiteral("a < b. Then c."), false);
    EXPECT_EQ(plain.spokenText(), QStringLiteral("a < b. Then c."));
    EXPECT_EQ(plain.sentenceCount(), 2);

    // A bare '<', an unclosed tag and an empty tag: each must throw instead of giving a plan.
    for (const char* broken : {"a < b", "<pitch", "x<>"}) {
        try {
            SpeechPlan plan(QString::fromLatin1(broken), true);
            ADD_FAILURE() << broken;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), FailureNumber::kMarkupFailure) << broken;
        }
    }
    // Valid mark-up with nothing to say gives zero sentences, not an error.
    EXPECT_EQ(SpeechPlan(QStringLiteral("<pitch middle='3'/>"), true).sentenceCount(), 0);
}

TEST(SpeechPlan, WordsComeWithoutTheWhiteSpaceAroundThem)
{
    // The text holds a plain space, an emoji stored as a surrogate pair and a no-break space, so
    // trimming must handle more than ASCII blanks.
    const QString text = QStringLiteral("<pitch middle='0'/>Smile \U0001F600 then\u00A0go.");
    const SpeechPlan plan(text, true);
    const QString spoken = plan.spokenText();
    const struct
    {
        QString word; // as the engine reports it, white space and all
        QString shown;
    } cases[] = {
        {QStringLiteral("Smile "), QStringLiteral("Smile")},
        {QStringLiteral(" \U0001F600 "), QStringLiteral("\U0001F600")},
        {QStringLiteral("then\u00A0"), QStringLiteral("then")},
        {QStringLiteral(" "), QString()},
    };
    // Each word as the engine reports it must shrink to the word alone, or to nothing for a lone
    // space.
    for (const auto& c : cases) {
        const int at = int(spoken.indexOf(c.word));
        ASSERT_GE(at, 0) << c.word.toStdString();
        EXPECT_EQ(sourceText(text, plan.wordRangeOf(at, int(c.word.size()))), c.shown)
            << c.word.toStdString();
    }
}
