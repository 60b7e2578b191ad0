/*
 * Checks the one-line settings file. Its four comma-separated numbers give a voice index, the WAV
 * format, the MP3 quality digit and the MP3 output flag. The apply helper passes one line to
 * SettingsFile::applyLine and turns a thrown Failure into its number, so each table row can state
 * the selected voice, the resulting ExportSettings and the failure together. Loading reads only
 * the first line and keeps the defaults when the file is missing or a line is rejected as a whole.
 * Empty or unreadable files throw. Saving creates missing folders, and a failed save leaves
 * whatever is already at the path as it was.
 */
#include "app/settingsfile.h"
#include "core/failure.h"

#include "support/qtprinters.h"
#include "support/testfiles.h"
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Voice stays -1 unless the select callback ran, and failure stays 0 unless a Failure was thrown.
struct Applied
{
    int voice = -1;
    ExportSettings settings;
    long failure = 0;
};

// voiceCount defaults to 3, so indexes 0 to 2 can be selected and 3 is past the list.
Applied apply(const QByteArray& line, int voiceCount = 3)
{
    Applied result;
    try {
        SettingsFile::applyLine(
            line, voiceCount, [&](int index) { result.voice = index; }, result.settings);
    } catch (const Failure& failure) {
        result.failure = failure.number();
    }
    return result;
}

} // namespace

TEST(SettingsFile, LinesApplyAsTheFieldsSay)
{
    struct Case
    {
        const char* line;
        int voice;
        int wavFormat;
        const char* mp3Quality;
        int outputMp3;
        long failure;
    };
    // Fields hold decimal numbers with an optional leading sign and at most one point, and halves
    // round to even. In the first two rows, a format of 40 comes out as 35 and a quality of 15 as
    // -V0. A line rejected as a whole keeps the defaults: no voice, 35, -V0 and 1.
    const Case cases[] = {
        {"2,40,7,0", 2, 35, "-V7", 0, 0},
        {"2,12,15,1", 2, 12, "-V0", 1, 0},
        {"-1,35,0,1", -1, 35, "-V0", 1, 0},
        {"3,20,4,0", -1, 20, "-V4", 0, 0}, // voice index past the list
        {"+1,0,9,1", 1, 0, "-V9", 1, 0},
        {"0.5,20,3,0", 0, 20, "-V3", 0, 0}, // halves round to even
        {"1.5,20,3,0", 2, 20, "-V3", 0, 0},
        {"2.5,20,3,0", -1, 20, "-V3", 0, 0}, // past the last index before rounding
        {"0,20,3,2.5", 0, 20, "-V3", 2, 0},
        {"0,35.5,3,0", 0, 35, "-V3", 0, 0},
        {"0,.,3,0", 0, 0, "-V3", 0, 0},
        {",,,1", 0, 0, "-V0", 1, 0},     // empty fields count as 0
        {",,-0,1", 0, 0, "-V0", 1, 0},   // "-0" is digit 0
        {"1,2,3,.4", 1, 2, "-V3", 0, 0}, // a point may start or end the digits
        {"1,2,3,4.", 1, 2, "-V3", 4, 0},
        {"-1,2,3,4", -1, 2, "-V3", 4, 0},
        {",-32768.5,3,0", 0, -32768, "-V3", 0, 0}, // no lower bound inside 16 bits
        // Ignored as a whole: the defaults stay.
        {"1,35,0", -1, 35, "-V0", 1, 0},
        {"1,35,x,1", -1, 35, "-V0", 1, 0},
        {"1,-35,0,1", -1, 35, "-V0", 1, 0},
        {"1,35,0,1,5", -1, 35, "-V0", 1, 0},
        {"1.5,20.5,0,1", -1, 35, "-V0", 1, 0},
        {"1, 35,0,1", -1, 35, "-V0", 1, 0},
        {",,,", -1, 35, "-V0", 1, 0},
        {"1,+2,3,4", -1, 35, "-V0", 1, 0}, // a sign after the start
        {"1,2,3,4e1", -1, 35, "-V0", 1, 0},
        {"1.2,3.4,5,6", -1, 35, "-V0", 1, 0}, // two points
        {"1,2,3,4x", -1, 35, "-V0", 1, 0},
        {"1,2,3,-", -1, 35, "-V0", 1, 0},
        {"1,2,3,4\r", -1, 35, "-V0", 1, 0},
        {"", -1, 35, "-V0", 1, 0},
        // Field 4 fails after the first three fields were applied.
        {"1,30,0,", 1, 30, "-V0", 1, 13},
        {"1,30,5,99999", 1, 30, "-V5", 1, 6},
        // Field 2 outside 16 bits fails before fields 3 and 4.
        {",-40000,0,0", 0, 35, "-V0", 1, 6},
        {",-32769,5,0", 0, 35, "-V0", 1, 6},
    };
    for (const Case& c : cases) {
        const Applied result = apply(c.line);
        EXPECT_EQ(result.voice, c.voice) << c.line;
        EXPECT_EQ(result.settings.wavFormat, c.wavFormat) << c.line;
        EXPECT_EQ(result.settings.mp3Quality, QLatin1String(c.mp3Quality)) << c.line;
        EXPECT_EQ(result.settings.outputMp3, c.outputMp3) << c.line;
        EXPECT_EQ(result.failure, c.failure) << c.line;
    }
}

TEST(SettingsFile, NoVoicesSelectsNothing)
{
    // With an empty voice list even index 0 is past the end, so nothing is selected.
    EXPECT_EQ(apply("0,35,0,1", 0).voice, -1);
}

TEST(SettingsFile, ReadsOnlyTheFirstLineOfAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.dat"));
    int voice = -1;
    ExportSettings settings;
    const auto select = [&](int index) {
        voice = index;
    };

    // No Failure is thrown for a missing file, the callback does not run, and wavFormat keeps its
    // default of 35.
    LoadSettingsFile(path, 3, select, settings); // missing: nothing happens
    EXPECT_EQ(voice, -1);
    EXPECT_EQ(settings.wavFormat, 35);

    // Only "1,30,4,0" is applied; the second line would have given voice 2 and format 31.
    test::writeAll(path, "1,30,4,0\r\n2,31,5,1\r\n");
    LoadSettingsFile(path, 3, select, settings);
    EXPECT_EQ(voice, 1);
    EXPECT_EQ(settings.wavFormat, 30);
    EXPECT_EQ(settings.mp3Quality, QStringLiteral("-V4"));
    EXPECT_EQ(settings.outputMp3, 0);
}

TEST(SettingsFile, UnreadableFilesFailWithADescription)
{
    QTemporaryDir dir;
    const QString empty = dir.filePath(QStringLiteral("empty.dat"));
    test::writeAll(empty, "");
    const QString folder = dir.filePath(QStringLiteral("folder.dat"));
    QDir().mkpath(folder);

    // An empty file and a folder must both throw a Failure with a description and leave wavFormat
    // at 35; reaching ADD_FAILURE means nothing was thrown.
    for (const QString& path : {empty, folder}) {
        ExportSettings settings;
        try {
            LoadSettingsFile(
                path, 3, [](int) {}, settings);
            ADD_FAILURE() << path.toStdString();
        } catch (const Failure& failure) {
            EXPECT_FALSE(failure.description().isEmpty());
        }
        EXPECT_EQ(settings.wavFormat, 35);
    }
}

TEST(SettingsFile, LargeAndRandomFilesChangeNothingOrFailCleanly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("setting.dat"));
    QByteArray noise(10 * 1024 * 1024, '\0');
    // A fixed seed makes the 10 MiB of noise the same on every run.
    QRandomGenerator generator(42);
    for (char& byte : noise)
        byte = static_cast<char>(generator.bounded(256));
    const QByteArray digits(10 * 1024 * 1024, '7');
    // A thousand digits overflow a double to infinity, which is how the rows reach each field's
    // bounds. As the voice, it is past the list. As a negative format, it fails with 6 before
    // fields 3 and 4. As the last field, it fails with 6 after voice 1 and format 2 were applied.
    const QByteArray aThousand(1000, '7'); // more than a double holds

    struct Case
    {
        QByteArray content;
        long failure;
        int voice;
        int wavFormat;
    };
    const Case cases[] = {
        {noise, 0, -1, 35},
        {digits + ",1,2,3", 0, -1, 1}, // voice index far past the list
        {digits + "x", 0, -1, 35},     // one wrong character at the very end
        {"1" + aThousand + ".5.", 0, -1, 35},
        {",-" + aThousand + ",0,0", 6, 0, 35}, // -infinity as the format
        {"1,2,3," + aThousand, 6, 1, 2},
    };
    for (const Case& c : cases) {
        test::writeAll(path, c.content);
        ExportSettings settings;
        int voice = -1;
        long failure = 0;
        try {
            LoadSettingsFile(
                path, 3, [&](int index) { voice = index; }, settings);
        } catch (const Failure& caught) {
            failure = caught.number();
        }
        EXPECT_EQ(failure, c.failure) << c.content.left(12).constData();
        EXPECT_EQ(voice, c.voice);
        EXPECT_EQ(settings.wavFormat, c.wavFormat);
    }
}

TEST(SettingsFile, SaveCreatesTheFolderAndWritesOneLine)
{
    QTemporaryDir dir;
    // Neither config nor korvo exists yet. The default settings are written as voice 3, format 35,
    // quality digit 0 and MP3 flag 1, ending in CR LF.
    const QString path = dir.filePath(QStringLiteral("config/korvo/setting.dat"));
    ExportSettings settings;
    SaveSettingsFile(path, 3, settings);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("3,35,0,1\r\n"));

    settings.wavFormat = 12;
    settings.mp3Quality = QStringLiteral("-V7");
    settings.outputMp3 = 0;
    // The quality -V7 is written as its digit and loads back as -V7; the voice is saved as -1, so
    // the callback is not expected to change voice from 0.
    SaveSettingsFile(path, -1, settings);
    int voice = 0;
    ExportSettings loaded;
    LoadSettingsFile(
        path, 3, [&](int index) { voice = index; }, loaded);
    EXPECT_EQ(voice, 0); // -1 selects nothing
    EXPECT_EQ(loaded.wavFormat, 12);
    EXPECT_EQ(loaded.mp3Quality, QStringLiteral("-V7"));
    EXPECT_EQ(loaded.outputMp3, 0);

    SaveSettingsFile(QString(), 1, settings); // never loaded: nothing to write
}

TEST(SettingsFile, SaveThatCannotWriteFailsAndKeepsWhatWasThere)
{
    QTemporaryDir dir;
    // A plain file named blocker stands where a folder is needed, and taken is a folder already
    // holding content where the file should go; both saves must throw, and afterwards the folder
    // and the file's bytes must be unchanged.
    test::writeAll(dir.filePath(QStringLiteral("blocker")), "not a folder");
    const QString underFile = dir.filePath(QStringLiteral("blocker/korvo/setting.dat"));
    const QString isFolder = dir.filePath(QStringLiteral("taken"));
    QDir().mkpath(isFolder + QStringLiteral("/inside"));

    for (const QString& path : {underFile, isFolder}) {
        EXPECT_THROW(SaveSettingsFile(path, 1, ExportSettings{}), Failure) << path.toStdString();
    }
    EXPECT_TRUE(QFileInfo(isFolder + QStringLiteral("/inside")).isDir());
    QFile blocker(dir.filePath(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::ReadOnly));
    EXPECT_EQ(blocker.readAll(), QByteArray("not a folder"));
}
