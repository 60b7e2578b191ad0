/*
 * Tests the espeak-ng engine singleton by running requests through the shared job helpers and
 * checking what comes back. It covers the voice list and sample rate, where word marks land,
 * per-job voice and parameter settings, and cancelling a running job. A death test also checks
 * that a data folder without espeak data raises a Failure instead of ending the process.
 */
#include "core/failure.h"
#include "platform/espeakengine.h"
#include "support/enginejobs.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace korvo;

namespace {

using JobResult = test::EngineJob;

QVector<JobResult> runJobs(SpeechEngine& engine, const QVector<SynthesisRequest>& requests)
{
    return test::runEngineJobs(engine, requests);
}

// Builds a piece through the shared helper and clears its endPause, so every piece in these tests
// is made the same way.
SynthesisPiece piece(const QString& text, const char* voice, int offset = 0)
{
    SynthesisPiece result = test::synthesisPiece(text, QString::fromLatin1(voice), offset);
    result.endPause = false;
    return result;
}

} // namespace

TEST(EspeakEngine, OffersItsVoicesAt22050Hz)
{
    EspeakEngine& engine = EspeakEngine::instance();
    EXPECT_TRUE(engine.unavailableReason().isEmpty());
    EXPECT_EQ(engine.sampleRate(), 22050);
    QStringList identifiers;
    for (const EngineVoice& voice : engine.voices())
        identifiers.append(voice.identifier);
    for (const char* expected : {"gmw/en-US", "gmw/en", "sit/cmn-Latn-pinyin", "sit/yue"})
        EXPECT_TRUE(identifiers.contains(QLatin1String(expected))) << expected;
}

TEST(EspeakEngine, WordMarksCountUtf16UnitsFromThePieceOffset)
{
    // U+1D11E is two UTF-16 units but one code point, which is what espeak-ng counts.
    SynthesisRequest request;
    // Marks are expected at offset plus position in UTF-16 units. For example, "Good" is at 100
    // with length 4 and "morning" at 105 with length 7. In the second piece the surrogate pair
    // takes 200 and 201 and the space takes 202, so the two ideographs fall at 203 and 204. In the
    // third piece "fine" is at 303 and "day" at 308.
    request.pieces = {piece(QStringLiteral("Good morning."), "gmw/en-US", 100),
                      piece(QStringLiteral("\U0001D11E \u4F60\u597D"), "sit/cmn-Latn-pinyin", 200),
                      piece(QStringLiteral("\U0001D11E fine day"), "gmw/en-US", 300)};
    const JobResult result = runJobs(EspeakEngine::instance(), {request}).value(0);
    ASSERT_TRUE(result.error.isEmpty()) << result.error.toStdString();
    EXPECT_EQ(result.total, result.samples.size());
    // More than half a second of audio, which is 11025 samples at 22050 Hz.
    EXPECT_GT(result.total, 22050 / 2);

    QVector<std::pair<int, int>> words;
    qint64 previous = 0;
    for (const SynthesisMark& mark : result.marks) {
        words.append({mark.position, mark.length});
        EXPECT_GE(mark.sample, previous);
        EXPECT_LE(mark.sample, result.total);
        previous = mark.sample;
    }
    for (const std::pair<int, int>& word :
         {std::pair{100, 4}, {105, 7}, {203, 1}, {204, 1}, {303, 4}, {308, 3}})
        EXPECT_TRUE(words.contains(word)) << word.first << "," << word.second;
}

TEST(EspeakEngine, EachJobSpeaksWithItsOwnVoiceAndParameters)
{
    // espeak-ng's output varies by a few samples from run to run, so lengths are compared.
    SynthesisRequest fast;
    fast.pieces = {piece(QStringLiteral("The same words, said twice over."), "gmw/en-US")};
    fast.pieces[0].rate = 400;
    fast.pieces[0].pitch = 90;
    SynthesisRequest slow = fast;
    slow.pieces[0].rate = 100;
    slow.pieces[0].pitch = 10;
    SynthesisRequest mandarin;
    mandarin.pieces = {
        piece(QStringLiteral("\u4ECA\u5929\u5F88\u597D\u3002"), "sit/cmn-Latn-pinyin")};

    const QVector<JobResult> alone = runJobs(EspeakEngine::instance(), {slow});
    const QVector<JobResult> mixed =
        runJobs(EspeakEngine::instance(), {fast, mandarin, slow, fast, slow});
    ASSERT_EQ(mixed.size(), 5);
    const qint64 slowAlone = alone[0].total;
    for (int index : {2, 4})
        EXPECT_NEAR(double(mixed[index].total), double(slowAlone), slowAlone * 0.02) << index;
    // Rate 400 against rate 100 must make the fast job more than three times shorter.
    EXPECT_LT(mixed[0].total * 3, slowAlone);
    EXPECT_NEAR(double(mixed[3].total), double(mixed[0].total), mixed[0].total * 0.02);
    EXPECT_GT(mixed[1].total, 22050 / 2);
}

TEST(EspeakEngine, CancelStopsARunningJobAndTheNextOneSpeaks)
{
    QString text;
    for (int i = 0; i < 400; ++i)
        text += QStringLiteral("This sentence goes on and on for a long while. ");
    SynthesisRequest endless;
    endless.pieces = {piece(text, "gmw/en-US")};
    SynthesisRequest after;
    after.pieces = {piece(QStringLiteral("Still here."), "gmw/en-US")};
    const test::CancelOutcome outcome =
        test::cancelWhileSpeaking(EspeakEngine::instance(), endless, after);

    EXPECT_TRUE(outcome.cancelled);
    // Exactly one job is reported, and it is outcome.last.
    EXPECT_EQ(outcome.reported, QVector<quint64>{outcome.last});
    // At least a quarter second, 5512 samples, so the follow-up job really spoke.
    EXPECT_GT(outcome.lastTotal, 22050 / 4);
    // The whole text is over ten minutes of speech; only what was on its way arrives.
    EXPECT_LT(outcome.receivedAfterCancel, 22050 * 30);
}

TEST(EspeakEngineDeathTest, MissingDataFailsWithAReasonInsteadOfEndingTheProgram)
{
    // With the threadsafe style the child re-executes the test binary, so it does not fork this
    // process with its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    EXPECT_EXIT(
        {
            EspeakEngine engine(empty.path());
            try {
                engine.voices();
            } catch (const Failure& failure) {
                std::fprintf(stderr, "%s\n", failure.description().toUtf8().constData());
                // Exit code 3 only when the failure is a component failure and the engine also
                // reports an unavailable reason. Any other Failure exits with 4, and no throw
                // exits with 0. The printed description must contain "data folder".
                std::exit(failure.number() == FailureNumber::kComponentFailure &&
                                  !engine.unavailableReason().isEmpty()
                              ? 3
                              : 4);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(3), "data folder");
}
