#include "platform/espeakengine.h"
#include "platform/pulsesoundsystem.h"
#include "speech/speechvoice.h"
#include "support/speecheventlog.h"

#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using namespace korvo;
using test::SpeechEventLog;

namespace {

// Seconds of speech up to a sound-card position (16-bit mono at 22050 Hz).
double secondsAt(qint64 position)
{
    return double(position) / 2 / 22050;
}

QString sentences(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QStringLiteral("This is sentence number %1 of the text. ").arg(i + 1);
    return text;
}

// Speech played on the private test sound server.
class Playback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    }

    SpeechVoice voice;
    SpeechEventLog log{voice};
};

QStringList order(const SpeechEventLog& log)
{
    QStringList result;
    for (const SpeechEventLog::Event& event : log.events) {
        if (event.kind != SpeechEventLog::Word)
            result.append(QStringLiteral("%1%2@%3")
                              .arg(event.kind == SpeechEventLog::Sentence ? "S" : "E")
                              .arg(event.stream)
                              .arg(event.character));
    }
    return result;
}

} // namespace

TEST_F(Playback, EventsComeAsTheSpeechIsHeard)
{
    const long stream =
        voice.Speak(QStringLiteral("First sentence here. Second one follows. Third and last."), 1);
    ASSERT_TRUE(log.waitForEnd(stream));
    EXPECT_EQ(order(log), (QStringList{"S1@0", "S1@21", "S1@41", "E1@0"}));
    EXPECT_GE(log.of(SpeechEventLog::Word).size(), 9);
    EXPECT_EQ(log.events.last().kind, SpeechEventLog::EndStream);

    // Each event arrives when its audio plays, not when it was made.
    const QVector<SpeechEventLog::Event> heard = log.of(SpeechEventLog::Sentence);
    const SpeechEventLog::Event end = log.events.last();
    for (const SpeechEventLog::Event& event : heard + QVector<SpeechEventLog::Event>{end}) {
        const double expectedMs = 1000 * secondsAt(event.position - heard[0].position);
        EXPECT_NEAR(double(event.atMs - heard[0].atMs), expectedMs, 120) << event.character;
    }
    EXPECT_GT(secondsAt(end.position), 2.0);
    EXPECT_FALSE(voice.isSpeaking());
}

TEST_F(Playback, PauseHoldsTheSpeechUntilResume)
{
    qint64 pausedAt = -1;
    qint64 resumedAt = -1;
    QObject::connect(&voice, &SpeechVoice::Sentence, &log, [&] {
        if (pausedAt >= 0)
            return;
        voice.Pause();
        pausedAt = log.elapsedMs();
        QTimer::singleShot(700, &log, [&] {
            resumedAt = log.elapsedMs();
            voice.Resume();
        });
    });
    const long stream = voice.Speak(QStringLiteral("Wait for it. Here it comes."), 1);
    ASSERT_TRUE(log.waitForEnd(stream));
    ASSERT_GE(resumedAt, 0);
    for (const SpeechEventLog::Event& event : log.events)
        EXPECT_FALSE(event.atMs > pausedAt + 20 && event.atMs < resumedAt) << event.character;
    EXPECT_EQ(order(log), (QStringList{"S1@0", "S1@13", "E1@0"}));
    const SpeechEventLog::Event end = log.events.last();
    EXPECT_GE(end.atMs - log.events.first().atMs, 1000 * secondsAt(end.position) + 600);
}

TEST_F(Playback, PurgeStopsEverythingAtOnce)
{
    long purging = 0;
    qint64 purgedAt = -1;
    QObject::connect(&voice, &SpeechVoice::Sentence, &log, [&] {
        if (log.of(SpeechEventLog::Sentence).size() == 2 && purgedAt < 0) {
            purgedAt = log.elapsedMs();
            purging = voice.Speak(QString(),
                                  SpeechVoice::SVSFlagsAsync | SpeechVoice::SVSFPurgeBeforeSpeak);
        }
    });
    const long first = voice.Speak(sentences(10), 1);
    const long queued = voice.Speak(sentences(2), 1);
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 2));
    ASSERT_TRUE(log.waitForEnd(purging, 2000));
    EXPECT_LT(log.of(SpeechEventLog::EndStream, purging)[0].atMs - purgedAt, 300);
    for (const SpeechEventLog::Event& event : log.events)
        EXPECT_FALSE(event.atMs > purgedAt && event.stream != purging) << event.stream;
    EXPECT_TRUE(log.of(SpeechEventLog::EndStream, first).isEmpty());
    EXPECT_TRUE(log.of(SpeechEventLog::Sentence, queued).isEmpty());
    EXPECT_FALSE(voice.isSpeaking());
}

TEST_F(Playback, QueuedTextsFollowEachOtherWithTheirOwnStreams)
{
    const long first = voice.Speak(QStringLiteral("Alpha one. Alpha two."), 1);
    const long second = voice.Speak(QStringLiteral("Beta."), 9);
    ASSERT_TRUE(log.waitForEnd(second));
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(order(log), (QStringList{"S1@0", "S1@11", "E1@0", "S2@0", "E2@0"}));
    // The second text starts right after the first ends.
    const qint64 gap = log.of(SpeechEventLog::Sentence, second)[0].atMs -
                       log.of(SpeechEventLog::EndStream, first)[0].atMs;
    EXPECT_LT(gap, 200);
    EXPECT_EQ(log.of(SpeechEventLog::Sentence, second)[0].position, 0);
}

TEST_F(Playback, TwoVoicesSpeakAtTheSameTime)
{
    SpeechVoice other;
    SpeechEventLog otherLog(other);
    for (const SpeechVoiceToken& token : other.GetVoices(QStringLiteral("Name=GB_English")))
        other.setVoice(token);
    const long mine = voice.Speak(sentences(2), 1);
    const long theirs = other.Speak(sentences(2), 1);
    ASSERT_TRUE(log.waitForEnd(mine));
    ASSERT_TRUE(otherLog.waitForEnd(theirs));

    const SpeechEventLog::Event myEnd = log.of(SpeechEventLog::EndStream)[0];
    const SpeechEventLog::Event theirEnd = otherLog.of(SpeechEventLog::EndStream)[0];
    EXPECT_LT(otherLog.of(SpeechEventLog::Sentence)[1].atMs + otherLog.elapsedMs() -
                  log.elapsedMs(),
              myEnd.atMs);
    // Together they take about as long as the longer one, not as both in a row.
    const double both = 1000 * (secondsAt(myEnd.position) + secondsAt(theirEnd.position));
    const qint64 last =
        std::max(myEnd.atMs, theirEnd.atMs + otherLog.elapsedMs() - log.elapsedMs());
    EXPECT_LT(double(last), both * 0.75);
}

TEST_F(Playback, SkippingBeyondTheEndEndsTheText)
{
    int skipped = -1;
    QObject::connect(&voice, &SpeechVoice::Sentence, &log, [&] {
        if (skipped < 0)
            skipped = voice.Skip(QStringLiteral("Sentence"), 1000);
    });
    const long stream = voice.Speak(sentences(10), 1);
    ASSERT_TRUE(log.waitForEnd(stream, 5000));
    EXPECT_EQ(skipped, 10);
    EXPECT_EQ(order(log), (QStringList{"S1@0", "E1@0"}));
    EXPECT_LT(log.events.last().atMs - log.events.first().atMs, 500);
}

TEST(PlaybackWithoutServer, SpeechStillEndsInRealTime)
{
    QTemporaryDir nowhere;
    PulseSoundSystem deadServer(QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("x")));
    SpeechVoice voice(EspeakEngine::instance(), deadServer);
    SpeechEventLog log(voice);
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    voice.Speak(QStringLiteral("Nobody hears this. Still it goes on."), 0);
    qInstallMessageHandler(previous);

    // Without the async flag Speak returns once the text has ended.
    EXPECT_EQ(order(log), (QStringList{"S1@0", "S1@19", "E1@0"}));
    const SpeechEventLog::Event end = log.events.last();
    EXPECT_NEAR(double(end.atMs - log.events.first().atMs), 1000 * secondsAt(end.position), 150);
}

TEST_F(Playback, PausesAndRateChangesNeverLoseTheEndOfTheText)
{
    // As when the speed thumb is dragged across the end of a reading: pause, rate, resume on
    // every mouse move.
    const long stream = voice.Speak(QStringLiteral("Short. Text."), SpeechVoice::SVSFlagsAsync);
    QTimer drag;
    int rate = 0;
    QObject::connect(&drag, &QTimer::timeout, &voice, [&] {
        voice.Pause();
        rate = rate == 3 ? -3 : 3;
        voice.setRate(rate);
        voice.Resume();
    });
    drag.start(15);
    QTimer::singleShot(3000, &drag, &QTimer::stop);
    EXPECT_TRUE(log.waitForEnd(stream, 30000));
    EXPECT_FALSE(voice.isSpeaking());
}
