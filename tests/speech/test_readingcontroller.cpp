#include "core/failure.h"
#include "core/messages.h"
#include "speech/readingcontroller.h"
#include "speech/speechmarkup.h"
#include "support/fakereading.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <gtest/gtest.h>

using namespace korvo;
using Button = ReadingView::Button;

namespace {

class ReadingTest : public ::testing::Test
{
protected:
    QString lastSpoken() const
    {
        return voice.spoken.isEmpty() ? QString() : voice.spoken.last().text;
    }

    test::RecordingDialogs dialogs;
    test::FakeReadingVoice voice;
    test::FakeReadingView view;
    ReadingController reading{voice, view};
};

const QString kMarkup0 = QStringLiteral("<pitch middle='0'/>");

} // namespace

TEST_F(ReadingTest, StartReadsFromTheCursorWithThePitchMarkup)
{
    view.content = QStringLiteral("Hello there.\r\nSecond line.");
    view.start = 6;
    reading.Start();
    EXPECT_EQ(reading.readRange(), QStringLiteral("6|26"));
    ASSERT_EQ(voice.spoken.size(), 1);
    EXPECT_EQ(voice.spoken[0].text, kMarkup0 + QStringLiteral("there.\r\nSecond line."));
    EXPECT_EQ(voice.spoken[0].flags, 9);
    EXPECT_EQ(voice.priority, 2);
    EXPECT_FALSE(view.buttonsEnabled);
    EXPECT_TRUE(view.underlineShown);
    EXPECT_EQ(view.underlineUnder, Button::Start);
}

TEST_F(ReadingTest, RangesFromCursorSelectionAndEnd)
{
    struct Case
    {
        int textLength;
        int cursor;
        int presetLength; // 0: no selection recorded
        const char* range;
        int spokenLength;
    };
    const Case cases[] = {
        {10, 10, 0, "0|10", 10},            // cursor at the end starts at the beginning
        {130000, 5, 0, "5|120000", 120000}, // more than the limit after the cursor
        {120005, 5, 0, "5|120005", 120000}, // exactly the limit: the whole rest
        {120006, 5, 0, "5|120000", 120000},
        {50, 3, 5, "3|5", 5}, // a selection recorded at mouse-up
        {0, 0, 0, "0|0", 0},  // empty text: only the markup
    };
    for (const Case& c : cases) {
        view.content = QString(c.textLength, QLatin1Char('x'));
        view.start = c.cursor;
        reading.setReadRange(c.cursor, c.presetLength);
        reading.Start();
        EXPECT_EQ(reading.readRange(), QLatin1String(c.range)) << c.textLength << "/" << c.cursor;
        EXPECT_EQ(lastSpoken().size() - kMarkup0.size(), c.spokenLength) << c.range;
    }
    EXPECT_FALSE(view.buttonsEnabled); // stays disabled after an empty reading until Stop
}

TEST_F(ReadingTest, TildesAndUnderscoresAreSpokenAsSpacesAndTheHighlightStaysRight)
{
    view.content = QStringLiteral("xx a_b~c. Next.");
    reading.setPitchValue(3);
    reading.setReadRange(3, 0);
    reading.Repeat();
    EXPECT_EQ(lastSpoken(), QStringLiteral("<pitch middle='3'/>a b c. Next."));
    EXPECT_EQ(reading.pitchMarkup().size(), 19);
    reading.onSentence(1, 0, 19, 6);
    EXPECT_EQ(view.start, 3);
    EXPECT_EQ(view.length, 6);
    reading.onSentence(1, 0, 26, 5);
    EXPECT_EQ(view.content.mid(view.start, view.length), QStringLiteral("Next."));
}

TEST_F(ReadingTest, RepeatWaitsAndReadsAgainUntilStopped)
{
    view.content = QStringLiteral("One. Two.");
    reading.Repeat();
    EXPECT_EQ(view.underlineUnder, Button::Repeat);
    EXPECT_TRUE(reading.repeatMode());
    reading.onEndStream(1, 0);
    EXPECT_TRUE(reading.repeatTimer().isActive());
    EXPECT_EQ(reading.repeatTimer().interval(), 1000); // 0 seconds counts as one

    reading.onRepeatTimer();
    EXPECT_FALSE(reading.repeatTimer().isActive());
    EXPECT_EQ(voice.spoken.size(), 2);

    reading.setRepeatIntervalSeconds(3);
    reading.onEndStream(2, 0);
    EXPECT_EQ(reading.repeatTimer().interval(), 3000);
    reading.Stop(); // during the pause: nothing further is read
    EXPECT_FALSE(reading.repeatTimer().isActive());
    EXPECT_FALSE(reading.repeatMode());
    EXPECT_EQ(voice.spoken.last().flags, 2);
    EXPECT_TRUE(view.buttonsEnabled);
    EXPECT_EQ(view.underlineUnder, Button::Stop);

    reading.Start();
    reading.onEndStream(4, 0); // a single reading ends without repetition
    EXPECT_FALSE(reading.repeatTimer().isActive());
}

TEST_F(ReadingTest, StopPutsTheCursorAtTheFirstOccurrenceOfTheSpokenSentence)
{
    view.content = QStringLiteral("Hi. Go on. Hi. End.");
    view.setSelection(11, 3); // the second "Hi."
    reading.Stop();
    EXPECT_EQ(view.start, 0);
    EXPECT_EQ(view.length, 0);
}

TEST_F(ReadingTest, CancelEndsSpeechAndRepetition)
{
    view.content = QStringLiteral("Some text.");
    reading.Repeat();
    reading.onEndStream(1, 0);
    reading.CancelReading();
    EXPECT_EQ(voice.skips, QList<int>{10});
    EXPECT_FALSE(reading.repeatTimer().isActive());
    EXPECT_FALSE(reading.repeatMode());
    EXPECT_FALSE(view.underlineShown);
    EXPECT_TRUE(view.buttonsEnabled);
}

TEST_F(ReadingTest, RefusedTextsShowTheirMessages)
{
    languageIndex = 1;
    struct Case
    {
        long number;
        const char* description;
        const char* text;
        QString message;
        Dialogs::Icon icon;
    };
    const Case cases[] = {
        {5, "Invalid procedure call or argument", "abc", LoadMessage(1, 19),
         Dialogs::Icon::Information},
        {kMarkupFailure, "bad mark-up", "a < b", LoadMessage(1, 20), Dialogs::Icon::Information},
        {kMarkupFailure, "bad mark-up", "a b", QStringLiteral("bad mark-up"),
         Dialogs::Icon::Critical},
        {42, "engine gone", "abc", QStringLiteral("engine gone"), Dialogs::Icon::Critical},
    };
    for (const Case& c : cases) {
        view.content = QString::fromLatin1(c.text);
        dialogs.shown.clear();
        voice.failWith = [&] {
            throw Failure(c.number, QString::fromLatin1(c.description));
        };
        reading.Start();
        ASSERT_EQ(dialogs.shown.size(), 1) << c.description;
        EXPECT_EQ(dialogs.shown[0].text, c.message);
        EXPECT_EQ(dialogs.shown[0].icon, c.icon);
        EXPECT_FALSE(view.buttonsEnabled); // buttons stay as the command left them
    }
    // Ranges that point at nothing: before the text, or past its end (a repeat after the text
    // was shortened).
    voice.failWith = nullptr;
    view.content = QStringLiteral("abc");
    for (const int start : {-4, 4, 100}) {
        SCOPED_TRACE(start);
        reading.setReadRange(start, 0);
        dialogs.shown.clear();
        reading.SpeakRange();
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown[0].text, LoadMessage(1, 19));
    }
}
