#include "platform/espeakengine.h"
#include "speech/speechvoice.h"
#include "support/fakesoundsystem.h"
#include "support/speecheventlog.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korvo;
using test::SpeechEventLog;

namespace {

// A voice on a sound card whose played position the test moves by hand.
class PacedSpeech : public ::testing::Test
{
protected:
    PacedSpeech()
    {
        QObject::connect(&sound, &test::FakeSoundSystem::triggered, &sound, [this](int count) {
            writtenAtTrigger.append(sound.output->writtenSamples());
            Q_UNUSED(count);
        });
        QObject::connect(&sound, &test::FakeSoundSystem::written, &sound,
                         [this] { playedAtWrite.append(sound.output->played); });
    }

    // Runs the event loop until the current output has been triggered count times.
    bool waitForTriggers(int count)
    {
        if (sound.output && sound.output->triggers >= count)
            return true;
        QEventLoop loop;
        QObject::connect(&sound, &test::FakeSoundSystem::triggered, &loop, [&](int total) {
            if (total >= count)
                loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return sound.output && sound.output->triggers >= count;
    }

    test::FakeSoundSystem sound;
    SpeechVoice voice{EspeakEngine::instance(), sound};
    SpeechEventLog log{voice};
    QVector<qint64> writtenAtTrigger;
    QVector<qint64> playedAtWrite;
};

} // namespace

TEST_F(PacedSpeech, TheNextSentenceIsMadeShortlyBeforeItIsHeardSoRateChangesApplyToIt)
{
    const QString sentence = QStringLiteral("One two three four five six seven. ");
    const long stream = voice.Speak(sentence + sentence + sentence, SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    const qint64 first = writtenAtTrigger[0];
    const qint64 halfSecond = 22050 / 2;
    ASSERT_GT(first, 3 * halfSecond);

    // The first sentence is heard; while more than half a second of it is left, nothing
    // more is made, so a rate change now still reaches the second sentence.
    sound.output->played = 1;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 1));
    voice.setRate(10);
    const int writesBefore = int(playedAtWrite.size());
    sound.output->played = first - halfSecond + 100;
    ASSERT_TRUE(waitForTriggers(2));
    const qint64 second = writtenAtTrigger[1] - first;
    EXPECT_LT(second, first / 2);
    for (int i = writesBefore; i < playedAtWrite.size(); ++i)
        EXPECT_EQ(playedAtWrite[i], first - halfSecond + 100) << "made too early";

    sound.output->played = first + second; // the third is due at once
    ASSERT_TRUE(waitForTriggers(3));
    const qint64 third = writtenAtTrigger[2] - writtenAtTrigger[1];
    EXPECT_NEAR(double(third), double(second), second * 0.05);

    sound.output->played = writtenAtTrigger[2];
    ASSERT_TRUE(log.waitForEnd(stream, 10000));
    const QVector<SpeechEventLog::Event> sentences = log.of(SpeechEventLog::Sentence);
    ASSERT_EQ(sentences.size(), 3);
    // Positions count bytes of 16-bit samples from the start of the text's audio.
    EXPECT_EQ(sentences[0].position, 0);
    EXPECT_EQ(sentences[1].position, 2 * first);
    EXPECT_EQ(sentences[2].position, 2 * (first + second));
    EXPECT_EQ(log.of(SpeechEventLog::EndStream)[0].position, 2 * writtenAtTrigger[2]);
    EXPECT_FALSE(voice.isSpeaking());
    EXPECT_EQ(sound.output, nullptr); // the stream is closed when nothing is left to say
}

TEST_F(PacedSpeech, SkipMovesBySentencesFromTheOneHeard)
{
    const QString text = QStringLiteral("Zero. One. Two. Three. Four.");
    EXPECT_EQ(voice.Skip(QStringLiteral("Sentence"), 1), 0); // nothing to skip yet
    const long stream = voice.Speak(text, SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    sound.output->played = 1000; // part of "Zero." was heard
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 1));

    EXPECT_EQ(voice.Skip(QStringLiteral("Sentence"), 2), 2);
    ASSERT_TRUE(waitForTriggers(1));
    sound.output->played = 1;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 2));
    EXPECT_EQ(sound.outputsCreated, 2); // what was queued for the old position is dropped
    SpeechEventLog::Event heard = log.of(SpeechEventLog::Sentence).last();
    EXPECT_EQ(heard.character, 11); // "Two."
    EXPECT_EQ(heard.position, 2000);

    EXPECT_EQ(voice.Skip(QStringLiteral("sentence"), -1), -1);
    ASSERT_TRUE(waitForTriggers(1));
    sound.output->played = 1;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 3));
    heard = log.of(SpeechEventLog::Sentence).last();
    EXPECT_EQ(heard.character, 6);   // "One."
    EXPECT_EQ(heard.position, 2002); // and one more sample was heard

    // Beyond the end, the text ends.
    EXPECT_EQ(voice.Skip(QStringLiteral("Sentence"), int(text.size())), 4);
    ASSERT_TRUE(log.waitForEnd(stream, 5000));
    EXPECT_EQ(log.of(SpeechEventLog::EndStream)[0].position, 2004);
    EXPECT_EQ(log.of(SpeechEventLog::Sentence).size(), 3);
    EXPECT_FALSE(voice.isSpeaking());
}

TEST_F(PacedSpeech, VolumeIsTheStreamsSoThatItIsHeardAtOnce)
{
    voice.setVolume(20);
    voice.Speak(QStringLiteral("Loud and clear."), SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    EXPECT_EQ(sound.output->volume, 20);
    // The samples stay at full level; the stream scales them.
    const auto [low, high] =
        std::minmax_element(sound.output->samples.begin(), sound.output->samples.end());
    EXPECT_GT(std::max(-int(*low), int(*high)), 8000);
    voice.setVolume(75);
    EXPECT_EQ(sound.output->volume, 75);
}

TEST_F(PacedSpeech, ARateChangeWhilePausedIsHeardFromTheWordBeingHeard)
{
    const QString text = QStringLiteral("One two three four five six seven eight nine ten.");
    const long stream = voice.Speak(text, SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    const qint64 whole = sound.output->writtenSamples();

    // Half of the sentence is heard, then the listener speeds it up.
    sound.output->played = whole / 2;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Word, 4));
    const SpeechEventLog::Event heardWord = log.of(SpeechEventLog::Word).last();
    const int wordsBefore = int(log.of(SpeechEventLog::Word).size());
    voice.Pause();
    voice.setRate(10);
    voice.Resume();

    ASSERT_TRUE(waitForTriggers(1));
    EXPECT_EQ(sound.outputsCreated, 2);
    // Only the rest of the sentence, from the heard word on, at the new rate.
    EXPECT_LT(sound.output->writtenSamples(), whole / 3);
    sound.output->played = 1;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Word, wordsBefore + 1));
    const SpeechEventLog::Event again = log.of(SpeechEventLog::Word)[wordsBefore];
    EXPECT_EQ(again.character, heardWord.character); // the word is said again, faster
    EXPECT_EQ(again.position, 2 * (whole / 2));      // positions go on from what was heard
    sound.output->played = sound.output->writtenSamples();
    ASSERT_TRUE(log.waitForEnd(stream, 10000));
    EXPECT_EQ(log.of(SpeechEventLog::Sentence).size(), 1); // the sentence is not announced twice
    EXPECT_EQ(log.of(SpeechEventLog::Word).last().character, text.indexOf(QLatin1String("ten")));
}
