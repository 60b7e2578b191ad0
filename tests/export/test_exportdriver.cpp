/*
 * Tests the export driver and the export command together, from the text check through the file
 * and options dialogs to the written files and the final report. The Driving fixture wires an
 * ExportCommand to an ExportDriver over fake voices, a recording dialog stub and a test host. Each
 * test sets the host's text and an options callback, queues a file name for the recorded file
 * dialog, and then checks which dialogs were shown, which files are in a temporary folder, and how
 * shutdown, the journal and the progress display ended. The RealExport tests call driver.run
 * directly with real espeak-ng voices, real SMI conversion and lame.
 */
#include "core/longoperation.h"
#include "core/messages.h"
#include "export/exportcommand.h"
#include "export/exportdriver.h"
#include "export/exportvoice.h"
#include "mp3/runencoder.h"
#include "platform/espeakengine.h"
#include "speech/speechvoice.h"
#include "support/exportfakes.h"
#include "support/fakesoundsystem.h"
#include "support/otherprocessworkfolder.h"
#include "support/qtprinters.h"
#include "support/realexporttest.h"
#include "support/recordingdialogs.h"
#include "support/subtitleprobe.h"
#include "support/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <string>

using namespace korvo;

namespace {

// Keeps the shown dialogs' texts in their order and drops their icons, so a test can compare the
// messages as one list.
QStringList shownTexts(const test::RecordingDialogs& dialogs)
{
    QStringList texts;
    for (const auto& shown : dialogs.shown)
        texts.append(shown.text);
    return texts;
}

// The header tells the truth about the data that is there.
void expectCompleteWave(const QString& path)
{
    const test::WaveSizes sizes = test::readWaveSizes(path);
    EXPECT_GE(sizes.fileSize, 44) << path.toStdString();
    // With a plain 44-byte header, 1000 bytes of data give a 1044-byte file. The RIFF size leaves
    // out the 8 bytes of the RIFF tag and size field, so here it is 1036.
    EXPECT_EQ(sizes.fileSize, 44 + qint64(sizes.dataSize)) << path.toStdString();
    EXPECT_EQ(qint64(sizes.riffSize), sizes.fileSize - 8) << path.toStdString();
}

// Accepts a file of more than 100 bytes that starts with an ID3 tag, or with an MPEG frame sync: a
// first byte of 0xFF and the top three bits of the second byte set. The size check also guarantees
// that bytes[1] exists.
bool looksLikeMp3(const QString& path)
{
    const QByteArray bytes = test::readAll(path);
    return bytes.size() > 100 && (bytes.startsWith("ID3") ||
                                  (quint8(bytes[0]) == 0xFF && (quint8(bytes[1]) & 0xE0) == 0xE0));
}

// PATH without lame for as long as this lives.
class NoLameOnPath
{
public:
    // m_empty is declared before m_path, so the folder exists before m_path reads its path. C++
    // destroys members in reverse order, so m_path goes before the folder is removed.
    NoLameOnPath() : m_path(m_empty.path().toLocal8Bit()) {}

private:
    QTemporaryDir m_empty;
    test::PathOverride m_path;
};

// An export through the driver with fake voices; the options dialog answers with options.
class Driving : public ::testing::Test
{
protected:
    Driving()
    {
        // The driver gets its voices from the fake world's factory and lookup. The host saves into
        // the test folder unless a test changes it.
        driver.setVoiceSources(world.context.newVoice, world.context.findVoice);
        host.settings.wavFormat = 14;
        host.folder = world.folder.path();
    }

    // Exports to name in the test folder.
    void exportTo(const QString& name)
    {
        // Each call queues one answer for the recorded file dialog. An empty name queues a null
        // string, which the tests treat as a cancelled dialog. The command always exports with the
        // single voice name EN_US_English and no parent widget.
        dialogs.fileNames.append(name.isEmpty() ? QString() : world.path(name));
        command.ExportAudio(host.draft(), {QStringLiteral("EN_US_English")}, nullptr);
    }
    QStringList folderEntries() const
    {
        // Hidden files and folders are listed as well, sorted by name, so leftover work folders or
        // temporary files make an exact comparison fail.
        return QDir(world.folder.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    // Members are built in declaration order: host needs world, driver needs host, and command
    // needs driver and host's fields, so command must stay last.
    test::RecordingDialogs dialogs;
    test::FakeExport world;
    test::ExportTestHost host{world.mainVoice, world.progress};
    ExportDriver driver{host};
    std::function<void(ExportSettings&)> options = [](ExportSettings&) {
    };
    bool cancelOptions = false;
    int optionsShown = 0;
    // Stands in for the options dialog. It counts its calls, lets the test change the settings
    // through options, and reports a cancel by setting dialogCancelled to -1 when cancelOptions is
    // set.
    ExportCommand command{
        driver,
        [this](ExportSettings& settings, SmiStyle&, const QStringList&, QWidget*) {
            ++optionsShown;
            options(settings);
            settings.dialogCancelled = cancelOptions ? -1 : 0;
        },
        host.settings, host.style, host.folder};
};

} // namespace

TEST_F(Driving, TextIsCheckedBeforeAnyDialog)
{
    // Empty text gives message 12. Text whose first non-space character is a mark gives message 13
    // and opens no file dialog. Spaces only, or a mark after a line break, reach the file dialog.
    const struct
    {
        const char* text;
        qint32 message; // 0: the file dialog opens
    } cases[] = {
        {"", 12},           {"  ，你好", 13},           {". Start", 13},
        {"？", 13},         {"Hello, world. Fine?", 0}, {"   ", 0}, // spaces only pass
        {"\r\n, later", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        dialogs.shown.clear();
        dialogs.fileDialogs.clear();
        host.text = QString::fromUtf8(c.text);
        // The empty name cancels the file dialog, so even the passing rows stop before the options
        // dialog. That is why optionsShown stays 0 and the folder stays empty.
        exportTo(QString()); // cancelled
        EXPECT_EQ(shownTexts(dialogs),
                  c.message ? QStringList{messageText(c.message)} : QStringList{});
        EXPECT_EQ(dialogs.fileDialogs.size(), c.message ? 0 : 1);
    }
    EXPECT_EQ(optionsShown, 0);
    EXPECT_TRUE(folderEntries().isEmpty());
}

TEST_F(Driving, TheLastKindIsOfferedFirstAndTheChosenNameDecidesTheKind)
{
    // outputMp3 chooses the filter that is offered first. Afterwards the chosen suffix sets
    // outputMp3, ignoring case. A missing or unknown suffix such as .ogg gives 0.
    const struct
    {
        qint16 outputMp3;
        const char* chosen;
        const char* firstFilter;
        qint16 outputMp3After;
    } cases[] = {
        {1, "talk.mp3", "(*.mp3)", 1}, {0, "talk.MP3", "(*.wav)", 1},
        {1, "talk.wav", "(*.mp3)", 0}, {1, "talk", "(*.mp3)", 0}, // becomes talk.wav
        {0, "talk.ogg", "(*.wav)", 0},
    };
    // Every row ends at the options dialog, so only the dialog arguments and the remembered kind
    // and folder are checked.
    cancelOptions = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        dialogs.fileDialogs.clear();
        host.settings.outputMp3 = c.outputMp3;
        host.folder = QStringLiteral("/somewhere/else");
        exportTo(QString::fromUtf8(c.chosen));
        ASSERT_EQ(dialogs.fileDialogs.size(), 1);
        // The recorded arguments are the title, the starting path in the host folder ending in
        // Untitled, and the filter string.
        EXPECT_EQ(dialogs.fileDialogs[0][0], messageText(14));
        EXPECT_TRUE(dialogs.fileDialogs[0][1].endsWith(QStringLiteral("/somewhere/else/Untitled")))
            << dialogs.fileDialogs[0][1].toStdString();
        EXPECT_TRUE(dialogs.fileDialogs[0][2].startsWith(QString::fromUtf8(c.firstFilter)))
            << dialogs.fileDialogs[0][2].toStdString();
        EXPECT_EQ(host.settings.outputMp3, c.outputMp3After);
        // After a name is chosen, the host's folder becomes that file's folder, even though the
        // options were cancelled afterwards.
        EXPECT_EQ(host.folder, world.folder.path());
    }
    // Cancelled options: nothing written, nothing said, no reading ended.
    EXPECT_TRUE(folderEntries().isEmpty());
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(host.events.isEmpty());
}

// With shutdown asked for, nothing waits for a click: a failure goes to the system journal.
// A power-off the system refuses is told, with everything that was held back.
TEST_F(Driving, OutcomeIsReportedOrTheComputerTurnedOff)
{
    // Each row gives the text, the target, whether shutdown is asked for and whether the system
    // accepts it, the expected message, whether the renderer shows its own error, the expected
    // power-off count, and whether a journal note is written.
    const struct
    {
        const char* text;
        const char* target;
        bool shutdown;
        bool shutdownStarts;
        qint32 message; // 0: nothing shown
        bool rendererError;
        int powerOffs;
        bool journal;
    } cases[] = {
        {"Hello there.", "a.wav", false, true, 15, false, 0, false},
        {"Hello there.", "b.wav", true, true, 0, false, 1, false},
        {"Broken <pitch mark-up", "c.wav", false, true, 16, true, 0, false},
        {"Broken <pitch mark-up", "d.wav", true, true, 0, false, 1, true},
        {"Hello there.", "e.wav", true, false, 15, false, 1, false}, // power-off refused
        {"Broken <pitch mark-up", "e2.wav", true, false, 16, true, 1, true},
        {"Hello there.", "f.mp3", false, true, 17, false, 0, false},
        {"Hello there.", "g.mp3", true, true, 0, false, 1, false},
        {"Broken <pitch mark-up", "h.mp3", false, true, 18, true, 0, false},
        {"Broken <pitch mark-up", "i.mp3", true, true, 0, false, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        dialogs.shown.clear();
        // The fixture is shared by all rows, so the shutdown counters and the journal are reset
        // each time.
        host.shutdown.requests = 0;
        host.shutdown.journal.clear();
        host.shutdown.startable = c.shutdownStarts;
        host.text = QString::fromUtf8(c.text);
        options = [&c](ExportSettings& settings) {
            settings.shutdownWhenDone = c.shutdown;
        };
        exportTo(QString::fromUtf8(c.target));
        QStringList expected;
        if (c.message != 0) {
            expected.append(messageText(c.message));
            // A refused power-off appends message 152 and the system's reason to the outcome
            // message, separated by a blank line.
            if (!c.shutdownStarts)
                expected.last() +=
                    QStringLiteral("\n\n") + messageText(152) + QStringLiteral("\nAccess denied");
        }
        QStringList shown = shownTexts(dialogs);
        // When the renderer fails, its own critical dialog comes first. It is removed so that the
        // rest can be compared with the expected outcome message.
        if (c.rendererError) {
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical);
            shown.removeFirst();
        }
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(host.shutdown.requests, c.powerOffs);
        if (c.journal) {
            // The outcome, the target and what the renderer would have shown.
            ASSERT_EQ(host.shutdown.journal.size(), 1);
            const QString note = host.shutdown.journal[0];
            // The note starts with the failure message for the target's kind (18 for MP3, 16 for
            // WAV). It names the full target path and has at least one line break after which the
            // renderer's text follows.
            EXPECT_TRUE(note.startsWith(messageText(isMp3Target(c.target) ? 18 : 16)))
                << note.toStdString();
            EXPECT_TRUE(note.contains(world.path(QString::fromUtf8(c.target))));
            EXPECT_GE(note.count(u'\n'), 1) << note.toStdString();
        } else {
            EXPECT_TRUE(host.shutdown.journal.isEmpty());
        }
        // The display is gone and the window usable again.
        EXPECT_FALSE(world.progress.frameVisible || world.progress.barVisible ||
                     world.progress.labelVisible);
        EXPECT_TRUE(world.progress.windowEnabled);
        EXPECT_TRUE(host.highlight);
    }
}

TEST_F(Driving, ReadingEndsBeforeTheExportAndItsSentencesMoveNothing)
{
    QList<bool> highlightWhileSpeaking;
    // Each spoken piece is logged as an event and records the highlight state at that moment. It
    // yields two bytes per code unit.
    world.mainVoice.audioBytes = [&](const QString& text) {
        host.events.append(QStringLiteral("speak"));
        highlightWhileSpeaking.append(host.highlight);
        return qint64(text.size()) * 2;
    };
    exportTo(QStringLiteral("talk.wav"));
    ASSERT_GE(host.events.size(), 2);
    // Reading is cancelled exactly once and before anything is spoken, so no piece is ever spoken
    // with the highlight on.
    EXPECT_EQ(host.events.first(), QStringLiteral("cancel reading"));
    EXPECT_EQ(host.events.count(QStringLiteral("cancel reading")), 1);
    EXPECT_FALSE(highlightWhileSpeaking.contains(true));
    EXPECT_TRUE(host.highlight);
}

// Intermediate files never take a name of the user's; what was asked for lands beside the
// target with its base name.
TEST_F(Driving, Mp3ExportLeavesTheUsersFilesAlone)
{
    // lrc and smi use -1 for wanted and 0 for not wanted. after is the expected folder listing,
    // and untouched lists the user's files that must keep their content.
    const struct
    {
        qint16 lrc;
        qint16 smi;
        QStringList after;
        QStringList untouched;
    } cases[] = {
        {0,
         0,
         {"talk.lrc", "talk.mp3", "talk.smi", "talk.wav"},
         {"talk.lrc", "talk.smi", "talk.wav"}},
        {-1, 0, {"talk.lrc", "talk.mp3", "talk.smi", "talk.wav"}, {"talk.smi", "talk.wav"}},
        {0, -1, {"talk.lrc", "talk.mp3", "talk.smi", "talk.wav"}, {"talk.lrc", "talk.wav"}},
        {-1, -1, {"talk.lrc", "talk.mp3", "talk.smi", "talk.wav"}, {"talk.wav"}},
    };
    for (const auto& c : cases) {
        // lrc*2+smi gives 0, -1, -2 or -3, so each row has a distinct trace.
        SCOPED_TRACE(c.lrc * 2 + c.smi);
        for (const QString& name :
             {QStringLiteral("talk.wav"), QStringLiteral("talk.lrc"), QStringLiteral("talk.smi")})
            test::writeAll(world.path(name), "the user's " + name.toUtf8());
        // The MP3 from the previous row is removed, while the user's three files are rewritten.
        // Each row therefore starts with the same folder.
        QFile::remove(world.path(QStringLiteral("talk.mp3")));
        dialogs.shown.clear();
        options = [&c](ExportSettings& settings) {
            settings.exportLrc = c.lrc;
            settings.exportSmi = c.smi;
        };
        exportTo(QStringLiteral("talk.mp3"));

        EXPECT_EQ(shownTexts(dialogs), QStringList{messageText(17)});
        EXPECT_EQ(folderEntries(), c.after);
        EXPECT_TRUE(looksLikeMp3(world.path(QStringLiteral("talk.mp3"))));
        for (const QString& name : c.untouched)
            EXPECT_EQ(test::readAll(world.path(name)), "the user's " + name.toUtf8())
                << name.toStdString();
        // A subtitle that was asked for replaces the user's file of the same name with real LRC or
        // SMI content.
        if (c.lrc) {
            EXPECT_TRUE(test::readAll(world.path(QStringLiteral("talk.lrc"))).startsWith("[00:"));
        }
        if (c.smi) {
            EXPECT_TRUE(test::readAll(world.path(QStringLiteral("talk.smi"))).startsWith("<SAMI>"));
        }
    }
}

TEST_F(Driving, FailedEncodingKeepsTheWavAndSaysSo)
{
    const struct
    {
        // A limit of one millisecond makes the encoder stop before it is done. lame is true in
        // both rows, so NoLameOnPath is never set up here.
        const char* name;
        bool userWav; // a talk.wav of the user's is there
        bool lame;
        std::chrono::milliseconds limit;
    } cases[] = {
        {"time limit, free name", false, true, std::chrono::milliseconds(1)},
        {"time limit, name taken", true, true, std::chrono::milliseconds(1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        // Each row gets a fresh folder. The previous one is now held by the local folder and is
        // deleted at the end of the iteration.
        world.folder.swap(folder);
        if (c.userWav)
            test::writeAll(world.path(QStringLiteral("talk.wav")), "the user's talk.wav");
        dialogs.shown.clear();
        driver.setEncoderTimeLimit(c.limit);
        {
            std::optional<NoLameOnPath> noLame;
            if (!c.lame)
                noLame.emplace();
            exportTo(QStringLiteral("talk.mp3"));
        }
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical);
        EXPECT_EQ(dialogs.shown[1].text, messageText(18));
        EXPECT_FALSE(QFileInfo::exists(world.path(QStringLiteral("talk.mp3"))));
        const QStringList entries = folderEntries();
        // Only the kept WAV is left, plus the user's talk.wav when that name was taken.
        ASSERT_EQ(entries.size(), 1 + int(c.userWav)) << entries.join(' ').toStdString();
        QString kept = world.path(QStringLiteral("talk.wav"));
        if (c.userWav) {
            EXPECT_EQ(test::readAll(kept), "the user's talk.wav");
            // When talk.wav belongs to the user, the kept sound gets another name, talk-….wav, and
            // that file is the one checked for a complete header.
            const QString other =
                entries[0] == QStringLiteral("talk.wav") ? entries[1] : entries[0];
            kept = world.path(other);
            EXPECT_TRUE(
                QRegularExpression(QStringLiteral("^talk-.+\\.wav$")).match(other).hasMatch())
                << other.toStdString();
        }
        expectCompleteWave(kept);
        EXPECT_GT(test::readWaveSizes(kept).dataSize, 0u);
    }
}

// Without lame nothing is spoken: the export fails at once, with the encoder's words, and
// touches no file; with shutdown asked for, the journal gets them instead.
TEST_F(Driving, AMissingEncoderFailsBeforeAnySpeech)
{
    int spoken = 0;
    // Counts every piece handed to the voice. It must stay at 0, because the missing encoder is
    // found before any speech.
    world.mainVoice.audioBytes = [&spoken](const QString& text) {
        ++spoken;
        return qint64(text.size()) * 2;
    };
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown);
        QTemporaryDir folder;
        world.folder.swap(folder);
        test::writeAll(world.path(QStringLiteral("talk.wav")), "the user's talk.wav");
        dialogs.shown.clear();
        host.shutdown.journal.clear();
        options = [shutdown](ExportSettings& settings) {
            settings.shutdownWhenDone = shutdown;
            // A subtitle is asked for too, yet no LRC may appear, since the failure comes before
            // anything is written.
            settings.exportLrc = -1;
        };
        {
            NoLameOnPath noLame;
            exportTo(QStringLiteral("talk.mp3"));
        }
        EXPECT_EQ(spoken, 0);
        EXPECT_EQ(folderEntries(), QStringList{QStringLiteral("talk.wav")});
        EXPECT_EQ(test::readAll(world.path(QStringLiteral("talk.wav"))), "the user's talk.wav");
        // With shutdown the encoder's words and the failure message go to the first journal note.
        // Without shutdown they are shown in dialogs, so exactly one of the two channels is used.
        const QString said =
            shutdown ? host.shutdown.journal.value(0) : shownTexts(dialogs).join(u'\n');
        EXPECT_TRUE(said.contains(kEncoderNotFound)) << said.toStdString();
        EXPECT_TRUE(said.contains(messageText(18))) << said.toStdString();
        EXPECT_EQ(dialogs.shown.isEmpty(), shutdown);
    }
}

TEST_F(Driving, AFolderThatCannotBeWrittenIsReported)
{
    const struct
    {
        const char* target;
        qint32 message;
    } cases[] = {{"missing/talk.wav", 16}, {"missing/talk.mp3", 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        dialogs.shown.clear();
        exportTo(QString::fromUtf8(c.target));
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical);
        EXPECT_FALSE(dialogs.shown[0].text.isEmpty());
        EXPECT_EQ(dialogs.shown[1].text, messageText(c.message));
        EXPECT_TRUE(folderEntries().isEmpty());
    }
}

// A close request while the export speaks: it ends at the next piece with valid files and
// tells nobody, nor turns the computer off.
TEST_F(Driving, ACloseRequestStopsTheExportQuietly)
{
    const struct
    {
        const char* target;
        const char* kept;
    } cases[] = {{"talk.wav", "talk.wav"}, {"talk.mp3", "talk.wav"}};
    // Builds 3000 characters as 300 groups of aaaa aaaa, so the text splits into many pieces and
    // stopping on the second one leaves most of it unspoken.
    host.text =
        QString(3000, u'a')
            .replace(QRegularExpression(QStringLiteral("a{10}")), QStringLiteral("aaaa aaaa "));
    int pieces = 0;
    world.mainVoice.audioBytes = [&pieces](const QString& text) {
        // The stop is requested while the second piece is being spoken, so exactly two pieces are
        // counted.
        if (++pieces == 2)
            LongOperation::requestStop();
        return qint64(text.size()) * 2;
    };
    options = [](ExportSettings& settings) {
        // Shutdown is asked for, yet a stopped export must request no power-off and show no
        // message.
        settings.shutdownWhenDone = 1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        QTemporaryDir folder;
        world.folder.swap(folder);
        pieces = 0;
        dialogs.shown.clear();
        exportTo(QString::fromUtf8(c.target));
        EXPECT_TRUE(dialogs.shown.isEmpty());
        EXPECT_EQ(host.shutdown.requests, 0);
        EXPECT_EQ(pieces, 2);
        // For an MP3 target, the WAV made so far is kept under the target's base name and no MP3
        // is written.
        EXPECT_EQ(folderEntries(), QStringList{QString::fromUtf8(c.kept)});
        expectCompleteWave(world.path(QString::fromUtf8(c.kept)));
        // LongOperation is static state, so the run must leave it not running before the next row
        // starts.
        EXPECT_FALSE(LongOperation::isRunning());
    }
}

// Whatever the user names the target, the sound is written there and every subtitle file
// asked for beside it under a name of its own.
TEST_F(Driving, SubtitlesNeverTakeTheSoundsName)
{
    // The targets include subtitle suffixes, upper-case suffixes, no suffix and .wav, so the
    // sound's name can collide with any subtitle kind.
    const char* const targets[] = {"talk.smi", "talk.lrc", "talk",    "talk.SMI",
                                   "talk.srt", "talk.VTT", "talk.wav"};
    const struct
    {
        const char* name;
        bool lrc, smi, srt, vtt;
    } choices[] = {
        {"LRC", true, false, false, false}, {"SMI", false, true, false, false},
        {"both", true, true, false, false}, {"SRT", false, false, true, false},
        {"VTT", false, false, false, true}, {"all", true, true, true, true},
    };
    host.text = QStringLiteral("Hello there. How are you?");
    for (const char* target : targets) {
        for (const auto& choice : choices) {
            SCOPED_TRACE(std::string(target) + " with " + choice.name);
            QTemporaryDir folder;
            world.folder.swap(folder);
            dialogs.shown.clear();
            options = [&choice](ExportSettings& settings) {
                settings.exportLrc = choice.lrc ? -1 : 0;
                settings.exportSmi = choice.smi ? -1 : 0;
                settings.exportSrt = choice.srt ? -1 : 0;
                settings.exportVtt = choice.vtt ? -1 : 0;
            };
            exportTo(QString::fromUtf8(target));

            EXPECT_EQ(shownTexts(dialogs), QStringList{messageText(15)});
            QString audio = QString::fromUtf8(target);
            // The sound keeps the chosen name as it is. Only a name without a suffix gets .wav
            // appended, so talk.smi is a WAV file here.
            if (QFileInfo(audio).suffix().isEmpty())
                audio += QStringLiteral(".wav");
            expectCompleteWave(world.path(audio));
            const QStringList entries = folderEntries();
            // One file per kind asked for, plus the sound. A subtitle that collided with the
            // sound's name must have landed under another name instead of being lost.
            EXPECT_EQ(entries.size(), 1 + choice.lrc + choice.smi + choice.srt + choice.vtt)
                << entries.join(u' ').toStdString();
            // The expected first bytes of LRC, SMI, SRT and WebVTT, in that order. Any file other
            // than the sound must start with one of them.
            const QByteArray starts[] = {"[00:", "<SAMI>", "1\r\n00:", "WEBVTT"};
            for (const QString& entry : entries) {
                if (entry == audio)
                    continue;
                const QByteArray content = test::readAll(world.path(entry));
                EXPECT_TRUE(std::any_of(std::begin(starts), std::end(starts),
                                        [&](const QByteArray& s) { return content.startsWith(s); }))
                    << entry.toStdString();
            }
        }
    }
}

// What an export or recording that was killed left in the folder goes with the next export
// into it; the work of one still running stays.
TEST_F(Driving, WorkFoldersOfKilledRunsAreClearedByTheNextExport)
{
    // One work folder uses the export prefix and is marked as killed. The other uses the parts
    // prefix and stays live.
    test::OtherProcessFolder killed(world.folder.path(), WorkFolder::kExportPrefix);
    test::OtherProcessFolder running(world.folder.path(), WorkFolder::kPartsPrefix);
    killed.kill();
    exportTo(QStringLiteral("talk.wav"));
    EXPECT_EQ(shownTexts(dialogs), QStringList{messageText(15)});
    EXPECT_FALSE(QFileInfo::exists(killed.path()));
    EXPECT_TRUE(QFileInfo(running.path()).isDir());
}

// Real espeak-ng voices, real SMI conversion and real lame.
class RealExport : public test::RealExportTest
{
protected:
    RealExport()
    {
        // 22050 samples of two bytes make a byte rate of 44100, which the first RealExport test
        // checks.
        host.settings.wavFormat = 18; // 22 kHz 16-bit mono
        host.style.faceName = QStringLiteral("Noto Sans CJK SC");
        // The SMI style uses a Chinese font and the GB2312 character set. The SMI file is
        // therefore checked for GB2312 bytes rather than UTF-8.
        host.style.charSet = kGb2312Charset;
        host.text = QStringLiteral("Hello 你好\r\nGood morning 早上好\r\nThank you 谢谢");
    }

    // The fixture's bilingual text, read left and right by an English and a Chinese voice.
    static void twoVoices(ExportSettings& settings)
    {
        // With the left-right layout each line is split into an English half for voice1 and a
        // Chinese half for voice2. Each half becomes its own LRC line.
        settings.twoVoices = 1;
        settings.leftRightLayout = 1;
        settings.voice1Name = QStringLiteral("EN_US_English");
        settings.voice2Name = QStringLiteral("CN_Mandarin");
    }
};

TEST_F(RealExport, BilingualTextWithTwoVoicesGivesWavLrcAndSmi)
{
    twoVoices(host.settings);
    host.settings.exportLrc = -1;
    host.settings.exportSmi = -1;
    driver.run(host.request(folder.filePath(QStringLiteral("lesson.wav"))));

    EXPECT_EQ(shownTexts(dialogs), QStringList{messageText(15)});
    expectCompleteWave(folder.filePath(QStringLiteral("lesson.wav")));
    const test::WaveSizes sizes =
        test::readWaveSizes(folder.filePath(QStringLiteral("lesson.wav")));
    EXPECT_EQ(sizes.byteRate, 44100u);
    // At 44100 bytes per second, more than 44100 bytes of data means more than one second of
    // speech.
    EXPECT_GT(sizes.dataSize, 44100u); // more than a second of speech
    const QString lrc =
        QString::fromUtf8(test::readAll(folder.filePath(QStringLiteral("lesson.lrc"))));
    EXPECT_TRUE(lrc.contains(QStringLiteral("]Good morning\r\n")));
    EXPECT_TRUE(lrc.contains(QStringLiteral("]早上好\r\n")));
    const QByteArray smi = test::readAll(folder.filePath(QStringLiteral("lesson.smi")));
    EXPECT_TRUE(smi.startsWith("<SAMI>"));
    // The Chinese text must appear in the SMI encoded in the style's character set, so it is
    // encoded to GB2312 before the search.
    QStringEncoder gb2312("GB2312");
    const QByteArray morning = gb2312.encode(QStringLiteral("早上好"));
    EXPECT_TRUE(smi.contains(morning));
    EXPECT_TRUE(progress.labels.contains(QStringLiteral("100% [smi]")));
}

TEST_F(RealExport, Mp3ThroughLameReplacesTheTemporaryWav)
{
    host.settings.mp3Quality = QStringLiteral("-V5");
    host.text = QStringLiteral("Good morning. This sentence becomes an MP3 file.");
    driver.run(host.request(folder.filePath(QStringLiteral("morning.mp3"))));

    EXPECT_EQ(shownTexts(dialogs), QStringList{messageText(17)});
    EXPECT_TRUE(looksLikeMp3(folder.filePath(QStringLiteral("morning.mp3"))));
    // The temporary WAV is gone after encoding, and nothing else is left beside the MP3.
    EXPECT_EQ(QDir(folder.path())
                  .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("morning.mp3")});
    bool sawMp3Progress = false;
    // At least one progress label must come from the encoding phase.
    for (const QString& label : progress.labels)
        sawMp3Progress = sawMp3Progress || label.endsWith(QStringLiteral("% [mp3]"));
    EXPECT_TRUE(sawMp3Progress);
    EXPECT_FALSE(progress.frameVisible || progress.barVisible || progress.labelVisible);
}

// A real player's parser reads the SRT and WebVTT files: as many cues as the LRC has lines of
// text, starting at the LRC's times.
TEST_F(RealExport, SrtAndWebVttCuesMatchTheLrcForAnMp3)
{
    twoVoices(host.settings);
    host.settings.exportLrc = -1;
    host.settings.exportSrt = -1;
    host.settings.exportVtt = -1;
    host.settings.mp3Quality = QStringLiteral("-V7");
    driver.run(host.request(folder.filePath(QStringLiteral("lesson.mp3"))));
    ASSERT_EQ(shownTexts(dialogs), QStringList{messageText(17)});

    const std::vector<qint64> lrcStarts =
        test::lrcStartTimes(folder.filePath(QStringLiteral("lesson.lrc")));
    // Six starts: three lines, each read in two halves.
    ASSERT_EQ(lrcStarts.size(), 6u);
    for (const char* name : {"lesson.srt", "lesson.vtt"})
        EXPECT_EQ(test::playerCueStarts(folder.filePath(QString::fromLatin1(name))), lrcStarts)
            << name;
    const QString srt =
        QString::fromUtf8(test::readAll(folder.filePath(QStringLiteral("lesson.srt"))));
    EXPECT_TRUE(srt.contains(QStringLiteral("\r\n早上好\r\n"))) << srt.toStdString();
}
