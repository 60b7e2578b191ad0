/*
 * Runs SpeechVoice end to end over espeak-ng and checks the events, audio and failures it
 * produces. FileSpeech speaks into WAV files and reads their headers back. PacedSpeech uses a fake
 * sound card whose played position each test moves by hand, which puts the timing of sentence
 * production and events under the test's control. Playback and PlaybackAcrossARestart play on real
 * sound servers and are skipped when none is available. DeclaredVoiceSpeech adds voices run as
 * shell programs through a combined engine. Events are gathered by SpeechEventLog, and most tests
 * run the event loop until a given event arrives or a timeout passes.
 */
#include "core/failure.h"
#include "platform/combinedengine.h"
#include "platform/declaredengine.h"
#include "platform/espeakengine.h"
#include "platform/pulsesoundsystem.h"
#include "speech/speechfilestream.h"
#include "speech/speechmarkup.h"
#include "speech/speechvoice.h"
#include "support/fakesoundsystem.h"
#include "support/privatesoundserver.h"
#include "support/qtprinters.h"
#include "support/speecheventlog.h"

#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace korvo;
using test::SpeechEventLog;

namespace {

// Returns the first installed voice whose tail matches, or a default-constructed token when none
// does.
SpeechVoiceToken tokenNamed(SpeechVoice& voice, const char* tail)
{
    for (const SpeechVoiceToken& token : voice.GetVoices()) {
        if (token.tail() == QLatin1String(tail))
            return token;
    }
    return {};
}

// Fields read from a canonical 44-byte WAV header; fileSize is the byte count of the whole file.
struct WaveFile
{
    quint32 riffSize = 0;
    quint16 channels = 0;
    quint32 sampleRate = 0;
    quint32 byteRate = 0;
    quint16 bitsPerSample = 0;
    quint32 dataSize = 0;
    qint64 fileSize = 0;
    QByteArray data;
};

WaveFile readWave(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    WaveFile wave;
    wave.fileSize = bytes.size();
    // A file too short for a header comes back with only fileSize set, so the header checks fail
    // instead of reading past the end.
    if (bytes.size() < 44)
        return wave;
    const auto u32 = [&bytes](int at) {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    };
    const auto u16 = [&bytes](int at) {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    };
    // The offsets follow the canonical RIFF/WAVE layout, all little-endian: RIFF size at 4,
    // channels at 22, sample rate at 24, byte rate at 28, bits per sample at 34 and the data chunk
    // size at 40.
    wave.riffSize = u32(4);
    wave.channels = u16(22);
    wave.sampleRate = u32(24);
    wave.byteRate = u32(28);
    wave.bitsPerSample = u16(34);
    wave.dataSize = u32(40);
    // Everything after the header, including the pad byte that follows an odd-sized chunk.
    wave.data = bytes.mid(44);
    return wave;
}

// Largest absolute value among the 16-bit samples. An odd final byte is left out by the division,
// and an empty array gives 0.
int peak(const QByteArray& data16)
{
    int result = 0;
    const auto* samples = reinterpret_cast<const qint16*>(data16.constData());
    for (qsizetype i = 0; i < data16.size() / 2; ++i)
        result = std::max(result, std::abs(int(samples[i])));
    return result;
}

// A voice speaking into a WAV file in a temporary folder.
class FileSpeech : public ::testing::Test
{
protected:
    QString pathOf(const char* name) const
    {
        return folder.filePath(QLatin1String(name));
    }

    // Speaks text into a new file of the given format and returns the file.
    WaveFile speakToFile(const QString& text, int format = 22, int rate = 0, int volume = 100)
    {
        SpeechFileStream stream;
        stream.Format().setType(format);
        const QString path = pathOf("speech.wav");
        stream.Open(path, 3);
        voice.setRate(rate);
        voice.setVolume(volume);
        voice.setAudioOutputStream(&stream);
        // The asynchronous Speak returns at once; WaitUntilDone(-1) is then expected to return
        // true after the text has ended, so the file is complete before it is closed.
        voice.Speak(text, SpeechVoice::SVSFlagsAsync | SpeechVoice::SVSFIsXML);
        EXPECT_TRUE(voice.WaitUntilDone(-1));
        // The voice lets go of the stream before the stream is closed and the file read back.
        voice.setAudioOutputStream(nullptr);
        stream.Close();
        return readWave(path);
    }

    QTemporaryDir folder;
    test::FakeSoundSystem sound;
    // Each test gets a fresh voice over espeak-ng. Texts spoken without a file stream go to the
    // fake card, which never plays on its own.
    SpeechVoice voice{EspeakEngine::instance(), sound};
};

// The tag is 19 characters long, so the visible text starts at 19; the three sentences are
// English, Chinese and English.
const QString kBilingual = QStringLiteral(
    "<pitch middle='5'/>Hello world. \u4F60\u597D\uFF0C\u4E16\u754C\u3002Good night!");

} // namespace

TEST_F(FileSpeech, BilingualSentencesAndWordsCarryTheirPlaceInTheGivenText)
{
    voice.setVoice(tokenNamed(voice, "EN_US_English"));
    SpeechEventLog log(voice);
    const WaveFile wave = speakToFile(kBilingual);

    const QVector<SpeechEventLog::Event> sentences = log.of(SpeechEventLog::Sentence);
    ASSERT_EQ(sentences.size(), 3);
    // "Good night!" is 11 characters from 38. Sentence events carry ranges in the given text, and
    // the tag counts toward the offsets.
    const std::pair<int, int> expected[] = {{19, 12}, {32, 6}, {38, 11}};
    for (int i = 0; i < 3; ++i) {
        // The first Speak of a voice gets stream number 1.
        EXPECT_EQ(sentences[i].stream, 1);
        EXPECT_EQ(sentences[i].character, expected[i].first) << i;
        EXPECT_EQ(sentences[i].length, expected[i].second) << i;
    }
    QVector<std::pair<int, int>> words;
    for (const SpeechEventLog::Event& word : log.of(SpeechEventLog::Word))
        words.append({word.character, word.length});
    // "world", the Han characters read in Mandarin one by one, and "night".
    for (const std::pair<int, int>& word : {std::pair{25, 5}, {32, 1}, {36, 1}, {43, 5}})
        EXPECT_TRUE(words.contains(word)) << word.first << "," << word.second;

    // Positions are the file's, rising; the end is all of it.
    const QVector<SpeechEventLog::Event> ends = log.of(SpeechEventLog::EndStream);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(log.events.last().kind, SpeechEventLog::EndStream);
    EXPECT_EQ(sentences[0].position, 0);
    EXPECT_LT(sentences[0].position, sentences[1].position);
    EXPECT_LT(sentences[1].position, sentences[2].position);
    EXPECT_LT(sentences[2].position, ends[0].position);
    // The end position equals the data chunk size, so positions count bytes of the file's audio.
    EXPECT_EQ(ends[0].position, wave.dataSize);
}

TEST_F(FileSpeech, LatinWordsInChineseAreReadInEnglish)
{
    voice.setVoice(tokenNamed(voice, "CN_Mandarin"));
    SpeechEventLog log(voice);
    // Two Han characters and a space put "New" at 3; "York" follows the next space at 7.
    speakToFile(QStringLiteral("\u6211\u7231 New York\u3002"));
    QVector<std::pair<int, int>> words;
    for (const SpeechEventLog::Event& word : log.of(SpeechEventLog::Word))
        words.append({word.character, word.length});
    EXPECT_TRUE(words.contains(std::pair{3, 3})) << "New";
    EXPECT_TRUE(words.contains(std::pair{7, 4})) << "York";
    // Mixing scripts does not split the sentence.
    EXPECT_EQ(log.of(SpeechEventLog::Sentence).size(), 1);
}

TEST_F(FileSpeech, EveryFormatHoldsTheSameDurationInACompleteHeader)
{
    const QString text = QStringLiteral("One format after the other.");
    double reference = 0;
    // Each format number is checked against what SpeechAudioFormat reports for it, so the test
    // needs no table of what the numbers mean.
    for (int format : {22, 4, 39, 14}) {
        const WaveFile wave = speakToFile(text, format);
        const SpeechAudioFormat expected(format);
        EXPECT_EQ(wave.sampleRate, quint32(expected.sampleRate())) << format;
        EXPECT_EQ(wave.channels, expected.channels()) << format;
        EXPECT_EQ(wave.bitsPerSample, expected.bitsPerSample()) << format;
        EXPECT_EQ(wave.byteRate, quint32(expected.AvgBytesPerSec())) << format;
        // An odd-sized data chunk is followed by a pad byte.
        EXPECT_EQ(wave.dataSize + (wave.dataSize % 2), quint32(wave.fileSize - 44)) << format;
        // The RIFF size counts everything after its own eight bytes.
        EXPECT_EQ(wave.riffSize, quint32(wave.fileSize - 8)) << format;
        // Duration is data bytes divided by bytes per second, and it must agree across all four
        // formats within 20 ms.
        const double seconds = double(wave.dataSize) / wave.byteRate;
        if (reference == 0)
            reference = seconds;
        // espeak-ng's output varies by a few samples from run to run.
        EXPECT_NEAR(seconds, reference, 0.02) << format;
    }
    EXPECT_GT(reference, 1.0);
}

TEST_F(FileSpeech, RateAndVolumeShapeTheAudio)
{
    const QString text = QStringLiteral("Speed and loudness are set by the sliders.");
    const double slow = speakToFile(text, 22, -10).dataSize;
    const double normal = speakToFile(text, 22, 0).dataSize;
    const double fast = speakToFile(text, 22, 10).dataSize;
    // 175 words a minute times 3 to the power rate / 10; espeak-ng goes no slower than 80.
    EXPECT_NEAR(slow / normal, 175.0 / 80.0, 0.5);
    EXPECT_NEAR(normal / fast, 3.0, 0.7);

    const int loud = peak(speakToFile(text, 22, 0, 100).data);
    const int half = peak(speakToFile(text, 22, 0, 50).data);
    EXPECT_GT(loud, 8000);
    // Half volume about halves the peak and volume 0 gives silence. A file therefore receives
    // samples already scaled, unlike the sound card in VolumeIsTheStreamsSoThatItIsHeardAtOnce.
    EXPECT_NEAR(double(half) / loud, 0.5, 0.1);
    EXPECT_EQ(peak(speakToFile(text, 22, 0, 0).data), 0);
}

TEST_F(FileSpeech, QueuedTextsEndOneAfterTheOtherAndSpeakWaitsWithoutTheAsyncFlag)
{
    SpeechFileStream stream;
    stream.Open(pathOf("queued.wav"), 3);
    voice.setAudioOutputStream(&stream);
    SpeechEventLog log(voice);
    const long first = voice.Speak(QStringLiteral("First text. Two sentences."), 1);
    const long empty = voice.Speak(QStringLiteral("<pitch middle='2'/>"), 9);
    const long last = voice.Speak(QStringLiteral("Last text."), 0);
    // Stream numbers follow the order of the Speak calls, and the mark-up-only text takes a number
    // too.
    EXPECT_EQ(empty, first + 1);
    EXPECT_EQ(last, first + 2);
    // Speak with flags 0 returned only after the last text ended, so nothing is speaking any more.
    EXPECT_FALSE(voice.isSpeaking());

    QStringList order;
    for (const SpeechEventLog::Event& event : log.events) {
        if (event.kind != SpeechEventLog::Word)
            order.append(QStringLiteral("%1%2@%3")
                             .arg(event.kind == SpeechEventLog::Sentence ? "S" : "E")
                             .arg(event.stream)
                             .arg(event.character));
    }
    // "First text. " is 12 characters, so the second sentence starts at 12. End events carry
    // character 0, and the mark-up-only text gives an end with no sentence.
    EXPECT_EQ(order, (QStringList{"S1@0", "S1@12", "E1@0", "E2@0", "S3@0", "E3@0"}));
    // The file's position goes on from text to text.
    EXPECT_EQ(log.of(SpeechEventLog::EndStream, empty)[0].position,
              log.of(SpeechEventLog::EndStream, first)[0].position);
    // The last text's first sentence starts at the byte where the first text ended, because the
    // file's position runs on across texts.
    EXPECT_EQ(log.of(SpeechEventLog::Sentence, last)[0].position,
              log.of(SpeechEventLog::EndStream, first)[0].position);
    EXPECT_GT(log.of(SpeechEventLog::EndStream, last)[0].position,
              log.of(SpeechEventLog::Sentence, last)[0].position);
}

TEST_F(FileSpeech, EmptyTextEndsAtOnceAlsoOnTheSoundCard)
{
    SpeechEventLog log(voice);
    // An empty plain text and a text of only a tag and spaces: both must end without any audio.
    const long plain = voice.Speak(QString(), SpeechVoice::SVSFlagsAsync);
    const long markup = voice.Speak(QStringLiteral("<pitch middle='-4'/>  "), 9);
    EXPECT_TRUE(log.events.isEmpty()); // events come from the event loop, not from Speak
    ASSERT_TRUE(log.waitForEnd(markup, 5000));
    // Exactly two events, one end per stream, and no sentences.
    ASSERT_EQ(log.events.size(), 2);
    EXPECT_EQ(log.events[0].stream, plain);
    EXPECT_EQ(log.events[0].kind, SpeechEventLog::EndStream);
    EXPECT_EQ(log.events[1].stream, markup);
    // No sound-card output was ever opened for these texts.
    EXPECT_EQ(sound.outputsCreated, 0);
    // WaitUntilDone(0) succeeds because nothing is left to speak.
    EXPECT_TRUE(voice.WaitUntilDone(0));
}

TEST_F(FileSpeech, BrokenMarkUpIsRefusedAndChangesNothing)
{
    SpeechEventLog log(voice);
    // A running text shows that refused calls do not stop what is being spoken.
    const long speaking = voice.Speak(QStringLiteral("Still speaking. And on."), 1);
    for (const char* broken : {"a < b", "<pitch middle='3'", "x<>y"}) {
        try {
            voice.Speak(QString::fromLatin1(broken), 11); // purge too: it must not happen
            ADD_FAILURE() << broken;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), FailureNumber::kMarkupFailure) << broken;
            // The Failure carries a description besides its number.
            EXPECT_FALSE(failure.description().isEmpty());
        }
    }
    EXPECT_TRUE(voice.isSpeaking());
    // Angle brackets without the mark-up flag are just text.
    const long plain = voice.Speak(QStringLiteral("a < b"), 1);
    // The refused calls took no stream number: the next accepted text gets the number right after
    // the running one.
    EXPECT_EQ(plain, speaking + 1);
}

TEST_F(FileSpeech, OutOfRangeSettingsFailWithNumberFive)
{
    // Each entry names a call whose argument is out of range, so a failure message can tell which
    // call did not throw.
    const std::pair<const char*, std::function<void()>> misuse[] = {
        {"rate -11",
         [this] {
             voice.setRate(-11);
         }},
        {"rate 11",
         [this] {
             voice.setRate(11);
         }},
        {"volume -1",
         [this] {
             voice.setVolume(-1);
         }},
        {"volume 101",
         [this] {
             voice.setVolume(101);
         }},
        {"priority 3",
         [this] {
             voice.setPriority(3);
         }},
        {"skip words",
         [this] {
             // Skip accepts sentences only; a "Word" unit is refused as an argument error.
             voice.Skip(QStringLiteral("Word"), 1);
         }},
    };
    for (const auto& [what, call] : misuse) {
        try {
            call();
            ADD_FAILURE() << what;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), 5) << what;
            EXPECT_TRUE(
                failure.description().contains(QLatin1String("Invalid procedure call or argument")))
                << what;
        }
    }
    // The refused calls leave rate and volume at their defaults of 0 and 100.
    EXPECT_EQ(voice.Rate(), 0);
    EXPECT_EQ(voice.Volume(), 100);
    // The limits themselves are accepted: rate -10 and 10, volume 0, priority 2.
    voice.setRate(-10);
    voice.setRate(10);
    voice.setVolume(0);
    voice.setPriority(2);
    EXPECT_EQ(voice.Rate(), 10);
    EXPECT_EQ(voice.Volume(), 0);
    EXPECT_EQ(voice.Priority(), 2);
}

TEST_F(FileSpeech, VoicesAreChosenFromTheInstalledTokens)
{
    // The default voice is the US English one.
    EXPECT_EQ(voice.Voice().tail(), QStringLiteral("EN_US_English"));
    const SpeechVoiceToken mandarin = tokenNamed(voice, "CN_Mandarin");
    voice.setVoice(mandarin);
    EXPECT_EQ(voice.Voice(), mandarin);

    SpeechVoiceToken unknown = mandarin;
    // A copy of an installed token whose Id names a voice that is not installed.
    unknown.Id = QStringLiteral("korvo\\espeak-ng\\XX_Nobody");
    try {
        voice.setVoice(unknown);
        ADD_FAILURE();
    } catch (const Failure& failure) {
        // Setting it fails with the voice-not-installed number and names the voice; the current
        // voice stays Mandarin.
        EXPECT_EQ(failure.number(), FailureNumber::kVoiceNotInstalled);
        EXPECT_TRUE(failure.description().contains(QLatin1String("XX_Nobody")));
    }
    EXPECT_EQ(voice.Voice(), mandarin);

    // A first argument filters by attribute: exactly one token is named GB_English, and its engine
    // voice is gmw/en.
    const QList<SpeechVoiceToken> british = voice.GetVoices(QStringLiteral("Name=GB_English"));
    ASSERT_EQ(british.size(), 1);
    EXPECT_EQ(british[0].engineVoice, QStringLiteral("gmw/en"));
    const QList<SpeechVoiceToken> all = voice.GetVoices();
    // The second argument only reorders: every voice is returned, with a French one first.
    const QList<SpeechVoiceToken> frenchFirst =
        voice.GetVoices(QString(), QStringLiteral("Language=fr"));
    ASSERT_EQ(frenchFirst.size(), all.size());
    EXPECT_TRUE(frenchFirst[0].language.startsWith(QLatin1String("fr")));
    // Language=en keeps only voices whose language begins with "en".
    for (const SpeechVoiceToken& token : voice.GetVoices(QStringLiteral("Language=en")))
        EXPECT_TRUE(token.language.startsWith(QLatin1String("en"))) << token.Id.toStdString();
}

TEST_F(FileSpeech, WaitUntilDoneGivesUpAfterItsTime)
{
    // The fake sound card never plays, so the speech cannot end on its own.
    voice.Speak(QStringLiteral("This is never heard."), 1);
    // The card never plays, so a 50 ms wait times out and returns false.
    EXPECT_FALSE(voice.WaitUntilDone(50));
    voice.Speak(QString(), 2);
    EXPECT_TRUE(voice.WaitUntilDone(5000));
}

namespace {

// A voice on a sound card whose played position the test moves by hand.
class PacedSpeech : public ::testing::Test
{
protected:
    // Two recorders: at each trigger, the number of samples written so far; at each write, how far
    // the card had played. Together they show whether audio was made before it was due.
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
        // Returns at once if the count is already reached, because that trigger would not be
        // signalled again.
        if (sound.output && sound.output->triggers >= count)
            return true;
        QEventLoop loop;
        QObject::connect(&sound, &test::FakeSoundSystem::triggered, &loop, [&](int total) {
            if (total >= count)
                loop.quit();
        });
        // A 30-second timer ends the loop if the triggers never come; the return value then
        // reports false.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
        return sound.output && sound.output->triggers >= count;
    }

    // Members are built in this order because the voice needs the sound card and the log needs the
    // voice.
    test::FakeSoundSystem sound;
    SpeechVoice voice{EspeakEngine::instance(), sound};
    SpeechEventLog log{voice};
    QVector<qint64> writtenAtTrigger;
    QVector<qint64> playedAtWrite;
};

} // namespace

TEST_F(PacedSpeech, TheNextSentenceIsMadeShortlyBeforeItIsHeardSoRateChangesApplyToIt)
{
    // Three identical seven-word sentences, so the lengths of the second and third can be
    // compared.
    const QString sentence = QStringLiteral("One two three four five six seven. ");
    const long stream = voice.Speak(sentence + sentence + sentence, SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    const qint64 first = writtenAtTrigger[0];
    // The card counts 22050 samples a second, so half a second is 11025 samples. The first
    // sentence must be longer than 1.5 s for the steps below to mean anything.
    const qint64 halfSecond = 22050 / 2;
    ASSERT_GT(first, 3 * halfSecond);

    // The first sentence is heard; while more than half a second of it is left, nothing
    // more is made, so a rate change now still reaches the second sentence.
    sound.output->played = 1;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 1));
    voice.setRate(10);
    const int writesBefore = int(playedAtWrite.size());
    // For example, with first = 40000, played becomes 29075 and 10925 samples are left, just under
    // half a second, so the second sentence is now due.
    sound.output->played = first - halfSecond + 100;
    ASSERT_TRUE(waitForTriggers(2));
    const qint64 second = writtenAtTrigger[1] - first;
    // At rate 10 the second sentence takes fewer than half the samples of the first.
    EXPECT_LT(second, first / 2);
    // Every write since the rate change found played already at the threshold, so nothing was made
    // more than half a second before it was needed.
    for (int i = writesBefore; i < playedAtWrite.size(); ++i)
        EXPECT_EQ(playedAtWrite[i], first - halfSecond + 100) << "made too early";

    sound.output->played = first + second; // the third is due at once
    ASSERT_TRUE(waitForTriggers(3));
    const qint64 third = writtenAtTrigger[2] - writtenAtTrigger[1];
    // The third sentence, made at the same rate as the second, is within 5% of its length.
    EXPECT_NEAR(double(third), double(second), second * 0.05);

    // Playing up to the last written sample lets the text end.
    sound.output->played = writtenAtTrigger[2];
    ASSERT_TRUE(log.waitForEnd(stream, 10000));
    const QVector<SpeechEventLog::Event> sentences = log.of(SpeechEventLog::Sentence);
    ASSERT_EQ(sentences.size(), 3);
    // Positions count bytes of 16-bit samples from the start of the text's audio.
    EXPECT_EQ(sentences[0].position, 0);
    // Each position is twice the sentence's first sample; the second sentence starts at sample
    // "first", so at byte 2 * first.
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
    // 1000 samples of "Zero." were heard, which is 2000 bytes.
    sound.output->played = 1000; // part of "Zero." was heard
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 1));

    // Skipping two from the heard sentence goes to "Two." and returns the number skipped. The
    // audio queued for the old place is dropped and a new output is opened.
    EXPECT_EQ(voice.Skip(QStringLiteral("Sentence"), 2), 2);
    ASSERT_TRUE(waitForTriggers(1));
    sound.output->played = 1;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Sentence, 2));
    EXPECT_EQ(sound.outputsCreated, 2); // what was queued for the old position is dropped
    SpeechEventLog::Event heard = log.of(SpeechEventLog::Sentence).last();
    // "Zero. " and "One. " take 6 and 5 characters, so "Two." starts at 11. Its position of 2000
    // goes on from the 1000 samples heard, not from the samples written.
    EXPECT_EQ(heard.character, 11); // "Two."
    EXPECT_EQ(heard.position, 2000);

    // The unit name is matched regardless of case; -1 steps back from "Two." to "One." at
    // character 6.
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
    // Skipping past the end produces no sentence event.
    EXPECT_EQ(log.of(SpeechEventLog::Sentence).size(), 3);
    EXPECT_FALSE(voice.isSpeaking());
}

TEST_F(PacedSpeech, VolumeIsTheStreamsSoThatItIsHeardAtOnce)
{
    // The volume is set before speaking and is handed to the output stream.
    voice.setVolume(20);
    voice.Speak(QStringLiteral("Loud and clear."), SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    EXPECT_EQ(sound.output->volume, 20);
    // The samples stay at full level; the stream scales them.
    const auto [low, high] =
        std::minmax_element(sound.output->samples.begin(), sound.output->samples.end());
    EXPECT_GT(std::max(-int(*low), int(*high)), 8000);
    voice.setVolume(75);
    // A later volume change reaches the open output at once.
    EXPECT_EQ(sound.output->volume, 75);
}

TEST_F(PacedSpeech, ARateChangeWhilePausedIsHeardFromTheWordBeingHeard)
{
    const QString text = QStringLiteral("One two three four five six seven eight nine ten.");
    const long stream = voice.Speak(text, SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    // Samples of the whole sentence at the first rate, all written before anything is heard.
    const qint64 whole = sound.output->writtenSamples();

    // Half of the sentence is heard, then the listener speeds it up.
    sound.output->played = whole / 2;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Word, 4));
    const SpeechEventLog::Event heardWord = log.of(SpeechEventLog::Word).last();
    const int wordsBefore = int(log.of(SpeechEventLog::Word).size());
    // The rate changes between Pause and Resume, as a slider does.
    voice.Pause();
    voice.setRate(10);
    voice.Resume();

    ASSERT_TRUE(waitForTriggers(1));
    // Resuming after the rate change opens a new output for the rest of the sentence.
    EXPECT_EQ(sound.outputsCreated, 2);
    // Only the rest of the sentence, from the heard word on, at the new rate.
    EXPECT_LT(sound.output->writtenSamples(), whole / 3);
    sound.output->played = 1;
    ASSERT_TRUE(log.waitFor(SpeechEventLog::Word, wordsBefore + 1));
    const SpeechEventLog::Event again = log.of(SpeechEventLog::Word)[wordsBefore];
    EXPECT_EQ(again.character, heardWord.character); // the word is said again, faster
    // For example, with whole = 60000 samples, 30000 were heard, so the repeated word sits at byte
    // 60000.
    EXPECT_EQ(again.position, 2 * (whole / 2));      // positions go on from what was heard
    sound.output->played = sound.output->writtenSamples();
    ASSERT_TRUE(log.waitForEnd(stream, 10000));
    EXPECT_EQ(log.of(SpeechEventLog::Sentence).size(), 1); // the sentence is not announced twice
    EXPECT_EQ(log.of(SpeechEventLog::Word).last().character, text.indexOf(QLatin1String("ten")));
}

namespace {

// Seconds of speech up to a sound-card position (16-bit mono at 22050 Hz).
double secondsAt(qint64 position)
{
    // Converts bytes to seconds at two bytes a sample and 22050 samples a second; e.g. 88200 bytes
    // are 2 s.
    return double(position) / 2 / 22050;
}

// Builds count numbered sentences, each ending in a space, so a text can be made as long as a test
// needs.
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
        // These tests need the test server named by PULSE_SERVER and are skipped without it.
        if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
            GTEST_SKIP() << "needs the private test sound server (PULSE_SERVER)";
    }

    SpeechVoice voice;
    SpeechEventLog log{voice};
};

// Reduces the log to sentence and end events, written as "S<stream>@<character>" or
// "E<stream>@<character>"; words are left out.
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
    // "First sentence here. " is 21 characters and "Second one follows. " is 20, so the sentences
    // start at 0, 21 and 41.
    EXPECT_EQ(order(log), (QStringList{"S1@0", "S1@21", "S1@41", "E1@0"}));
    EXPECT_GE(log.of(SpeechEventLog::Word).size(), 9);
    EXPECT_EQ(log.events.last().kind, SpeechEventLog::EndStream);

    // Each event arrives when its audio plays, not when it was made.
    const QVector<SpeechEventLog::Event> heard = log.of(SpeechEventLog::Sentence);
    const SpeechEventLog::Event end = log.events.last();
    for (const SpeechEventLog::Event& event : heard + QVector<SpeechEventLog::Event>{end}) {
        // Each event's delay after the first sentence must match the audio between their positions
        // within 120 ms; e.g. 88200 bytes later means about 2000 ms later.
        const double expectedMs = 1000 * secondsAt(event.position - heard[0].position);
        EXPECT_NEAR(double(event.atMs - heard[0].atMs), expectedMs, 120) << event.character;
    }
    // The text lasts over 2 s, so the timing check spans real playback.
    EXPECT_GT(secondsAt(end.position), 2.0);
    EXPECT_FALSE(voice.isSpeaking());
}

TEST_F(Playback, PauseHoldsTheSpeechUntilResume)
{
    qint64 pausedAt = -1;
    qint64 resumedAt = -1;
    // On the first sentence event the voice is paused and a timer resumes it 700 ms later. Once
    // pausedAt is set, later sentence events do nothing.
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
    // The whole text must take at least 600 ms more than its audio, which shows the pause held
    // playback back.
    EXPECT_GE(end.atMs - log.events.first().atMs, 1000 * secondsAt(end.position) + 600);
}

TEST_F(Playback, PurgeStopsEverythingAtOnce)
{
    long purging = 0;
    qint64 purgedAt = -1;
    // When the second sentence event arrives, the handler speaks an empty text with purge, once
    // only.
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
    // The purging text must end within 300 ms of the purge.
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
    // "Alpha one. " is 11 characters, so the second sentence starts at 11.
    EXPECT_EQ(order(log), (QStringList{"S1@0", "S1@11", "E1@0", "S2@0", "E2@0"}));
    // The second text starts right after the first ends.
    const qint64 gap = log.of(SpeechEventLog::Sentence, second)[0].atMs -
                       log.of(SpeechEventLog::EndStream, first)[0].atMs;
    // The second text follows within 200 ms. On the sound card its positions start again from 0,
    // whereas a file's position runs on from text to text.
    EXPECT_LT(gap, 200);
    EXPECT_EQ(log.of(SpeechEventLog::Sentence, second)[0].position, 0);
}

TEST_F(Playback, TwoVoicesSpeakAtTheSameTime)
{
    SpeechVoice other;
    SpeechEventLog otherLog(other);
    // The loop leaves the other voice on the last British English token it finds.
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
    // Less than three quarters of the two audio lengths added together shows that the voices
    // overlapped.
    EXPECT_LT(double(last), both * 0.75);
}

TEST_F(Playback, SkippingBeyondTheEndEndsTheText)
{
    int skipped = -1;
    QObject::connect(&voice, &SpeechVoice::Sentence, &log, [&] {
        // Asking to skip 1000 sentences on the first sentence event goes past the end. Skip
        // returns the 10 sentences it could move over, and the text ends within 500 ms.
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
    // An address on a socket path inside an empty temporary folder, so no server can answer.
    PulseSoundSystem deadServer(QStringLiteral("unix:") + nowhere.filePath(QStringLiteral("x")));
    SpeechVoice voice(EspeakEngine::instance(), deadServer);
    SpeechEventLog log(voice);
    // Messages are silenced while the failing sound system is used, and the previous handler is
    // put back afterwards.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    // Flags 0 make Speak wait, so all events are logged when it returns.
    voice.Speak(QStringLiteral("Nobody hears this. Still it goes on."), 0);
    qInstallMessageHandler(previous);

    // Without the async flag Speak returns once the text has ended.
    EXPECT_EQ(order(log), (QStringList{"S1@0", "S1@19", "E1@0"}));
    const SpeechEventLog::Event end = log.events.last();
    // Without a sound card the end still comes after about the audio's duration, within 150 ms.
    EXPECT_NEAR(double(end.atMs - log.events.first().atMs), 1000 * secondsAt(end.position), 150);
}

TEST_F(Playback, PausesAndRateChangesNeverLoseTheEndOfTheText)
{
    // As when the speed thumb is dragged across the end of a reading: pause, rate, resume on
    // every mouse move.
    const long stream = voice.Speak(QStringLiteral("Short. Text."), SpeechVoice::SVSFlagsAsync);
    // Every 15 ms for 3 s the timer pauses, switches the rate between 3 and -3, and resumes.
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
    // The end event must still arrive, within 30 s.
    EXPECT_TRUE(log.waitForEnd(stream, 30000));
    EXPECT_FALSE(voice.isSpeaking());
}

namespace {

// A voice on a sound server of the test's own, which the test kills and starts again at the
// same place, as a desktop's server restarts after an update or a crash.
class PlaybackAcrossARestart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests are skipped when no private pulseaudio server could be started.
        if (!server.running())
            GTEST_SKIP() << "needs pulseaudio to start a server of its own";
        // Every notice about a missing sound server is collected so tests can count them; Qt
        // messages are silenced until TearDown puts the previous handler back.
        sound.setUnavailableNotice([this](const QString& problem) { notices.append(problem); });
        m_previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    }
    void TearDown() override
    {
        // Stops any reading still going before the members are destroyed.
        voice.Speak(QString(), SpeechVoice::SVSFPurgeBeforeSpeak);
        qInstallMessageHandler(m_previous);
    }
    // The speech goes on: words keep coming in their time.
    bool goesOn()
    {
        // The speech counts as going on when three more word events arrive within 10 s.
        return log.waitFor(SpeechEventLog::Word, int(log.of(SpeechEventLog::Word).size()) + 3,
                           10000);
    }
    bool heard()
    {
        // Listens to the test sink for up to 20 s; false if listening could not start or no sound
        // came.
        test::SinkListener listener(server, QStringLiteral("korvo_test_sink"));
        return listener.listening() && listener.waitForSound(20000);
    }

    // The server is built before the sound system because the sound system is given its address;
    // the voice and its log follow.
    test::PrivateSoundServer server;
    PulseSoundSystem sound{server.address()};
    SpeechVoice voice{EspeakEngine::instance(), sound};
    SpeechEventLog log{voice};
    QStringList notices;

private:
    QtMessageHandler m_previous = nullptr;
};

// A voice object over espeak-ng and voices declared in a folder of the test's own.
class DeclaredVoiceSpeech : public ::testing::Test
{
protected:
    DeclaredVoiceSpeech()
    {
        // A voice program that reads one line, waits a second and pipes it to espeak-ng, so it
        // takes longer to make short sentences than they take to hear.
        write("slow", "#!/bin/sh\nread text\nsleep 1\necho \"$text\" | espeak-ng --stdout\n");
        // A .voice file declares a name, its languages and the command to run.
        write("slow.voice", "name = Slow\nlanguages = en\ncommand = ./slow\n");
        // A voice program that swallows its input, writes "out of memory" to standard error and
        // exits with code 2.
        write("fails", "#!/bin/sh\ncat > /dev/null\necho 'out of memory' >&2\nexit 2\n");
        write("fails.voice", "name = Fails\nlanguages = en\ncommand = ./fails\n");
        declared = std::make_unique<DeclaredEngine>(folder.path(), CombinedEngine::kSampleRate);
        // espeak-ng and the declared voices are joined into one engine, and the voice speaks
        // through it to the fake card; all four objects are made after the files are written.
        engine = std::make_unique<CombinedEngine>(std::vector<CombinedEngine::Member>{
            {&EspeakEngine::instance(), true}, {declared.get(), false}});
        voice = std::make_unique<SpeechVoice>(*engine, sound);
        log = std::make_unique<SpeechEventLog>(*voice);
    }

    void write(const char* name, const QByteArray& text)
    {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        // Only the programs are made executable for their owner; the .voice files are left as they
        // are.
        if (!file.fileName().endsWith(QLatin1String(".voice")))
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // Unlike the PacedSpeech helper, it connects first, then checks the count, and runs the loop
    // only if the count is not yet reached.
    bool waitForTriggers(int count)
    {
        QEventLoop loop;
        QObject::connect(&sound, &test::FakeSoundSystem::triggered, &loop, [&](int total) {
            if (total >= count)
                loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        if (!sound.output || sound.output->triggers < count)
            loop.exec();
        return sound.output && sound.output->triggers >= count;
    }

    QTemporaryDir folder;
    test::FakeSoundSystem sound;
    std::unique_ptr<DeclaredEngine> declared;
    std::unique_ptr<CombinedEngine> engine;
    std::unique_ptr<SpeechVoice> voice;
    // Destroyed in reverse order: the log before the voice, and the voice before the engines.
    std::unique_ptr<SpeechEventLog> log;
};

} // namespace

TEST_F(PlaybackAcrossARestart, AReadingGoesOnThroughTheLossAndIsHeardAgainOnTheNewServer)
{
    // Forty sentences keep the reading going long enough to kill and restart the server in the
    // middle of it.
    voice.Speak(sentences(40), SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(heard());
    ASSERT_TRUE(server.kill());
    // With the server gone, word events still come in their time.
    EXPECT_TRUE(goesOn());
    ASSERT_TRUE(server.start());
    // Without a new command: the reading finds the server that came.
    EXPECT_TRUE(heard());
    // Lost while reading, it came back by itself: nothing to tell.
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(PlaybackAcrossARestart, TheNextReadCommandAfterTheLossIsHeard)
{
    voice.Speak(sentences(40), SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(heard());
    ASSERT_TRUE(server.kill());
    // Stop, the server comes back, Start again.
    voice.Speak(QString(), SpeechVoice::SVSFPurgeBeforeSpeak);
    ASSERT_TRUE(server.start());
    voice.Speak(sentences(40), SpeechVoice::SVSFlagsAsync);
    EXPECT_TRUE(heard());
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(PlaybackAcrossARestart, AReadingWithoutAServerSaysSoOnceAndIsHeardOnceOneIsThere)
{
    ASSERT_TRUE(server.kill());
    // The server is killed before the reading starts.
    voice.Speak(sentences(40), SpeechVoice::SVSFlagsAsync);
    EXPECT_TRUE(goesOn());
    // A second reading while the server is still missing is not told again.
    voice.Speak(QString(), SpeechVoice::SVSFPurgeBeforeSpeak);
    voice.Speak(sentences(40), SpeechVoice::SVSFlagsAsync);
    EXPECT_TRUE(goesOn());
    // Two readings while the server is missing give a single notice.
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(notices[0].isEmpty());

    ASSERT_TRUE(server.start());
    EXPECT_TRUE(heard());
    // Missing again later: the next reading that finds no server tells it again.
    ASSERT_TRUE(server.kill());
    EXPECT_TRUE(goesOn());
    voice.Speak(QString(), SpeechVoice::SVSFPurgeBeforeSpeak);
    voice.Speak(sentences(2), SpeechVoice::SVSFlagsAsync);
    EXPECT_TRUE(goesOn());
    // A later loss, after the server had come back, gives a second notice.
    EXPECT_EQ(notices.size(), 2);
}

// A new reading goes to the default output as the server has it when the reading starts.
TEST_F(PlaybackAcrossARestart, ANewReadingFollowsTheDefaultOutput)
{
    // A second null sink, which is not yet the default.
    server.loadModule(QStringLiteral("module-null-sink"),
                      {QStringLiteral("sink_name=korvo_other")});
    voice.Speak(sentences(1), SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(heard());
    voice.Speak(QString(), SpeechVoice::SVSFPurgeBeforeSpeak);

    // After the default is switched, the new reading must be heard on the new sink.
    server.pactl({QStringLiteral("set-default-sink"), QStringLiteral("korvo_other")});
    test::SinkListener other(server, QStringLiteral("korvo_other"));
    voice.Speak(sentences(2), SpeechVoice::SVSFlagsAsync);
    EXPECT_TRUE(other.waitForSound(20000));
}

// A voice slower than its sentences: the next one is made as soon as the one before is being
// heard, rather than half a second before its end, so that the reading has no gaps.
TEST_F(DeclaredVoiceSpeech, ASlowVoiceMakesTheNextSentenceWhileTheOneBeforeIsHeard)
{
    voice->setVoice(tokenNamed(*voice, "Slow"));
    // The slow voice reports no word marks.
    EXPECT_FALSE(voice->reportsWords());
    voice->Speak(QStringLiteral("One two. Three four. Five six."), SpeechVoice::SVSFlagsAsync);
    ASSERT_TRUE(waitForTriggers(1));
    const qint64 first = sound.output->writtenSamples();
    // More than half a second of the first sentence was made before anything played.
    ASSERT_GT(first, CombinedEngine::kSampleRate / 2);
    // The first sample is heard, almost all of the sentence is still to come.
    sound.output->played = 1;
    // The second sentence is made while played is still 1, far more than half a second before the
    // first sentence ends.
    ASSERT_TRUE(waitForTriggers(2));
    EXPECT_EQ(sound.output->played, 1);
    EXPECT_GT(sound.output->writtenSamples(), first + CombinedEngine::kSampleRate / 2);
    // Without word marks the sentences are reported all the same.
    EXPECT_GE(log->of(SpeechEventLog::Sentence).size(), 1);
    EXPECT_TRUE(log->of(SpeechEventLog::Word).isEmpty());
}

// A program that fails stops the reading with a message naming the voice, and fails a file.
TEST_F(DeclaredVoiceSpeech, AFailingVoiceStopsTheSpeechWithItsMessage)
{
    // The expected text names the voice, the program, its exit code and its error output.
    const QString message = QStringLiteral("The voice \"Fails\" failed: the program \"fails\" "
                                           "ended with exit code 2 (out of memory).");
    voice->setVoice(tokenNamed(*voice, "Fails"));
    QStringList failures;
    QEventLoop loop;
    // The loop ends at the first failed signal or after 30 s.
    QObject::connect(voice.get(), &SpeechVoice::failed, &loop, [&](const QString& description) {
        failures.append(description);
        loop.quit();
    });
    voice->Speak(QStringLiteral("Hello. World."), SpeechVoice::SVSFlagsAsync);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(failures, QStringList{message});
    EXPECT_FALSE(voice->isSpeaking());
    // A failed reading sends no end event.
    EXPECT_TRUE(log->of(SpeechEventLog::EndStream).isEmpty());

    SpeechFileStream stream;
    stream.Open(folder.filePath(QStringLiteral("speech.wav")), 3);
    voice->setAudioOutputStream(&stream);
    // With a file stream the same failure is thrown from WaitUntilDone, with the component-failure
    // number.
    voice->Speak(QStringLiteral("Hello. World."), SpeechVoice::SVSFlagsAsync);
    try {
        voice->WaitUntilDone(-1);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), message);
        EXPECT_EQ(failure.number(), FailureNumber::kComponentFailure);
    }
    EXPECT_EQ(failures.size(), 1); // a file's failure is thrown, not signalled
    // Detaches the stream from the voice before the stream goes out of scope.
    voice->setAudioOutputStream(nullptr);
}
