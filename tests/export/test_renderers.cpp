/*
 * Tests the export renderers against a FakeExport world that logs every spoken piece with its
 * text, voice, rate and byte count, and that records progress and dialogs. The PieceEnd test
 * checks how text is cut into pieces. The Rendering tests run RenderOneVoice, RenderTwoVoices and
 * AssignTwoVoices, then compare the log with the input text. Each test also checks the WAV header
 * against the bytes the fake reports. The failure and stop cases also check which dialog was
 * shown, that the main voice's stream is cleared, and that the progress window is enabled again.
 */
#include "core/failure.h"
#include "export/exportvoice.h"
#include "export/lrcwriter.h"
#include "export/renderers.h"
#include "support/exportfakes.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

using namespace korvo;
using test::FakeExport;

namespace {

// Cuts text the way a renderer does, calling pieceEnd again from each piece's end, so each case
// can give its expected split as a list of numbers; the loop only ends if pieceEnd always returns
// a position past start.
std::vector<qsizetype> pieceLengths(const QString& text)
{
    std::vector<qsizetype> lengths;
    for (qsizetype start = 0; start < text.size();) {
        const qsizetype end = pieceEnd(text, start);
        lengths.push_back(end - start);
        start = end;
    }
    return lengths;
}

// The sum of the byte counts the fake logged, used as the data size the WAV header must report.
qint64 loggedBytes(const FakeExport& world)
{
    qint64 total = 0;
    for (const test::SpokenPiece& piece : world.log)
        total += piece.bytes;
    return total;
}

// The header tells the truth about the data that is there.
void expectCompleteWave(const QString& path, qint64 dataBytes)
{
    // A 44-byte header comes before the data, and the RIFF size leaves out its own tag and size
    // field: 100 data bytes give a 144-byte file with a RIFF size of 136.
    const test::WaveSizes sizes = test::readWaveSizes(path);
    EXPECT_EQ(sizes.fileSize, 44 + dataBytes) << path.toStdString();
    EXPECT_EQ(sizes.dataSize, dataBytes);
    EXPECT_EQ(sizes.riffSize, sizes.fileSize - 8);
}

class Rendering : public ::testing::Test
{
protected:
    test::RecordingDialogs dialogs;
    FakeExport world;
    // This depends on world being declared above it, because members are initialised in
    // declaration order.
    QString wav = world.path(QStringLiteral("talk.wav"));
};

} // namespace

TEST(PieceEnd, PiecesEndAtTheLastBoundaryBeforeTheirLimit)
{
    const QString a(QStringLiteral("a"));
    const QString bold = QString::fromUcs4(U"\U0001D400"); // a letter outside the BMP
    struct Case
    {
        const char* what;
        QString text;
        std::vector<qsizetype> lengths;
    };
    // Pieces hold at most 512 UTF-16 units. "abcd " repeated 260 times gives 510, 510 and 280,
    // because 102 words fill 510 units. 700 pairs (1400 units) give 512, 512 and 376. With 511 'a'
    // followed by a pair, a cut at 512 would split the pair, so the cut falls at 511. A cut comes
    // right after a sentence mark rather than after the space that follows it: 300 'a' plus ". "
    // gives 301. A CR LF at 511 goes to the next piece, giving 2 + 10 = 12.
    const Case cases[] = {
        {"short", a.repeated(511), {511}},
        {"exactly one piece", a.repeated(512), {512}},
        {"no boundary at all", a.repeated(1300), {512, 512, 276}},
        {"words", QStringLiteral("abcd ").repeated(260), {510, 510, 280}},
        {"CJK characters are boundaries", QStringLiteral("中").repeated(1300), {512, 512, 276}},
        {"surrogate pairs stay whole", QStringLiteral("\U00020000").repeated(700), {512, 512, 376}},
        {"a hard cut keeps a pair whole", a.repeated(511) + bold + a.repeated(100), {511, 102}},
        {"end.Next is one word",
         a.repeated(505) + QStringLiteral(" end.Next") + a.repeated(100),
         {506, 108}},
        {"a sentence mark before a bracket",
         a.repeated(508) + QStringLiteral(".)") + a.repeated(100),
         {509, 101}},
        {"never inside a tag",
         a.repeated(500) + QStringLiteral(" <pitch middle='5'/> word") + a.repeated(100),
         {501, 124}},
        {"the last sentence end rather than the last word",
         a.repeated(300) + QStringLiteral(". ") + QStringLiteral("abcd ").repeated(60),
         {301, 301}},
        {"a Chinese sentence end",
         QStringLiteral("中").repeated(300) + QStringLiteral("。") + QStringLiteral("中").repeated(300),
         {301, 300}},
        {"a line end", QStringLiteral("abcd ").repeated(50) + QStringLiteral("\r\n") + a.repeated(300),
         {252, 300}},
        {"CR LF stays together",
         a.repeated(511) + QStringLiteral("\r\n") + a.repeated(10),
         {511, 12}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pieceLengths(c.text), c.lengths) << c.what;
}

TEST_F(Rendering, OneVoiceSpeaksWholeWordsWithThePitchAndReportsProgress)
{
    QString text;
    // Whole sentences are added until the text passes 1300 characters, so at least three pieces
    // are needed and each cut can land on a sentence end.
    for (int i = 0; text.size() < 1300; ++i)
        text += QStringLiteral("Sentence number %1 has several words in it. ").arg(i);
    world.job.text = text;
    world.job.pitchValue = -4;
    world.job.voiceName = QStringLiteral("GB_English");

    ASSERT_TRUE(RenderOneVoice(world.context, world.job, wav));

    const QString prefix = QStringLiteral("<pitch middle='-4'/>");
    // Joining the logged texts without their mark-up gives back the input exactly, so no character
    // is lost or spoken twice.
    EXPECT_EQ(world.texts().join(QString()), text);
    const QStringList pieces = world.texts();
    ASSERT_GE(pieces.size(), 3);
    for (int i = 0; i < pieces.size(); ++i) {
        // The pitch tag is put before every piece, not only the first, so each piece is spoken at
        // the requested pitch.
        EXPECT_TRUE(world.log[i].text.startsWith(prefix));
        EXPECT_LE(pieces[i].size(), kPieceLength);
        // Every piece but the last ends with a sentence.
        EXPECT_TRUE(i + 1 == pieces.size() || pieces[i].endsWith(u'.')) << pieces[i].toStdString();
    }
    EXPECT_EQ(world.markups.size(), pieces.size());
    for (const QString& markup : world.markups)
        EXPECT_EQ(markup, prefix);
    EXPECT_EQ(world.mainVoice.name, QStringLiteral("GB_English"));
    EXPECT_EQ(world.mainVoice.priority, 2);
    EXPECT_EQ(world.mainVoice.flags, QList<int>(world.log.size(), 9));
    // The main voice's output stream is detached once the export is done.
    EXPECT_EQ(world.mainVoice.stream, nullptr);
    // Twice the character count, which is the number of bytes the fake logs for this text.
    expectCompleteWave(wav, 2 * text.size());

    // The bar follows the pieces to the end, then the display is hidden.
    const test::RecordingProgress& progress = world.progress;
    EXPECT_EQ(progress.labels.first(), QStringLiteral("0% [wav]"));
    EXPECT_EQ(progress.labels.last(), QStringLiteral("100% [wav]"));
    EXPECT_EQ(progress.barWidths.first(), 1);
    EXPECT_EQ(progress.barWidths.last(), progress.fullWidth);
    EXPECT_TRUE(std::is_sorted(progress.barWidths.begin(), progress.barWidths.end()));
    // One label before the first piece (0%) and one after each piece.
    EXPECT_EQ(progress.labels.size(), world.log.size() + 1);
    EXPECT_FALSE(progress.frameVisible || progress.barVisible || progress.labelVisible);
    // The window is disabled during the render and enabled again after it.
    EXPECT_EQ(progress.windowStates, (QList<bool>{false, true}));
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(Rendering, TwoVoicesTopDownAlternateOverNonBlankLines)
{
    world.job.settings.voice1Name = QStringLiteral("EN_US_English"); // the main voice's
    world.job.settings.voice2Name = QStringLiteral("CN_Mandarin");
    // The same three lines in CR LF, LF and CR forms; blank and space-only lines are skipped in
    // each.
    for (const QString& text : {QStringLiteral("  A \r\n\r\nB\r\n   \r\nC  "),
                                QStringLiteral("A \n\nB\n\nC"), QStringLiteral("A \r\rB\rC")}) {
        world.log.clear();
        world.job.text = text;
        ASSERT_TRUE(RenderTwoVoices(world.context, world.job, wav));
        EXPECT_EQ(world.texts(), (QStringList{"A ", "B", "C"})) << text.toStdString();
        // CN_Mandarin is not the main voice's name, so the second part gets a newly made voice,
        // labelled "new …" by the fake.
        const QString second = world.log.value(1).voice;
        EXPECT_TRUE(second.startsWith(QLatin1String("new "))) << second.toStdString();
        EXPECT_EQ(world.voices(), (QStringList{"main", second, "main"}));
        expectCompleteWave(wav, loggedBytes(world));
    }
    EXPECT_EQ(world.progress.labels.last(), QStringLiteral("100% [wav]"));
    // The display stays for the export driver to hide.
    EXPECT_TRUE(world.progress.frameVisible && world.progress.labelVisible);
}

TEST_F(Rendering, TwoVoicesLeftRightReadBothHalvesAndSkipLinesThatCannotBeSplit)
{
    world.job.settings.leftRightLayout = 1;
    world.job.settings.voice1Name = QStringLiteral("EN_US_English");
    world.job.settings.voice2Name = QStringLiteral("CN_Mandarin");
    // Each line is split into its English and Chinese halves, spoken in line order. "12345" and
    // the blank line give nothing. "你好。" still gives two empty pieces, so the voices keep
    // alternating.
    world.job.text = QStringLiteral("Hello 你好\r\n12345\r\n\r\n早上好 good morning\r\n你好。");

    ASSERT_TRUE(RenderTwoVoices(world.context, world.job, wav));

    EXPECT_EQ(world.texts(), (QStringList{"Hello", "你好", "早上好", "good morning", "", ""}));
    const QString second = world.log.value(1).voice;
    EXPECT_EQ(world.voices(), (QStringList{"main", second, "main", second, "main", second}));
    EXPECT_TRUE(dialogs.shown.isEmpty());

    world.log.clear();
    world.job.settings.separator = QStringLiteral("*");
    // With a separator set, lines are split at it and the spaces around each half are dropped. A
    // line without the separator is skipped.
    world.job.text = QStringLiteral("book * 书\r\nno separator here\r\ncat*dog");
    ASSERT_TRUE(RenderTwoVoices(world.context, world.job, wav));
    EXPECT_EQ(world.texts(), (QStringList{"book", "书", "cat", "dog"}));
}

TEST_F(Rendering, AssignTwoVoicesUsesTheMainVoiceWhereItIsTheNamedOne)
{
    struct Case
    {
        const char* voice1;
        const char* voice2;
        const char* part1; // "main" or the label of a new voice
        const char* part2;
        int created;
    };
    // The main voice is used only when its name matches exactly. Each other name gets one new
    // voice, so the same name in both parts creates only one voice.
    const Case cases[] = {
        {"EN_US_English", "CN_Mandarin", "main", "new 1", 1},
        {"CN_Mandarin", "EN_US_English", "new 1", "main", 1},
        {"CN_Mandarin", "JP_Japanese", "new 1", "new 2", 2},
        {"EN_US_English", "EN_US_English", "main", "main", 0},
        {"CN_Mandarin", "CN_Mandarin", "new 1", "new 1", 1},
        // Names are compared exactly: this is not the main voice's name.
        {"en_us_english", "CN_Mandarin", "new 1", "new 2", 2},
    };
    for (const Case& c : cases) {
        FakeExport other;
        other.job.settings.voice1Name = QString::fromUtf8(c.voice1);
        other.job.settings.voice2Name = QString::fromUtf8(c.voice2);
        other.job.settings.voice1Rate = -3;
        other.job.settings.voice2Rate = 4;
        std::optional<AssignedVoices> voices = AssignTwoVoices(other.context, other.job.settings);
        ASSERT_TRUE(voices);
        const auto* part1 = static_cast<test::FakeExportVoice*>(voices->part1);
        const auto* part2 = static_cast<test::FakeExportVoice*>(voices->part2);
        const std::string what = std::string(c.voice1) + " / " + c.voice2;
        EXPECT_EQ(part1->label, QString::fromUtf8(c.part1)) << what;
        EXPECT_EQ(part2->label, QString::fromUtf8(c.part2)) << what;
        EXPECT_EQ(int(voices->created.size()), c.created) << what;
        EXPECT_EQ(part1->name, QString::fromUtf8(c.voice1)) << what;
        EXPECT_EQ(part2->name, QString::fromUtf8(c.voice2)) << what;
        // When one object serves both parts it cannot hold two rates at once, so the rates are
        // only checked here for distinct objects.
        if (part1 != part2) {
            EXPECT_EQ(part1->rate, -3) << what;
            EXPECT_EQ(part2->rate, 4) << what;
        }
    }
}

TEST_F(Rendering, OneVoiceObjectForBothPartsReadsEachAtItsRateAndTheMainRateComesBack)
{
    world.mainVoice.rate = 2; // the reading's speed slider
    world.job.settings.voice1Name = QStringLiteral("EN_US_English");
    world.job.settings.voice2Name = QStringLiteral("EN_US_English");
    world.job.settings.voice1Rate = -3;
    world.job.settings.voice2Rate = 4;
    world.job.text = QStringLiteral("one\r\ntwo\r\nthree");

    ASSERT_TRUE(RenderTwoVoices(world.context, world.job, wav));

    EXPECT_EQ(world.voices(), (QStringList{"main", "main", "main"}));
    QList<int> rates;
    for (const test::SpokenPiece& piece : world.log)
        rates.append(piece.rate);
    // The shared voice is switched to each part's rate piece by piece, and the slider's rate of 2
    // is restored afterwards.
    EXPECT_EQ(rates, (QList<int>{-3, 4, -3}));
    EXPECT_EQ(world.mainVoice.rate, 2);
    EXPECT_EQ(world.factory.created, 0);
}

TEST_F(Rendering, AVoiceThatIsNoLongerInstalledEndsTheExportWithTheLookupsMessageOnly)
{
    // The fake lookup is replaced with ExportContext's own findVoice, which cannot find
    // "Gone_Voice".
    world.context.findVoice = ExportContext(world.mainVoice, world.progress).findVoice;
    world.job.text = QStringLiteral("Hello\r\nworld");
    world.job.settings.voice1Name = QStringLiteral("EN_US_English");
    world.job.settings.voice2Name = QStringLiteral("Gone_Voice");
    world.job.voiceName = QStringLiteral("Gone_Voice");

    EXPECT_FALSE(RenderTwoVoices(world.context, world.job, wav));
    EXPECT_FALSE(RenderOneVoice(world.context, world.job, wav));

    // Each renderer shows exactly one Information dialog, from the lookup, and nothing else.
    ASSERT_EQ(dialogs.shown.size(), 2);
    for (const test::RecordingDialogs::Shown& shown : dialogs.shown) {
        EXPECT_EQ(shown.text, QStringLiteral("无法得到语音引擎[Gone_Voice]的实例。"));
        EXPECT_EQ(shown.icon, Dialogs::Icon::Information);
    }
    EXPECT_TRUE(world.log.isEmpty());
    EXPECT_EQ(world.mainVoice.stream, nullptr);
    EXPECT_TRUE(world.progress.windowEnabled);
    // A WAV file holding only its header is still left behind.
    expectCompleteWave(wav, 0);
}

TEST_F(Rendering, FailuresAreShownWithTheirOwnDescriptionAndLeaveAValidShorterFile)
{
    struct Case
    {
        const char* what;
        QString text;
        QString path;
        int piecesSpoken;
        QString message;
    };
    const QString missingFolder = world.path(QStringLiteral("no/such/folder/talk.wav"));
    // The broken mark-up expects an empty message, which any text contains, so only the icon and a
    // non-empty text are checked for it. The missing folder must not be created.
    const Case cases[] = {
        {"broken mark-up in a later line", QStringLiteral("fine\r\nthen a < b\r\nnever"), wav, 1,
         QString()},
        {"a folder that does not exist", QStringLiteral("fine"), missingFolder, 0,
         QStringLiteral("Cannot create the WAV file")},
    };
    for (const Case& c : cases) {
        dialogs.shown.clear();
        world.log.clear();
        world.job.text = c.text;
        world.job.settings.voice1Name = QStringLiteral("EN_US_English");
        world.job.settings.voice2Name = QStringLiteral("CN_Mandarin");
        EXPECT_FALSE(RenderTwoVoices(world.context, world.job, c.path)) << c.what;
        EXPECT_EQ(world.log.size(), c.piecesSpoken) << c.what;
        ASSERT_EQ(dialogs.shown.size(), 1) << c.what;
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical) << c.what;
        EXPECT_TRUE(dialogs.shown[0].text.contains(c.message)) << c.what;
        EXPECT_FALSE(dialogs.shown[0].text.isEmpty()) << c.what;
        EXPECT_EQ(world.mainVoice.stream, nullptr) << c.what;
        EXPECT_TRUE(world.progress.windowEnabled) << c.what;
        // Only the case whose file could be written has a header to check.
        if (QFileInfo::exists(c.path))
            expectCompleteWave(c.path, loggedBytes(world));
    }
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
}

TEST(StopRequest, EndsEveryRendererAtTheNextPieceWithACompleteFile)
{
    using Renderer = bool (*)(ExportContext&, const ExportRequest&, const QString&);
    struct Case
    {
        const char* what;
        Renderer render;
    };
    const Case cases[] = {
        {"one voice", RenderOneVoice},
        {"two voices", RenderTwoVoices},
        {"one voice with LRC", WriteLrcOneVoice},
        {"two voices with LRC", WriteLrcTwoVoices},
    };
    for (const Case& c : cases) {
        test::RecordingDialogs dialogs;
        FakeExport world;
        world.job.text = QStringLiteral("Some words. In a line\r\n").repeated(100);
        world.job.settings.exportLrc = -1;
        world.job.settings.voice1Name = QStringLiteral("EN_US_English");
        world.job.settings.voice2Name = QStringLiteral("CN_Mandarin");
        // The stop request is asked before each piece, so the render ends once two pieces are
        // logged.
        world.context.shouldStop = [&world] {
            return world.log.size() >= 2;
        };
        const QString wav = world.path(QStringLiteral("talk.wav"));

        EXPECT_FALSE(c.render(world.context, world.job, wav)) << c.what;

        EXPECT_EQ(world.log.size(), 2) << c.what;
        EXPECT_GT(loggedBytes(world), 0) << c.what;
        expectCompleteWave(wav, loggedBytes(world));
        // No LRC file is left after a stop.
        EXPECT_FALSE(QFileInfo::exists(world.path(QStringLiteral("talk.lrc")))) << c.what;
        EXPECT_TRUE(dialogs.shown.isEmpty()) << c.what;
        EXPECT_EQ(world.mainVoice.stream, nullptr) << c.what;
        EXPECT_TRUE(world.progress.windowEnabled) << c.what;
    }
}
