#include "core/failure.h"
#include "core/messages.h"
#include "platform/combinedengine.h"
#include "platform/espeakengine.h"
#include "speech/readingcontroller.h"
#include "speech/speechfilestream.h"
#include "speech/speechmarkup.h"
#include "speech/speechvoice.h"
#include "support/fakereading.h"
#include "support/fakesoundsystem.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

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
        {FailureNumber::kMarkupFailure, "bad mark-up", "a < b", LoadMessage(1, 20),
         Dialogs::Icon::Information},
        {FailureNumber::kMarkupFailure, "bad mark-up", "a b", QStringLiteral("bad mark-up"),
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

namespace {

class WordHighlightTest : public ReadingTest
{
protected:
    WordHighlightTest()
    {
        reading.setHighlight(ReadingController::Highlight::Word);
        view.content = QStringLiteral("One two. Three four.");
        reading.setReadRange(0, 0);
        reading.Start();
    }
};

} // namespace

// A voice that reports sentences only: the selection takes the whole sentence.
TEST_F(WordHighlightTest, AVoiceWithoutWordsSelectsItsSentence)
{
    voice.words = false;
    const int markup = int(kMarkup0.size());
    reading.onSentence(1, 0, markup + 9, 11);
    EXPECT_EQ(view.backgrounds.last(), qMakePair(9, 11));
    EXPECT_EQ(view.selections.last(), qMakePair(9, 11));
}

// A voice that could not speak ends the reading as Stop does, and says why.
TEST_F(ReadingTest, AFailedVoiceEndsTheReadingWithItsMessage)
{
    view.content = QStringLiteral("One. Two.");
    reading.Repeat();
    reading.onVoiceFailed(QStringLiteral("The voice \"Amy\" failed: it is not declared."));
    EXPECT_TRUE(view.buttonsEnabled);
    EXPECT_EQ(view.underlineUnder, ReadingView::Button::Stop);
    EXPECT_FALSE(reading.repeatMode());
    reading.onEndStream(1, 0);
    EXPECT_FALSE(reading.repeatTimer().isActive());
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown[0].text,
              QStringLiteral("The voice \"Amy\" failed: it is not declared."));
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical);
}

TEST_F(WordHighlightTest, TheWordIsSelectedOverItsSentencesBackground)
{
    const int markup = int(kMarkup0.size());
    reading.onSentence(1, 0, markup + 0, 8);
    reading.onWord(1, 0, markup + 4, 3);
    ASSERT_EQ(view.backgrounds.size(), 1);
    EXPECT_EQ(view.backgrounds.last(), qMakePair(0, 8));
    EXPECT_EQ(view.selections.last(), qMakePair(4, 3));

    // Stop resumes from the sentence, as under the sentence highlight, and takes the
    // background away.
    reading.Stop();
    EXPECT_EQ(view.backgrounds.last(), qMakePair(0, 0));
    EXPECT_EQ(view.start, 0);
    EXPECT_EQ(view.length, 0);

    // Words move nothing while an export speaks, or under the sentence highlight.
    reading.setSentenceHighlight(false);
    reading.onWord(1, 0, markup + 9, 5);
    reading.setSentenceHighlight(true);
    reading.setHighlight(ReadingController::Highlight::Sentence);
    reading.onWord(1, 0, markup + 9, 5);
    EXPECT_EQ(view.selections.last(), qMakePair(0, 0));
}

TEST_F(WordHighlightTest, CancellingOrChoosingSentencesTakesTheBackgroundAway)
{
    const int markup = int(kMarkup0.size());
    for (const auto& end : std::initializer_list<std::function<void()>>{
             [&] { reading.CancelReading(); },
             [&] {
                 reading.setHighlight(ReadingController::Highlight::Sentence);
             }}) {
        reading.setHighlight(ReadingController::Highlight::Word);
        view.backgrounds.clear();
        reading.onSentence(1, 0, markup + 9, 11);
        end();
        EXPECT_EQ(view.backgrounds, (QList<QPair<int, int>>{{9, 11}, {0, 0}}));
    }
}

namespace {

// The reading's voice over a real espeak-ng voice object.
class SpeechReadingVoice : public ReadingVoice
{
public:
    explicit SpeechReadingVoice(SpeechVoice& voice) : m_voice(voice) {}
    void setPriority(int priority) override
    {
        m_voice.setPriority(priority);
    }
    long Speak(const QString& text, int flags) override
    {
        return m_voice.Speak(text, flags);
    }
    int Skip(const QString& type, int count) override
    {
        return m_voice.Skip(type, count);
    }
    int Rate() const override
    {
        return m_voice.Rate();
    }
    void setRate(int rate) override
    {
        m_voice.setRate(rate);
    }
    int Volume() const override
    {
        return m_voice.Volume();
    }
    void setVolume(int volume) override
    {
        m_voice.setVolume(volume);
    }
    void Pause() override
    {
        m_voice.Pause();
    }
    void Resume() override
    {
        m_voice.Resume();
    }

private:
    SpeechVoice& m_voice;
};

SpeechVoiceToken tokenNamed(SpeechVoice& voice, const char* tail)
{
    for (const SpeechVoiceToken& token : voice.GetVoices()) {
        if (token.tail() == QLatin1String(tail))
            return token;
    }
    return {};
}

// Reading aloud with real espeak-ng speech, written to a file so that it runs at full speed.
class RealWordHighlight : public ::testing::Test
{
protected:
    RealWordHighlight()
    {
        QObject::connect(&voice, &SpeechVoice::Sentence, &reading, &ReadingController::onSentence);
        QObject::connect(&voice, &SpeechVoice::Word, &reading, &ReadingController::onWord);
        reading.setHighlight(ReadingController::Highlight::Word);
    }

    // The highlighted words of a reading of [start, start + length) of text.
    QStringList highlightedWords(const char* voiceName, const QString& text, int start, int length)
    {
        voice.setVoice(tokenNamed(voice, voiceName));
        view.content = text;
        view.selections.clear();
        SpeechFileStream stream;
        stream.Open(folder.filePath(QStringLiteral("words.wav")), 3);
        voice.setAudioOutputStream(&stream);
        reading.setReadRange(start, length);
        reading.Repeat(); // the range as it stands
        EXPECT_TRUE(voice.WaitUntilDone(60000));
        reading.Stop();
        voice.setAudioOutputStream(nullptr);
        QStringList words;
        for (const auto& [at, count] : std::as_const(view.selections)) {
            if (count > 0)
                words.append(text.mid(at, count));
        }
        return words;
    }

    test::RecordingDialogs dialogs;
    QTemporaryDir folder;
    test::FakeSoundSystem sound;
    SpeechVoice voice{CombinedEngine::instance(), sound};
    SpeechReadingVoice readingVoice{voice};
    test::FakeReadingView view;
    ReadingController reading{readingVoice, view};
};

} // namespace

TEST_F(RealWordHighlight, EveryWordEventSelectsExactlyItsWordInTheTextArea)
{
    const struct
    {
        const char* voice;
        QString text;
        int start;
        int length; // 0: to the end
        QStringList words;
    } cases[] = {
        {"EN_US_English",
         QStringLiteral("The quick brown fox."),
         0,
         0,
         {"The", "quick", "brown", "fox"}},
        // Chinese in the units the engine speaks, never a clause at once.
        {"CN_Mandarin",
         QStringLiteral("我们学习中文，明天见。"),
         0,
         0,
         {"我", "们", "学", "习", "中", "文", "明", "天", "见"}},
        // Each script run read by its own voice, at its own place.
        {"CN_Mandarin",
         QStringLiteral("我爱 New York 和北京。"),
         0,
         0,
         {"我", "爱", "New", "York", "和", "北", "京"}},
        {"EN_US_English",
         QStringLiteral("I love 北京 and Shanghai."),
         0,
         0,
         {"I", "love", "北", "京", "and", "Shanghai"}},
        // A range in the middle of a text, after a line break and full-width punctuation.
        {"EN_US_English",
         QStringLiteral("Skip this。\r\nRead 你好 here. Not this."),
         12,
         13,
         {"Read", "你", "好", "here"}},
        // Characters of two code units, U+2028 and U+00A0 keep the places.
        {"EN_US_English",
         QStringLiteral("Smile \U0001F600 then go.\u2028Next\u00A0line here."),
         0,
         0,
         {"Smile", "\U0001F600", "then", "go", "Next", "line", "here"}},
        {"CN_Mandarin",
         QStringLiteral("\U00020000字\U0001F600你好。"),
         0,
         0,
         {"\U00020000", "字", "你", "好"}},
        // flite marks its tokens, without their punctuation; Han characters go to espeak-ng.
        {"EN_US_Flite_Slt",
         QStringLiteral("\u201CThe quick\u201D brown fox, in \u5317\u4EAC too."),
         0,
         0,
         {"The", "quick", "brown", "fox", "in", "北", "京", "too"}},
        {"EN_US_Flite_Rms",
         QStringLiteral("Skip this。\r\nRead 你好 here. Not this."),
         12,
         13,
         {"Read", "你", "好", "here"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const QStringList words = highlightedWords(c.voice, c.text, c.start, c.length);
        // Emoji are read by name, in words of their own that all point at the emoji.
        QStringList shown;
        for (const QString& word : words) {
            if (shown.isEmpty() || word != shown.last() || !word.startsWith(QChar(0xD83D)))
                shown.append(word);
        }
        EXPECT_EQ(shown, c.words);
    }
}

namespace {

// The same on a sound card whose played position the test moves by hand.
class PacedWordHighlight : public RealWordHighlight
{
protected:
    // Runs the event loop until played() holds or the voice is done (a limit of 30 s).
    void playUntil(const std::function<bool()>& heard)
    {
        QEventLoop loop;
        QTimer limit;
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        QObject::connect(&voice, &SpeechVoice::Word, &loop, [&] {
            if (heard())
                loop.quit();
        });
        QObject::connect(&sound, &test::FakeSoundSystem::written, &loop, [&] {
            // Whatever is written is heard at once.
            sound.output->played = sound.output->writtenSamples();
        });
        limit.start(30000);
        if (sound.output)
            sound.output->played = sound.output->writtenSamples();
        if (!heard())
            loop.exec();
    }
    QStringList words() const
    {
        QStringList shown;
        for (const auto& [at, count] : std::as_const(view.selections)) {
            if (count > 0)
                shown.append(view.content.mid(at, count));
        }
        return shown;
    }
};

} // namespace

TEST_F(PacedWordHighlight, ARateChangeAndAPauseKeepTheWordsInOrder)
{
    voice.setVoice(tokenNamed(voice, "EN_US_English"));
    view.content = QStringLiteral("One two three four five six seven eight nine ten.");
    const QStringList all = view.content.chopped(1).split(QLatin1Char(' '));
    reading.setReadRange(0, 0);
    reading.Start();
    playUntil([&] { return words().size() >= 3; });
    reading.setRate(8); // pause, the new rate, resume: the word being heard is said again
    playUntil([&] { return words().size() >= 6; });
    readingVoice.Pause();
    readingVoice.Resume();
    playUntil([&] { return words().endsWith(QStringLiteral("ten")); });

    // Every word in its turn, none skipped; the one heard at a change may come twice.
    QStringList shown = words();
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    EXPECT_EQ(shown, all);
}
