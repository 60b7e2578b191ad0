/*
 * Tests parseSpeechMarkup, which strips XML-like markup from text and returns a PlainSpeechText.
 * The result holds three things: the remaining text; sourcePositions, which gives one input offset
 * per UTF-16 unit plus a final entry for the end of input; and pitchChanges as position and pitch
 * pairs. Pitch elements, entity decoding and skipped elements are traced through those offsets.
 * Broken markup throws Failure kMarkupFailure, naming a 1-based character. plainSpeechText maps
 * each position to itself without parsing.
 */
#include "core/failure.h"
#include "speech/speechmarkup.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// The input offset of the first character of needle in the parsed text.
int sourceOf(const PlainSpeechText& plain, const QString& needle)
{
    // Uses the first occurrence; a missing needle returns -1 instead of indexing out of range.
    const qsizetype at = plain.text.indexOf(needle);
    EXPECT_GE(at, 0) << needle.toStdString();
    return at < 0 ? -1 : plain.sourcePositions[at];
}

} // namespace

// Reading and export prefix the pitch element; event positions must count it.
TEST(SpeechMarkup, PitchPrefixShiftsEveryPositionOfABilingualText)
{
    const QString body = QStringLiteral("Hello, 世界! 你好 world. 𠀀end");
    // The prefix "<pitch middle='5'/>" is 19 units long, so every body position shifts by 19.
    const QString input = QStringLiteral("<pitch middle='5'/>") + body;
    const PlainSpeechText plain = parseSpeechMarkup(input);
    EXPECT_EQ(plain.text, body);
    // One entry per text unit plus one for the end of input.
    ASSERT_EQ(plain.sourcePositions.size(), body.size() + 1);
    for (int i = 0; i < body.size(); ++i)
        EXPECT_EQ(plain.sourcePositions[i], i + 19) << i;
    EXPECT_EQ(plain.sourcePositions.last(), input.size());
    ASSERT_EQ(plain.pitchChanges.size(), 1);
    EXPECT_EQ(plain.pitchChanges[0].position, 0);
    EXPECT_EQ(plain.pitchChanges[0].pitch, 5);
    // 你 is at index 11 of the body ("Hello, 世界! " has 11 units before it), giving source 30.
    EXPECT_EQ(sourceOf(plain, QStringLiteral("你好")), 19 + 11);
}

TEST(SpeechMarkup, PitchElementSpellings)
{
    struct Case
    {
        const char* input;
        int pitch;
    };
    // Names are matched case-insensitively, spaces around = and inside the value are allowed, "+"
    // is accepted, and values are clamped to -10..10.
    const Case cases[] = {
        {"<pitch middle=\"-3\"/>x", -3}, {"<pitch middle = '7' />x", 7},
        {"<PITCH Middle='+2'/>x", 2},    {"<pitch middle=' 4 '/>x", 4},
        {"<pitch middle='15'/>x", 10},   {"<pitch middle='-99'/>x", -10},
    };
    for (const Case& c : cases) {
        const PlainSpeechText plain = parseSpeechMarkup(QString::fromUtf8(c.input));
        EXPECT_EQ(plain.text, QStringLiteral("x")) << c.input;
        ASSERT_EQ(plain.pitchChanges.size(), 1) << c.input;
        EXPECT_EQ(plain.pitchChanges[0].pitch, c.pitch) << c.input;
    }

    // Later changes apply from their place; a start tag holds until its end tag.
    const PlainSpeechText scoped = parseSpeechMarkup(
        QStringLiteral("<pitch middle='2'/>ab<pitch middle='-4'>cd</pitch>ef<pitch middle='1'/>"));
    EXPECT_EQ(scoped.text, QStringLiteral("abcdef"));
    ASSERT_EQ(scoped.pitchChanges.size(), 4);
    // At 4, </pitch> restores the 2 that was in force before the start tag; the empty element at
    // the end adds a change at 6.
    const std::pair<int, int> expected[] = {{0, 2}, {2, -4}, {4, 2}, {6, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(scoped.pitchChanges[i].position, expected[i].first) << i;
        EXPECT_EQ(scoped.pitchChanges[i].pitch, expected[i].second) << i;
    }
}

TEST(SpeechMarkup, EntitiesAreDecodedAndMapBackToTheirAmpersand)
{
    // Unknown entities, a bare & and a reference to a lone surrogate stay in the text as written.
    const QString input = QStringLiteral(
        "a&lt;b&gt;c&amp;d&quot;e&apos;f&#19990;&#x4E16;&#x1F600;g AT&T &foo; &#xD800;");
    const PlainSpeechText plain = parseSpeechMarkup(input);
    EXPECT_EQ(plain.text, QStringLiteral("a<b>c&d\"e'f世世😀g AT&T &foo; &#xD800;"));
    ASSERT_EQ(plain.sourcePositions.size(), plain.text.size() + 1);
    // Each decoded character maps to its '&': "a" is 0 and "&lt;" spans 1 to 4, so "b" is at 5.
    EXPECT_EQ(plain.sourcePositions[1], 1);               // &lt;
    EXPECT_EQ(plain.sourcePositions[2], 5);               // b
    // Offsets run a0, &lt; 1, b5, &gt; 6, c10, &amp; 11, d16, &quot; 17, e23, &apos; 24, f30, so
    // &#19990; starts at 31.
    EXPECT_EQ(sourceOf(plain, QStringLiteral("世")), 31); // &#19990;
    // 😀 becomes a surrogate pair at text 13 and 14, and both units map to the same '&' at 47.
    EXPECT_EQ(plain.sourcePositions[13], 47);             // &#x1F600; gives two units
    EXPECT_EQ(plain.sourcePositions[14], 47);
    EXPECT_EQ(sourceOf(plain, QStringLiteral("g AT")), 56);
    EXPECT_EQ(plain.sourcePositions.last(), input.size());
    EXPECT_TRUE(plain.pitchChanges.isEmpty());
}

TEST(SpeechMarkup, OtherElementsCommentsAndInstructionsAreSkipped)
{
    // The declaration, the comment and every element other than pitch are removed, including
    // attributes with spaces around =. A bare > in the text is kept.
    const QString input =
        QStringLiteral("<?xml version='1.0'?><speak><voice name=\"x\" rate='2'>One</voice> <br/>"
                       "<!-- note -->two<silence msec = \"500\" /> 3 > 2</speak>");
    const PlainSpeechText plain = parseSpeechMarkup(input);
    EXPECT_EQ(plain.text, QStringLiteral("One two 3 > 2"));
    EXPECT_EQ(plain.sourcePositions[0], input.indexOf(QStringLiteral("One")));
    EXPECT_EQ(sourceOf(plain, QStringLiteral("two")), input.indexOf(QStringLiteral("two")));
    EXPECT_TRUE(plain.pitchChanges.isEmpty());
}

TEST(SpeechMarkup, BrokenMarkupFailsNamingThePosition)
{
    struct Case
    {
        const char* input;
        int character; // 1-based, as the description shows it
    };
    // Failures include a '<' that starts no name, tags or comments left open, an attribute with no
    // value or no space before the next one, '<' inside a value, attributes on an end tag, and a
    // pitch that is not a number. In "<b>ok</b> <= 3" the '<' is at index 10, which is character
    // 11.
    const Case cases[] = {
        {"a < b", 3},
        {"<", 1},
        {"<pitch", 1},
        {"<1>", 1},
        {"x<>", 2},
        {"ok <pitch middle='5'", 4},
        {"<a b>", 1},
        {"<a b='1'c='2'>", 1},
        {"<a b='x<y'>", 1},
        {"</a b='1'>", 1},
        {"<!-- open", 1},
        {"<pitch middle='loud'/>", 1},
        {"<b>ok</b> <= 3", 11},
    };
    for (const Case& c : cases) {
        try {
            parseSpeechMarkup(QString::fromUtf8(c.input));
            ADD_FAILURE() << "accepted " << c.input;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), FailureNumber::kMarkupFailure) << c.input;
            EXPECT_TRUE(
                failure.description().contains(QStringLiteral("character %1").arg(c.character)))
                << c.input << ": " << failure.description().toStdString();
        }
    }
}

TEST(SpeechMarkup, PlainTextMapsEveryPositionToItself)
{
    const QString input = QStringLiteral("a < b & c");
    // plainSpeechText applies no markup rules, so "<" and "&" stay as written.
    const PlainSpeechText plain = plainSpeechText(input);
    EXPECT_EQ(plain.text, input);
    ASSERT_EQ(plain.sourcePositions.size(), input.size() + 1);
    for (int i = 0; i <= input.size(); ++i)
        EXPECT_EQ(plain.sourcePositions[i], i);
    EXPECT_TRUE(plain.pitchChanges.isEmpty());
    EXPECT_TRUE(parseSpeechMarkup(QString()).text.isEmpty());
    // Empty input still has the end entry 0.
    EXPECT_EQ(parseSpeechMarkup(QString()).sourcePositions, QVector<int>{0});
}
