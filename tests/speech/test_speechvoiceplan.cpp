#include "core/failure.h"
#include "speech/speechplan.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {

QString sourceText(const QString& text, TextRange range)
{
    return text.mid(range.start, range.length);
}

} // namespace

TEST(SpeechVoicePlan, SentencesMapBackToTheMarkedUpText)
{
    const QString text = QStringLiteral("<pitch middle='5'/>Hello world. \u4F60\u597D\uFF0C"
                                        "\u4E16\u754C\u3002Tom &amp; Jerry<pitch middle='-3'/> "
                                        "ran!");
    const SpeechPlan plan(text, true);
    ASSERT_EQ(plan.sentenceCount(), 3);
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
    EXPECT_EQ(sourceText(text, plan.sourceRangeOf(ampersand, 1)), QStringLiteral("&amp;"));
    const int jerry = int(plan.spokenText().indexOf(QLatin1String("Jerry")));
    EXPECT_EQ(sourceText(text, plan.sourceRangeOf(jerry, 5)), QStringLiteral("Jerry"));
}

TEST(SpeechVoicePlan, PiecesFollowScriptsAndPitch)
{
    const SpeechPlan plan(QStringLiteral("<pitch middle='4'/>I love \u5317\u4EAC\u70E4\u9E2D very "
                                         "<pitch middle='-2'/>much."),
                          true);
    ASSERT_EQ(plan.sentenceCount(), 1);
    const QVector<SpeechSegment> segments = plan.segments(0);
    ASSERT_EQ(segments.size(), 1);
    EXPECT_TRUE(segments[0].startsSentence);
    EXPECT_TRUE(segments[0].endsSentence);
    QStringList spoken;
    for (const SpeechPlanPiece& piece : segments[0].pieces)
        spoken.append(QStringLiteral("%1|%2|%3")
                          .arg(plan.spokenText().mid(piece.start, piece.length))
                          .arg(int(piece.script))
                          .arg(piece.pitch));
    EXPECT_EQ(spoken, (QStringList{QStringLiteral("I love |1|4"),
                                   QStringLiteral("\u5317\u4EAC\u70E4\u9E2D |0|4"),
                                   QStringLiteral("very |1|4"), QStringLiteral("much.|1|-2")}));
}

TEST(SpeechVoicePlan, AVeryLongSentenceIsSpokenInSegmentsCutAtSpaces)
{
    QString text;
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
        EXPECT_EQ(first.start, next);
        EXPECT_LE(last.start + last.length - first.start, SpeechPlan::kMaxSegmentLength);
        next = last.start + last.length;
        EXPECT_EQ(text.at(next - 1), next == text.size() ? QChar('.') : QChar(' '));
    }
    EXPECT_EQ(next, text.size());
    EXPECT_TRUE(segments.first().startsSentence);
    EXPECT_FALSE(segments.last().startsSentence);
    EXPECT_TRUE(segments.last().endsSentence);
    EXPECT_FALSE(segments.first().endsSentence);
}

TEST(SpeechVoicePlan, PlainTextKeepsItsAngleBracketsAndMarkUpMustBeValid)
{
    const SpeechPlan plain(QStringLiteral("a < b. Then c."), false);
    EXPECT_EQ(plain.spokenText(), QStringLiteral("a < b. Then c."));
    EXPECT_EQ(plain.sentenceCount(), 2);

    for (const char* broken : {"a < b", "<pitch", "x<>"}) {
        try {
            SpeechPlan plan(QString::fromLatin1(broken), true);
            ADD_FAILURE() << broken;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), kMarkupFailure) << broken;
        }
    }
    EXPECT_EQ(SpeechPlan(QStringLiteral("<pitch middle='3'/>"), true).sentenceCount(), 0);
}
