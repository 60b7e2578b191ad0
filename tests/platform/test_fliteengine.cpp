/*
 * Checks the flite engine against libflite itself. libfliteReference synthesizes the same text
 * straight through libflite and records the samples and each token's first-word start. The tests
 * compare the engine's samples and marks with that reference. fundamental estimates pitch by
 * autocorrelation, so the pitch setting can be measured. request and speak build a one-piece job
 * with given rate, pitch and volume and run it on the singleton engine, checking that it has no
 * error and consistent sizes.
 */
#include "platform/fliteengine.h"
#include "support/enginejobs.h"
#include "support/qtprinters.h"

#include <flite/flite.h>

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

extern "C" {
// Registration functions of the voice libraries, declared here by hand with C linkage.
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
}

using namespace korvo;

namespace {

const QString kText = QStringLiteral("The birch canoe slid on the smooth planks. Glue the sheet to "
                                     "the dark blue background.");

// What libflite itself makes of a text, seeded as the engine seeds it, and where its tokens'
// words start.
struct Reference
{
    // The whole waveform, to compare with the engine's output sample by sample.
    QVector<qint16> samples;
    // One entry per token that has a word: the token's name and the sample where its first word
    // starts.
    QVector<std::pair<QString, qint64>> tokens;
};

Reference libfliteReference(cst_voice* voice, const QString& text)
{
    Reference reference;
    // Seeds the C random generator before synthesis so the reference matches an engine run seeded
    // the same way. The samples are compared exactly.
    std::srand(1);
    cst_utterance* utterance = flite_synth_text(text.toUtf8().constData(), voice);
    const cst_wave* wave = utt_wave(utterance);
    reference.samples = QVector<qint16>(wave->samples, wave->samples + wave->num_samples);
    for (cst_item* token = relation_head(utt_relation(utterance, "Token")); token;
         token = item_next(token)) {
        cst_item* word = item_daughter(item_as(token, "Token"));
        // Tokens without a word daughter get no entry, so the reference holds only tokens that
        // make a mark.
        if (!word)
            continue;
        // The end time, in seconds, of the segment before the word's first syllable's first
        // segment, which is where the word starts. For example, 0.25 s becomes 4000 samples at 16
        // kHz.
        const float start =
            flite_ffeature_float(word, "R:SylStructure.daughter1.daughter1.R:Segment.p.end");
        reference.tokens.append({QString::fromUtf8(item_feat_string(token, "name")),
                                 qint64(std::lround(start * FliteEngine::kSampleRate))});
    }
    delete_utterance(utterance);
    return reference;
}

// The fundamental frequency of the voiced stretches: the median of each loud frame's strongest
// period between 60 and 400 Hz.
double fundamental(const QVector<qint16>& samples, int rate)
{
    // 40 ms frames, which is 640 samples at 16 kHz.
    const int frame = rate / 25;
    QVector<double> found;
    // Stopping two frames before the end keeps start + i + lag in range, since the largest lag
    // (rate/60, 266 at 16 kHz) is below one frame.
    for (qsizetype start = 0; start + 2 * frame < samples.size(); start += frame) {
        double energy = 0;
        for (int i = 0; i < frame; ++i)
            energy += double(samples[start + i]) * samples[start + i];
        // Skips frames whose mean square is below 1e6 (RMS 1000), so silence and quiet noise give
        // no pitch.
        if (energy / frame < 1e6)
            continue;
        int best = 0;
        double strongest = 0;
        // Lags from rate/400 to rate/60 cover pitches from 400 Hz down to about 60 Hz. That is
        // lags 40 to 265 at 16 kHz.
        for (int lag = rate / 400; lag < rate / 60; ++lag) {
            double product = 0;
            double shifted = 0;
            for (int i = 0; i < frame; ++i) {
                product += double(samples[start + i]) * samples[start + i + lag];
                shifted += double(samples[start + i + lag]) * samples[start + i + lag];
            }
            // Normalized correlation; the +1 keeps a silent shifted window from dividing by zero.
            const double correlation = product / std::sqrt(energy * shifted + 1);
            if (correlation > strongest) {
                strongest = correlation;
                best = lag;
            }
        }
        // Only clearly periodic frames count. The pitch is the rate over the best lag, for example
        // 16000/100 = 160 Hz.
        if (strongest > 0.6)
            found.append(double(rate) / best);
    }
    std::sort(found.begin(), found.end());
    // The median of the found pitches, or 0 when no frame qualified.
    return found.isEmpty() ? 0 : found[found.size() / 2];
}

// The defaults 175, 50 and 100 are the normal rate, pitch and volume; the other tests vary one at
// a time.
SynthesisRequest request(const QString& voice, int rate = 175, int pitch = 50, int volume = 100)
{
    SynthesisRequest result = test::synthesisRequest(kText, voice);
    result.pieces[0].rate = rate;
    result.pieces[0].pitch = pitch;
    result.pieces[0].volume = volume;
    return result;
}

test::EngineJob speak(const SynthesisRequest& asked)
{
    const test::EngineJob job = test::runEngineJobs(FliteEngine::instance(), {asked}).value(0);
    EXPECT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    EXPECT_EQ(job.total, job.samples.size());
    return job;
}

} // namespace

TEST(FliteEngine, OffersTheInstalledUsEnglishVoicesAt16kHz)
{
    FliteEngine& engine = FliteEngine::instance();
    ASSERT_TRUE(engine.unavailableReason().isEmpty()) << engine.unavailableReason().toStdString();
    EXPECT_EQ(engine.sampleRate(), 16000);
    QStringList identifiers;
    for (const EngineVoice& voice : engine.voices()) {
        identifiers.append(voice.identifier);
        EXPECT_EQ(voice.engine, QStringLiteral("flite"));
        EXPECT_EQ(voice.languages.value(0), QStringLiteral("en-us"));
        EXPECT_TRUE(voice.wordMarks);
    }
    // The exact set and order of the installed voices.
    EXPECT_EQ(identifiers, QStringList({"flite:cmu_us_awb", "flite:cmu_us_kal16",
                                        "flite:cmu_us_rms", "flite:cmu_us_slt"}));
}

// At the normal rate, pitch and volume the samples are libflite's own, and every token is
// marked where its first word starts: for a statistical voice (streamed as it is made) and a
// diphone one.
TEST(FliteEngine, SpeaksAsLibfliteItselfWithATokenMarkAtEachFirstWord)
{
    const struct
    {
        const char* voice;
        cst_voice* (*registerVoice)(const char*);
    } cases[] = {{"flite:cmu_us_slt", register_cmu_us_slt},
                 {"flite:cmu_us_kal16", register_cmu_us_kal16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.voice);
        const test::EngineJob job = speak(request(QString::fromLatin1(c.voice)));
        // Registers the same voice directly in libflite, with a null voice directory, to produce
        // the reference.
        const Reference reference = libfliteReference(c.registerVoice(nullptr), kText);
        // At least three seconds, 48000 samples, so the comparison covers real speech.
        ASSERT_GT(reference.samples.size(), FliteEngine::kSampleRate * 3);
        EXPECT_TRUE(job.samples == reference.samples);

        // One mark per reference token, in order. Each mark's text must be the token's name and
        // its sample the word's start.
        ASSERT_EQ(job.marks.size(), reference.tokens.size());
        for (qsizetype i = 0; i < job.marks.size(); ++i) {
            const SynthesisMark& mark = job.marks[i];
            EXPECT_EQ(kText.mid(mark.position, mark.length), reference.tokens[i].first);
            EXPECT_EQ(mark.sample, reference.tokens[i].second) << i;
        }
    }
}

TEST(FliteEngine, WordMarksCountUtf16UnitsFromThePieceOffset)
{
    // Typographic quotes and dashes are read as their plain forms; the marks stay on the
    // caller's characters.
    const QString text = QStringLiteral("\u201CHello,\u201D she said \u2014 it\u2019s "
                                        "\U0001D11E fine.");
    SynthesisRequest asked = test::synthesisRequest(text, QStringLiteral("flite:cmu_us_slt"));
    asked.pieces[0].offset = 50;
    const test::EngineJob job = speak(asked);
    QStringList words;
    qint64 previous = 0;
    for (const SynthesisMark& mark : job.marks) {
        // Subtracting the piece offset of 50 maps each mark back into text.
        words.append(text.mid(mark.position - 50, mark.length));
        EXPECT_GE(mark.sample, previous);
        EXPECT_LE(mark.sample, job.total);
        previous = mark.sample;
    }
    for (const char* word : {"Hello", "she", "said", "it\u2019s", "fine"})
        EXPECT_TRUE(words.contains(QString::fromUtf8(word)))
            << word << " in " << words.join(u'|').toStdString();
}

TEST(FliteEngine, RatePitchAndVolumeShapeTheSound)
{
    for (const char* voice : {"flite:cmu_us_slt", "flite:cmu_us_kal16"}) {
        SCOPED_TRACE(voice);
        const QString name = QString::fromLatin1(voice);
        const test::EngineJob normal = speak(request(name));
        const test::EngineJob fast = speak(request(name, 350));
        const test::EngineJob high = speak(request(name, 175, 100));
        const test::EngineJob quiet = speak(request(name, 175, 50, 50));

        // Twice the words per minute, about half the length (the pauses shrink too).
        EXPECT_NEAR(double(fast.total) / normal.total, 0.5, 0.08);
        // The top of the pitch scale lies two thirds of an octave up.
        const double rise = fundamental(high.samples, FliteEngine::kSampleRate) /
                            fundamental(normal.samples, FliteEngine::kSampleRate);
        // Raising the pitch from 50 to 100 should multiply the fundamental by 2^(50/70), about
        // 1.64, give or take 0.15.
        EXPECT_NEAR(rise, std::pow(2.0, 50.0 / 70.0), 0.15);
        ASSERT_EQ(quiet.samples.size(), normal.samples.size());
        for (qsizetype i = 0; i < normal.samples.size(); ++i) {
            // Volume 50 must halve every sample, rounded half away from zero, so -3 becomes -2.
            // Only the first mismatch is reported per voice.
            if (quiet.samples[i] != qint16(std::lround(normal.samples[i] * 0.5))) {
                ADD_FAILURE() << "sample " << i;
                break;
            }
        }
    }
}

TEST(FliteEngine, APieceInsideASentenceEndsAtItsLastWord)
{
    SynthesisRequest ending = request(QStringLiteral("flite:cmu_us_slt"));
    SynthesisRequest inside = ending;
    inside.pieces[0].endPause = false;
    const test::EngineJob whole = speak(ending);
    const test::EngineJob cut = speak(inside);
    ASSERT_LT(cut.total, whole.total);
    // The shortened job must be an exact prefix of the full one.
    EXPECT_TRUE(std::equal(cut.samples.begin(), cut.samples.end(), whole.samples.begin()));
    // The sentence's closing pause is gone, the last word is not.
    EXPECT_GT(cut.total, whole.marks.last().sample + FliteEngine::kSampleRate / 10);
    // More than 1/20 s (800 samples) shorter. The line above also keeps at least 1/10 s (1600
    // samples) after the last word's mark.
    EXPECT_LT(cut.total, whole.total - FliteEngine::kSampleRate / 20);
}

TEST(FliteEngine, CancelStopsARunningJobAndTheNextOneSpeaks)
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("This sentence goes on and on for a long while, ");
    const test::CancelOutcome outcome = test::cancelWhileSpeaking(
        FliteEngine::instance(), test::synthesisRequest(text, QStringLiteral("flite:cmu_us_rms")),
        test::synthesisRequest(QStringLiteral("Still here."), QStringLiteral("flite:cmu_us_rms")));

    EXPECT_TRUE(outcome.cancelled);
    EXPECT_EQ(outcome.reported, QVector<quint64>{outcome.last});
    // A quarter second, 4000 samples, of the follow-up job.
    EXPECT_GT(outcome.lastTotal, FliteEngine::kSampleRate / 4);
    // The text is minutes of speech; the synthesis stopped in its first seconds.
    EXPECT_LT(outcome.receivedAfterCancel, FliteEngine::kSampleRate * 10);
}
