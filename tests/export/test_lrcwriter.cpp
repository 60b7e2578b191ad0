/*
 * Tests the LRC writer and the helpers it is tested alongside. Pure functions come first:
 * decimal-string division, LRC time tags, subtitle paths, sentence cutting and blank-line
 * collapsing. The LrcExport fixture then runs WriteLrcOneVoice and WriteLrcTwoVoices against a
 * FakeExport, whose voices return a chosen byte count per text. Each expected tag is the running
 * byte total divided by the byte rate. Finally a five-megabyte text checks memory use, and a run
 * with real espeak-ng voices checks that the tags rise and end at the sound's length.
 */
#include "core/failure.h"
#include "export/exportvoice.h"
#include "export/lrcwriter.h"
#include "export/renderers.h"
#include "export/subtitles/smiconverter.h"
#include "export/subtitles/subtitlepath.h"
#include "platform/espeakengine.h"
#include "speech/speechvoice.h"
#include "support/exportfakes.h"
#include "support/fakesoundsystem.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// clang reports AddressSanitizer through __has_feature. GCC defines __SANITIZE_ADDRESS__ instead,
// and the memory check tests both.
#define KORVO_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef KORVO_ADDRESS_SANITIZER
#define KORVO_ADDRESS_SANITIZER 0
#endif

using namespace korvo;
using test::FakeExport;

namespace {

// Lets an expected UTF-8 byte literal compare as a QByteArray. The bytes are taken up to the first
// NUL.
QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

// Peak resident memory of this process, in kB.
long peakKilobytes()
{
    // Linux reports the high-water mark of resident memory as VmHWM. Without the file or the line
    // the result is 0.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.simplified().split(' ').value(1).toLong();
    }
    return 0;
}

class LrcExport : public ::testing::Test
{
protected:
    QByteArray lrc() const
    {
        return test::readAll(world.path(QStringLiteral("talk.lrc")));
    }

    test::RecordingDialogs dialogs;
    FakeExport world;
    QString wav = world.path(QStringLiteral("talk.wav"));
};

} // namespace

TEST(DivideDecimalString, DividesDigitTextsOfAnyLength)
{
    const QString big = QStringLiteral("123456789012345678901234567890");
    struct Case
    {
        QString digits;
        qint32 divisor;
        QString quotient;
        QString remainder;
    };
    // The quotient keeps the input's width with leading zeros, so 47999 / 8000 gives 00005 with
    // remainder 7999. Empty input gives an empty quotient and an empty remainder.
    const Case cases[] = {
        {"160000", 32000, "000005", "0"},
        {"48000000", 8000, "00006000", "0"},
        {"47999", 8000, "00005", "7999"},
        {"0", 1, "0", "0"},
        {"7", 9, "0", "7"},
        {big, 97, QStringLiteral("1272750402189130710322005854").rightJustified(30, u'0'), "52"},
        // Intermediate values above 2^31 still divide exactly.
        {big, 2147483647, QStringLiteral("57489047325139272132").rightJustified(30, u'0'),
         "281742486"},
        {"", 7, "", ""},
    };
    for (const Case& c : cases) {
        const DecimalDivision result = DivideDecimalString(c.digits, c.divisor);
        EXPECT_EQ(result.quotient, c.quotient) << c.digits.toStdString() << " / " << c.divisor;
        EXPECT_EQ(result.remainder, c.remainder) << c.digits.toStdString() << " / " << c.divisor;
    }
    // A non-digit character or a zero divisor throws Failure rather than returning a result.
    EXPECT_THROW(DivideDecimalString(QStringLiteral("12a"), 7), Failure);
    EXPECT_THROW(DivideDecimalString(QStringLiteral("12"), 0), Failure);
}

TEST(LrcTimeTag, GivesMinutesSecondsAndRoundedMilliseconds)
{
    struct Case
    {
        qint64 position;
        qint32 bytesPerSecond;
        const char* tag;
    };
    // Seconds are position divided by bytesPerSecond. For example, 48000 / 32000 is 1.5 s, written
    // [00:01.500]. Minutes are not capped: 48000000 / 8000 is 6000 s, which is 100 minutes.
    const Case cases[] = {
        {0, 32000, "[00:00.000]"},
        {48000, 32000, "[00:01.500]"},
        {160000, 32000, "[00:05.000]"},
        {48000000, 8000, "[100:00.000]"},
        {8000 * 61 + 8, 8000, "[01:01.001]"},
        // Halves go to the even millisecond.
        {4, 8000, "[00:00.000]"},
        {12, 8000, "[00:00.002]"},
        {7995, 8000, "[00:00.999]"},
        // A millisecond count that rounds to 1000 is the next second.
        {7999, 8000, "[00:01.000]"},
        {8000 * 59 + 7999, 8000, "[01:00.000]"},
        {192000 * 3600 + 191999, 192000, "[60:01.000]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lrcTimeTag(c.position, c.bytesPerSecond), QString::fromLatin1(c.tag))
            << c.position << " at " << c.bytesPerSecond;
}

TEST(LrcPath, ReplacesTheExtensionAndNeverTheSoundFile)
{
    struct Case
    {
        const char* wav;
        const char* lrc;
    };
    // Only the file name's last suffix is replaced, whatever it is, and a dot in a folder name is
    // ignored. A sound already named .lrc gets .lrc appended so the subtitle cannot overwrite it.
    const Case cases[] = {
        {"/d/x/talk.wav", "/d/x/talk.lrc"},     {"/d/x/talk.WAV", "/d/x/talk.lrc"},
        {"/d/x.y/talk", "/d/x.y/talk.lrc"},     {"/d/x/talk.wave", "/d/x/talk.lrc"},
        {"/d/x/talk.lrc", "/d/x/talk.lrc.lrc"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(subtitlePath(QString::fromUtf8(c.wav), SubtitleKind::Lrc),
                  QString::fromUtf8(c.lrc))
            << c.wav;
    EXPECT_EQ(SmiPathFor(QStringLiteral("/d/x/talk.lrc")), QStringLiteral("/d/x/talk.smi"));
}

// The LRC's sentences in lower case without their marks, and the same as the text has them.
TEST(CutLrcSentences, CutsAtSentenceMarksAndLineEndsInLowerCase)
{
    struct Case
    {
        QString text;
        QStringList sentences;
        QStringList written;
    };
    // Sentences end at marks and line breaks. A full stop between digits does not cut, while one
    // after CJK or directly before a letter does. Repeated marks stay with their sentence. A last
    // sentence without a closing mark keeps a trailing CRLF in the LRC form, and the written form
    // keeps marks and quotes.
    const Case cases[] = {
        {"Good morning. How are you?\r\n我很好。",
         {"good morning", "how are you", "我很好"},
         {"Good morning.", "How are you?", "我很好。"}},
        {"Mr. Smith", {"mr", "smith\r\n"}, {"Mr.", "Smith"}},
        {"Mr.Smith went", {"mr", "smith went\r\n"}, {"Mr.", "Smith went"}},
        {"版本2.0", {"版本2.0\r\n"}, {"版本2.0"}},
        {"It costs 3.14 today", {"it costs 3.14 today\r\n"}, {"It costs 3.14 today"}},
        {"中文.English", {"中文", "english\r\n"}, {"中文.", "English"}},
        {"テスト.Test", {"テスト", "test\r\n"}, {"テスト.", "Test"}},
        {"好！！", {"好"}, {"好！！"}},
        {"No cutting mark here, at all; really: none",
         {"no cutting mark here, at all; really: none\r\n"},
         {"No cutting mark here, at all; really: none"}},
        {"He said “Hi!” and \"bye\"",
         {"he said hi", "and bye\r\n"},
         {"He said “Hi!”", "and \"bye\""}},
        {"\"Stop!\" \"Go!\"", {"stop", "go"}, {"\"Stop!\"", "\"Go!\""}},
        {"one\ntwo\rthree", {"one", "two", "three\r\n"}, {"one", "two", "three"}},
        {"  padded  。  ", {"padded"}, {"padded  。"}},
        // A text that starts with a full stop has nothing before it to look at.
        {"“.5 litres", {".5 litres\r\n"}, {"“.5 litres"}},
        // Cyrillic is beyond the ANSI code page of an English desktop.
        {"привет.мир", {"привет", "мир\r\n"}, {"привет.", "мир"}},
        // Lower case may take more code units than the text had.
        {"İSTANBUL! Ankara", {"i̇stanbul", "ankara\r\n"}, {"İSTANBUL!", "Ankara"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutLrcSentences(c.text, "windows-1252"), c.sentences) << c.text.toStdString();
        QStringList written;
        for (const LrcSentence& sentence : cutSubtitleSentences(c.text, "windows-1252"))
            written.append(sentence.written);
        EXPECT_EQ(written, c.written) << c.text.toStdString();
    }
    // The code page changes the cut: under windows-1252 the Cyrillic text splits at the full stop,
    // under windows-1251 it stays whole.
    EXPECT_EQ(cutLrcSentences(QStringLiteral("привет.мир"), "windows-1251"),
              QStringList{"привет.мир\r\n"});
}

TEST(CollapseBlankLines, RemovesOneEmptyLineInOnePass)
{
    struct Case
    {
        QString text;
        QString collapsed;
    };
    // Two CRLFs become one, while three or four become two. Bare LF line ends are left untouched.
    const Case cases[] = {
        {"a\r\n\r\nb", "a\r\nb"},
        {"a\r\n\r\n\r\nb", "a\r\n\r\nb"},
        {"a\r\n\r\n\r\n\r\nb", "a\r\n\r\nb"},
        {"a\r\nb\r\n", "a\r\nb\r\n"},
        {"a\n\nb", "a\n\nb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(collapseBlankLines(c.text), c.collapsed);
}

TEST_F(LrcExport, OneVoiceTimesEachSentenceFromTheBytesInTheFile)
{
    world.job.text = QStringLiteral("Good morning. How are you?\r\n我很好。");
    world.job.settings.exportLrc = -1;
    const QMap<QString, qint64> bytes = {
        {"good morning", 48000}, {"how are you", 48000}, {"我很好", 64000}};
    // Each sentence maps to its own byte count, and a text not in the map yields 0.
    world.mainVoice.audioBytes = [&bytes](const QString& text) {
        return bytes.value(text);
    };

    ASSERT_TRUE(WriteLrcOneVoice(world.context, world.job, wav));

    // The tags show 32000 bytes per second. 48000 bytes is 1.5 s, a further 48000 reaches 3.0 s,
    // and 64000 more reaches 5.0 s. That sum, 160000, is also the WAV's data size.
    EXPECT_EQ(lrc(), utf8("[00:00.000]good morning\r\n"
                          "[00:01.500]how are you\r\n"
                          "[00:03.000]\xE6\x88\x91\xE5\xBE\x88\xE5\xA5\xBD\r\n"
                          "[00:05.000]"));
    EXPECT_EQ(test::readWaveSizes(wav).dataSize, 160000u);
    // The closing empty text is spoken without the pitch prefix.
    EXPECT_EQ(world.log.last().text, QString());
    EXPECT_EQ(world.progress.labels.last(), QStringLiteral("100% [wav]"));
    // The window is disabled while the export runs and enabled again afterwards, and the voice's
    // stream is released.
    EXPECT_EQ(world.progress.windowStates, (QList<bool>{false, true}));
    EXPECT_EQ(world.mainVoice.stream, nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// The LRC shows each sentence in lower case without its marks; the other subtitle kinds show
// it as the text has it.
TEST_F(LrcExport, OneVoiceCuesKeepTheTextAsWritten)
{
    world.job.text =
        QStringLiteral("Camels cross the desert\u2014slowly. \u201CWater?\u201D she asked.\r\n"
                       "\u6C34\u5728\u54EA\u91CC\uFF1F\uFF01 Mr.Smith\r\n");
    world.job.settings.exportLrc = -1;
    world.job.settings.exportSrt = -1;
    world.mainVoice.audioBytes = [](const QString& text) {
        // Each non-empty piece lasts exactly one second, so the tags count the sentences. The
        // closing empty text adds nothing, leaving the last tag at 6.000.
        return text.isEmpty() ? 0 : 32000;
    };

    ASSERT_TRUE(WriteLrcOneVoice(world.context, world.job, wav));

    EXPECT_EQ(lrc(), utf8("[00:00.000]camels cross the desert\xE2\x80\x94slowly\r\n"
                          "[00:01.000]water\r\n"
                          "[00:02.000]she asked\r\n"
                          "[00:03.000]\xE6\xB0\xB4\xE5\x9C\xA8\xE5\x93\xAA\xE9\x87\x8C\r\n"
                          "[00:04.000]mr\r\n"
                          "[00:05.000]smith\r\n"
                          "[00:06.000]"));
    const QString srt = QString::fromUtf8(test::readAll(world.path(QStringLiteral("talk.srt"))));
    QStringList cues;
    for (const QString& cue : srt.split(QStringLiteral("\r\n\r\n"), Qt::SkipEmptyParts))
        cues.append(cue.section(QStringLiteral("\r\n"), 2));
    EXPECT_EQ(cues, (QStringList{QStringLiteral("Camels cross the desert\u2014slowly."),
                                 QStringLiteral("\u201CWater?\u201D"), QStringLiteral("she asked."),
                                 QStringLiteral("\u6C34\u5728\u54EA\u91CC\uFF1F\uFF01"),
                                 QStringLiteral("Mr."), QStringLiteral("Smith")}));
}

TEST_F(LrcExport, OneVoiceTextWithoutMarksIsOneLineAndItsLineEndCollapses)
{
    world.job.text = QStringLiteral("Hello World");
    world.job.settings.exportLrc = -1;
    // The last sentence is hello world plus CRLF, 13 code units. 13 × 3200 = 41600 bytes, which is
    // 1.3 s at 32000 bytes per second.
    world.mainVoice.audioBytes = [](const QString& text) {
        return 3200 * text.size();
    };

    ASSERT_TRUE(WriteLrcOneVoice(world.context, world.job, wav));

    EXPECT_EQ(lrc(), utf8("[00:00.000]hello world\r\n[00:01.300]"));
}

TEST_F(LrcExport, TwoVoicesGiveEachLineOrHalfItsOwnTimedLine)
{
    struct Case
    {
        const char* what;
        qint16 leftRight;
        QString text;
        QByteArray lrc;
    };
    const Case cases[] = {
        {"top-down", 0, QStringLiteral("Hello\r\n\r\n你好"),
         utf8("[00:00.000]Hello\r\n[00:02.500]\xE4\xBD\xA0\xE5\xA5\xBD\r\n[00:03.500]\r\n")},
        {"top-down keeps the text but not its spaces", 0, QStringLiteral("  a b  \r\nc"),
         utf8("[00:00.000]a b\r\n[00:02.500]c\r\n[00:03.000]\r\n")},
        {"left-right", 1, QStringLiteral("Hi 你好\r\n12345\r\n早 good"),
         utf8("[00:00.000]Hi\r\n[00:01.000]\xE4\xBD\xA0\xE5\xA5\xBD\r\n"
              "[00:02.000]\xE6\x97\xA9\r\n[00:02.500]good\r\n[00:04.500]\r\n")},
    };
    for (const Case& c : cases) {
        FakeExport other;
        other.job.text = c.text;
        other.job.settings.exportLrc = -1;
        other.job.settings.leftRightLayout = c.leftRight;
        other.job.settings.voice1Name = QStringLiteral("EN_US_English");
        other.job.settings.voice2Name = QStringLiteral("CN_Mandarin");
        // Each code unit lasts half a second at 32000 bytes per second, for example Hello is 2.5
        // s. Blank lines and the digits-only line add no tag, and the two-voice LRC ends its
        // closing tag with CRLF.
        other.mainVoice.audioBytes = [](const QString& text) {
            return 16000 * text.size();
        };
        // The second voice comes from the factory, so it gets the same byte rule as the main
        // voice.
        other.factory.audioBytes = other.mainVoice.audioBytes;
        const QString path = other.path(QStringLiteral("talk.wav"));

        ASSERT_TRUE(WriteLrcTwoVoices(other.context, other.job, path)) << c.what;

        EXPECT_EQ(test::readAll(other.path(QStringLiteral("talk.lrc"))), c.lrc) << c.what;
        EXPECT_EQ(other.progress.labels.last(), QStringLiteral("100% [wav]")) << c.what;
    }
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

TEST_F(LrcExport, SmiOnlyLeavesTheUsersLrcFileAlone)
{
    const QString beside = world.path(QStringLiteral("talk.lrc"));
    test::writeAll(beside, "the user's own lyrics");
    world.job.text = QStringLiteral("Hello. World");
    world.job.settings.exportLrc = 0;
    world.job.settings.exportSmi = -1;
    world.mainVoice.audioBytes = [](const QString& text) {
        return 320 * text.size();
    };
    QStringList converted;
    // Records each LRC handed to the converter and writes a marked SMI beside it. The test can
    // therefore tell which LRC was converted.
    world.context.convertLrcToSmi = [&converted](const QString& lrcPath) {
        converted.append(lrcPath);
        test::writeAll(SmiPathFor(lrcPath), "SMI of " + test::readAll(lrcPath));
    };

    ASSERT_TRUE(WriteLrcOneVoice(world.context, world.job, wav));

    ASSERT_EQ(converted.size(), 1);
    // With only SMI wanted, a talk.lrc in another folder is converted and then removed. The user's
    // file beside the sound keeps its content.
    EXPECT_NE(converted[0], beside);
    EXPECT_EQ(QFileInfo(converted[0]).fileName(), QStringLiteral("talk.lrc"));
    EXPECT_FALSE(QFileInfo::exists(converted[0]));
    EXPECT_EQ(test::readAll(beside), "the user's own lyrics");
    EXPECT_EQ(test::readAll(world.path(QStringLiteral("talk.smi"))),
              utf8("SMI of [00:00.000]hello\r\n[00:00.050]world\r\n[00:00.120]"));

    // With LRC wanted too, the LRC beside the sound is the one converted.
    converted.clear();
    world.job.settings.exportLrc = -1;
    ASSERT_TRUE(WriteLrcOneVoice(world.context, world.job, wav));
    EXPECT_EQ(converted, QStringList{beside});
    EXPECT_EQ(lrc(), utf8("[00:00.000]hello\r\n[00:00.050]world\r\n[00:00.120]"));
}

TEST_F(LrcExport, FailuresAreShownAndTheWaveFileStaysValid)
{
    struct Case
    {
        const char* what;
        QString text;
        bool lrcIsFolder;
        QString message;
    };
    // An empty expected message matches any dialog text, so the first row only requires some
    // critical dialog.
    const Case cases[] = {
        {"broken mark-up", QStringLiteral("fine. then a < b"), false, QString()},
        {"the LRC name is taken by a folder", QStringLiteral("fine"), true,
         QStringLiteral("talk.lrc")},
    };
    for (const Case& c : cases) {
        FakeExport other;
        other.job.text = c.text;
        other.job.settings.exportLrc = -1;
        if (c.lrcIsFolder)
            QDir(other.folder.path()).mkdir(QStringLiteral("talk.lrc"));
        const QString path = other.path(QStringLiteral("talk.wav"));
        dialogs.shown.clear();

        // A failure returns false after showing one critical dialog. It still leaves a WAV whose
        // header matches its data, the window enabled and the stream released.
        EXPECT_FALSE(WriteLrcOneVoice(other.context, other.job, path)) << c.what;

        ASSERT_EQ(dialogs.shown.size(), 1) << c.what;
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical) << c.what;
        EXPECT_TRUE(dialogs.shown[0].text.contains(c.message)) << c.what;
        const test::WaveSizes sizes = test::readWaveSizes(path);
        EXPECT_EQ(sizes.fileSize, 44 + qint64(sizes.dataSize)) << c.what;
        EXPECT_TRUE(other.progress.windowEnabled) << c.what;
        EXPECT_EQ(other.mainVoice.stream, nullptr) << c.what;
    }
}

TEST_F(LrcExport, FiveMegabytesOfBilingualLinesWithBoundedMemory)
{
    QString text;
    // Each pair of lines holds one bilingual line and one line of digits. The text grows until it
    // holds 2.5 million code units, which is 5 MB at two bytes each.
    const QString line =
        QStringLiteral("Line %1 of a long bilingual lesson text 这是一篇很长的双语课文的第%1行\r\n"
                       "1234567890 1234567890\r\n");
    int lines = 0;
    while (text.size() < 5 * 1024 * 1024 / 2)
        text += line.arg(++lines);
    world.job.text = text;
    world.job.settings.exportLrc = -1;
    world.job.settings.leftRightLayout = 1;
    world.job.settings.voice1Name = QStringLiteral("EN_US_English");
    world.job.settings.voice2Name = QStringLiteral("CN_Mandarin");
    // Every piece is two bytes. The two halves of each bilingual line give 4 × lines bytes in
    // total, which sets the last tag.
    world.mainVoice.audioBytes = [](const QString&) {
        return 2;
    };
    world.factory.audioBytes = world.mainVoice.audioBytes;
    [[maybe_unused]] const long before = peakKilobytes();

    ASSERT_TRUE(WriteLrcTwoVoices(world.context, world.job, wav));

    // Lines of digits only cannot be split and are left out.
    EXPECT_EQ(world.log.size(), 2 * lines + 1);
    const QByteArray written = lrc();
    EXPECT_EQ(written.count("\r\n"), 2 * lines + 1);
    EXPECT_TRUE(written.endsWith(lrcTimeTag(4 * lines, 32000).toUtf8() + "\r\n"));
    // Text, its lines and the subtitle text are each a few times the text's size at most.
    // (AddressSanitizer keeps freed memory aside, so there the bound says nothing.)
#if !defined(__SANITIZE_ADDRESS__) && !KORVO_ADDRESS_SANITIZER
    EXPECT_LT(peakKilobytes() - before, 120 * 1024);
#endif
}

TEST(LrcWithSpeech, TwoRealVoicesGiveRisingTagsEndingAtTheSoundsLength)
{
    test::RecordingDialogs dialogs;
    test::FakeSoundSystem sound;
    SpeechVoice main(EspeakEngine::instance(), sound);
    SpeechExportVoice mainVoice(main);
    test::RecordingProgress progress;
    ExportContext context(mainVoice, progress);
    context.newVoice = [&sound] {
        return std::make_unique<SpeechExportVoice>(
            std::make_unique<SpeechVoice>(EspeakEngine::instance(), sound));
    };
    ExportRequest job;
    job.text = QStringLiteral("Hello 你好\r\nGood morning 早上好\r\nThank you 谢谢");
    job.settings.wavFormat = 18; // 22 kHz 16-bit mono
    job.settings.exportLrc = -1;
    job.settings.twoVoices = 1;
    job.settings.leftRightLayout = 1;
    job.settings.voice1Name = QStringLiteral("EN_US_English");
    job.settings.voice2Name = QStringLiteral("CN_Mandarin");
    QTemporaryDir folder;
    const QString wav = folder.filePath(QStringLiteral("lesson.wav"));

    ASSERT_TRUE(WriteLrcTwoVoices(context, job, wav));
    ASSERT_TRUE(dialogs.shown.isEmpty()) << dialogs.shown.value(0).text.toStdString();

    const QString lrc = QString::fromUtf8(test::readAll(folder.filePath("lesson.lrc")));
    // Captures minutes, seconds, milliseconds and the text, so each tag can be turned into
    // milliseconds.
    const QRegularExpression tag(QStringLiteral("^\\[(\\d+):(\\d\\d)\\.(\\d\\d\\d)\\](.*)$"));
    QList<qint64> times;
    QStringList texts;
    for (const QString& line : lrc.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = tag.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        times.append(match.captured(1).toLongLong() * 60000 + match.captured(2).toInt() * 1000 +
                     match.captured(3).toInt());
        texts.append(match.captured(4));
    }
    EXPECT_EQ(texts,
              (QStringList{"Hello", "你好", "Good morning", "早上好", "Thank you", "谢谢", ""}));
    // Each tag must be later than the one before, so no half may take zero time.
    for (int i = 1; i < times.size(); ++i)
        EXPECT_GT(times[i], times[i - 1]) << "line " << i;
    const test::WaveSizes sizes = test::readWaveSizes(wav);
    EXPECT_EQ(sizes.fileSize, 44 + qint64(sizes.dataSize));
    ASSERT_GT(sizes.byteRate, 0u);
    const double duration = sizes.dataSize * 1000.0 / sizes.byteRate;
    // The tags are rounded to milliseconds, so the last one must lie within one millisecond of the
    // sound's length as computed from the data size and the byte rate.
    EXPECT_NEAR(double(times.last()), duration, 1.0);
}
