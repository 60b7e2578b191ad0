/*
 * Builds a CombinedEngine from the espeak-ng and flite instances and a DeclaredEngine over a
 * temporary folder of voice declarations, then checks three things: the merged voice list, a
 * single job whose pieces use all three engines, and the order and failure handling of several
 * jobs. The fixture writes every declaration and script before it constructs the engines. The
 * mixed job is checked by rebuilding its parts. Flite's piece and the declared piece are run alone
 * on their own engines, flite's audio is converted to 22050 Hz, and both are compared with the
 * tail of the combined output.
 */
#include "platform/combinedengine.h"
#include "platform/declaredengine.h"
#include "platform/espeakengine.h"
#include "platform/fliteengine.h"
#include "platform/resampler.h"
#include "support/enginejobs.h"
#include "support/qtprinters.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace korvo;

namespace {

// This is the combined engine's output rate, expected to be 22050 Hz. Flite's reference audio is
// converted to it below.
constexpr int kRate = CombinedEngine::kSampleRate;

// espeak-ng, flite and a folder of declared voices, as the program combines them.
class CombinedVoices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // There are four declarations: one wraps espeak-ng, one runs a script that waits a second,
        // one runs a script that exits with code 1, and one has no command, so the engine leaves
        // it out.
        write("espeak.voice", "name = Declared espeak\nlanguages = en-us\n"
                              "command = espeak-ng --stdout -v en-us\n");
        // read takes only the first line of standard input, and that line is spoken after the
        // one-second sleep.
        write("slow", "#!/bin/sh\nread text\nsleep 1\necho \"$text\" | espeak-ng --stdout\n", true);
        write("slow.voice", "name = Slow\nlanguages = en\ncommand = ./slow\n");
        // cat consumes the text before the script exits with code 1, the code the later test
        // expects in its error message.
        write("fails", "#!/bin/sh\ncat > /dev/null\nexit 1\n", true);
        write("fails.voice", "name = Fails\nlanguages = en\ncommand = ./fails\n");
        write("broken.voice", "name = Broken\n");
        // declared is declared before engine, so it is destroyed after engine. The combined engine
        // holds only a raw pointer to it, and this order keeps that pointer valid.
        declared = std::make_unique<DeclaredEngine>(folder.path(), kRate);
        engine = std::make_unique<CombinedEngine>(
            std::vector<CombinedEngine::Member>{{&EspeakEngine::instance(), true},
                                                {&FliteEngine::instance(), true},
                                                {declared.get(), false}});
    }

    // Scripts get the owner execute bit so the declarations' ./slow and ./fails commands can run
    // them.
    void write(const char* name, const QByteArray& text, bool executable = false)
    {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // Declared identifiers are produced by the engine, so voices are found by display name. An
    // unknown name gives an empty string.
    QString declaredVoice(const QString& name)
    {
        for (const EngineVoice& voice : declared->voices()) {
            if (voice.name == name)
                return voice.identifier;
        }
        return {};
    }

    QTemporaryDir folder;
    std::unique_ptr<DeclaredEngine> declared;
    std::unique_ptr<CombinedEngine> engine;
};

} // namespace

TEST_F(CombinedVoices, OneListOfEveryEnginesVoicesAtOneRate)
{
    // An empty reason means the combined engine is usable.
    EXPECT_TRUE(engine->unavailableReason().isEmpty());
    EXPECT_EQ(engine->sampleRate(), 22050);
    QStringList identifiers;
    for (const EngineVoice& voice : engine->voices())
        identifiers.append(voice.identifier);
    // The list holds one voice from each member: espeak-ng's, flite's and a declared one.
    for (const QString& expected : {QStringLiteral("gmw/en-US"), QStringLiteral("flite:cmu_us_slt"),
                                    declaredVoice(QStringLiteral("Slow"))})
        EXPECT_TRUE(identifiers.contains(expected)) << expected.toStdString();
    // Only broken.voice, which has no command, is left out.
    const QStringList leftOut = engine->leftOutVoices();
    ASSERT_EQ(leftOut.size(), 1);
    EXPECT_TRUE(leftOut[0].contains(QStringLiteral("broken.voice"))) << leftOut[0].toStdString();
}

// A job whose pieces have voices of three engines comes as one stretch of audio at 22050 Hz:
// flite's part converted from 16 kHz, each part's word marks where its words are.
TEST_F(CombinedVoices, AJobAcrossEnginesComesWholeWithItsMarksInPlace)
{
    // "Good morning. " is 14 characters and flite's text with its space is 19 more, so the three
    // pieces start at text offsets 0, 14 and 33.
    const QString flitePart = QStringLiteral("How are you today?");
    SynthesisRequest mixed;
    mixed.prompt = false;
    mixed.pieces = {test::synthesisPiece(QStringLiteral("Good morning."), "gmw/en-US", 0),
                    test::synthesisPiece(flitePart, QStringLiteral("flite:cmu_us_slt"), 14),
                    test::synthesisPiece(QStringLiteral("Fine, thanks."),
                                         declaredVoice(QStringLiteral("Declared espeak")), 33)};
    // These reference runs speak the same flite text and the same declared text alone, on their
    // own engines.
    const test::EngineJob flite = test::runEngineJobs(
        FliteEngine::instance(), {test::synthesisRequest(flitePart, "flite:cmu_us_slt")})[0];
    const test::EngineJob spoken = test::runEngineJobs(
        *declared, {test::synthesisRequest(QStringLiteral("Fine, thanks."),
                                           declaredVoice(QStringLiteral("Declared espeak")))})[0];
    const test::EngineJob job = test::runEngineJobs(*engine, {mixed})[0];
    ASSERT_TRUE(job.error.isEmpty()) << job.error.toStdString();
    // total must match the number of samples actually received.
    EXPECT_EQ(job.total, job.samples.size());

    // A fresh Resampler converts flite's audio to 22050 Hz, and flush appends the rest of the
    // output, so the length can match flite's part in the combined audio.
    Resampler resampler(FliteEngine::kSampleRate, kRate);
    QVector<qint16> converted;
    resampler.process(flite.samples.constData(), flite.samples.size(), converted);
    resampler.flush(converted);
    // Parts lie end to end. For example, in a 100000-sample job with 30000 declared samples and
    // 40000 converted ones, declaredStart is 70000 and fliteStart is 30000.
    const qsizetype declaredStart = job.samples.size() - spoken.samples.size();
    const qsizetype fliteStart = declaredStart - converted.size();
    // Espeak-ng's part before flite's must last over half a second, that is more than 11025
    // samples.
    ASSERT_GT(fliteStart, kRate / 2); // espeak-ng's "Good morning."
    EXPECT_TRUE(job.samples.mid(declaredStart) == spoken.samples);
    EXPECT_TRUE(job.samples.mid(fliteStart, converted.size()) == converted);

    // Marks must not go back in sample order. Positions from 14 belong to flite's piece, and
    // espeak-ng's marks must fall before flite's audio starts.
    qint64 previous = 0;
    QVector<SynthesisMark> fliteMarks;
    for (const SynthesisMark& mark : job.marks) {
        EXPECT_GE(mark.sample, previous);
        previous = mark.sample;
        if (mark.position >= 14) {
            EXPECT_LT(mark.position, 33); // declared voices give no word marks
            fliteMarks.append(mark);
        } else {
            EXPECT_LE(mark.sample, fliteStart);
        }
    }
    ASSERT_EQ(fliteMarks.size(), flite.marks.size());
    // Each flite mark gains the offset 14, and its sample is scaled to 22050 Hz and shifted by
    // fliteStart. At 16000 Hz, a mark at sample 8000 lands at fliteStart + 11025.
    for (qsizetype i = 0; i < fliteMarks.size(); ++i) {
        EXPECT_EQ(fliteMarks[i].position, flite.marks[i].position + 14);
        EXPECT_EQ(fliteMarks[i].sample,
                  fliteStart + std::llround(double(flite.marks[i].sample) * kRate /
                                            FliteEngine::kSampleRate));
    }
}

// A slow program's job is handed on before the quick jobs asked after it; a failing part fails
// its job, whose other parts are not spoken, and the jobs after it go on.
TEST_F(CombinedVoices, JobsAreHandedOnInOrderAndAFailedPartEndsItsJob)
{
    // The first piece's program exits with code 1, so the flite piece after it must not be spoken.
    SynthesisRequest failing;
    failing.prompt = false;
    failing.pieces = {
        test::synthesisPiece(QStringLiteral("Not said."), declaredVoice(QStringLiteral("Fails"))),
        test::synthesisPiece(QStringLiteral("Nor this."), "flite:cmu_us_slt")};
    // The batch runs the slow declared script first, then quick espeak-ng, then the failing mix,
    // then a flite job.
    const QVector<test::EngineJob> jobs = test::runEngineJobs(
        *engine,
        {test::synthesisRequest(QStringLiteral("Slowly."), declaredVoice(QStringLiteral("Slow"))),
         test::synthesisRequest(QStringLiteral("Quickly."), "gmw/en-US"), failing,
         test::synthesisRequest(QStringLiteral("After it."), "flite:cmu_us_rms")});
    // endedAfter is expected to equal each index, so the slow first job still ends first. No job
    // may receive audio after its end.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(jobs[i].endedAfter, i);
        EXPECT_FALSE(jobs[i].audioAfterEnd);
    }
    // A quarter second at 22050 Hz is 5512 samples.
    EXPECT_GT(jobs[0].total, kRate / 4);
    EXPECT_GT(jobs[1].total, kRate / 4);
    // The message names the voice by its display name and the program by its file name, without
    // the ./ path.
    EXPECT_EQ(jobs[2].error, QStringLiteral("The voice \"Fails\" failed: the program \"fails\" "
                                            "ended with exit code 1."));
    EXPECT_TRUE(jobs[2].samples.isEmpty());
    EXPECT_TRUE(jobs[3].error.isEmpty());
    EXPECT_GT(jobs[3].total, kRate / 4);
}
