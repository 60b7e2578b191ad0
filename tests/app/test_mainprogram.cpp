/*
 * Tests MainProgram start-up against a per-test user environment and a dialog object that records
 * what would be shown. Covered are defaults on a first run, the settings file in its
 * comma-separated form with a CRLF ending, settings and voice failures reported by a single
 * information message, language and tooltips from the locale, and when speech starts. The
 * Form1Test fixture owns the environment with an en_GB locale and the dialog recorder. Its helpers
 * write and read the settings file in the korvo folder of the configuration folder.
 */
#include "app/hotkeys.h"
#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/startupvoices.h"
#include "app/textarea.h"
#include "core/failure.h"
#include "core/messages.h"
#include "support/fakevoicelist.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/userenvironment.h"

#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

class Form1Test : public ::testing::Test
{
protected:
    QString settingsFile() const
    {
        return m_user.settingsFile();
    }
    void writeSettings(const QByteArray& content)
    {
        // The folder may not exist yet in a fresh environment, so it is created before the file is
        // opened; the ASSERT ends only this helper.
        QDir().mkpath(QDir(m_user.configFolder()).filePath(QStringLiteral("korvo")));
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readSettings() const
    {
        QFile file(settingsFile());
        // A missing or unreadable file reads as empty, so tests can compare bytes directly.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::UserEnvironment m_user{"en_GB.UTF-8"};
    test::RecordingDialogs m_dialogs;
};

} // namespace

TEST_F(Form1Test, FirstRunUsesDefaultsAndCloseWritesTheFile)
{
    test::FakeVoiceList voices(4, 3);
    MainProgram program(&voices);
    Form1& window = program.window();
    ASSERT_TRUE(program.startUp());
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    EXPECT_EQ(languageIndex, 1);
    EXPECT_EQ(program.readRange(), QStringLiteral("0|0"));
    EXPECT_EQ(program.settingsPath(), settingsFile());
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    // Closing writes the four fields shown here, the line ending in CRLF.
    EXPECT_EQ(readSettings(), QByteArray("3,35,0,1\r\n"));
}

TEST_F(Form1Test, SettingsFileOverridesTheLocaleVoice)
{
    writeSettings("2,40,7,0\r\n");
    test::FakeVoiceList voices(3, 0);
    MainProgram program(&voices);
    ASSERT_TRUE(program.startUp());
    EXPECT_EQ(voices.selectedEntry(), 2);
    // The file's second field 40 still yields wavFormat 35, its third field 7 becomes the quality
    // option -V7, and the selected voice entry 2 comes from the first field instead of the locale.
    EXPECT_EQ(program.exportSettings().wavFormat, 35);
    EXPECT_EQ(program.exportSettings().mp3Quality, QStringLiteral("-V7"));
    EXPECT_EQ(program.exportSettings().outputMp3, 0);
}

TEST_F(Form1Test, SettingsFailuresAreShownOnceAndStartUpGoesOn)
{
    // An empty file keeps the default format 35; a line with an empty last field still takes its
    // format 20. Each case produces exactly one information message.
    const std::pair<QByteArray, int> cases[] = {{"", 35}, {"1,20,0,\r\n", 20}};
    for (const auto& [content, wavFormat] : cases) {
        writeSettings(content);
        m_dialogs.shown.clear();
        test::FakeVoiceList voices(3);
        MainProgram program(&voices);
        Form1& window = program.window();
        EXPECT_TRUE(program.startUp());
        ASSERT_EQ(m_dialogs.shown.size(), 1);
        EXPECT_EQ(m_dialogs.shown[0].icon, Dialogs::Icon::Information);
        EXPECT_EQ(program.exportSettings().wavFormat, wavFormat);
        window.close(); // the path was remembered: the file is written anew
        // Rewritten on close: the empty case now starts with 0, the other keeps its leading 1.
        EXPECT_EQ(readSettings().left(2), QByteArray(content.isEmpty() ? "0," : "1,"));
    }
}

TEST_F(Form1Test, NoVoiceEndsTheProgramAfterTheMessage)
{
    test::FakeVoiceList voices(0);
    MainProgram program(&voices);
    // With no voice, startUp returns false after a single message.
    EXPECT_FALSE(program.startUp());
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("Invalid property value"));
}

TEST_F(Form1Test, ShutdownThatCannotWriteShowsTheFailureAndStillCloses)
{
    test::FakeVoiceList voices(2);
    MainProgram program(&voices);
    Form1& window = program.window();
    ASSERT_TRUE(program.startUp());
    // A file where the configuration folder should be.
    QDir(m_user.configFolder()).rmdir(QStringLiteral("korvo"));
    QFile blocker(QDir(m_user.configFolder()).filePath(QStringLiteral("korvo")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown[0].icon, Dialogs::Icon::Information);
}

TEST_F(Form1Test, LanguageComesFromTheLocaleAndTooltipsFollowIt)
{
    // Mainland, Taiwan and Hong Kong Chinese locales map to language 0; Singapore Chinese, English
    // and the C locale map to 1.
    const std::pair<const char*, qint16> cases[] = {{"zh_CN.UTF-8", 0}, {"zh_TW.UTF-8", 0},
                                                    {"zh_HK.UTF-8", 0}, {"zh_SG.UTF-8", 1},
                                                    {"en_US.UTF-8", 1}, {"C", 1}};
    for (const auto& [locale, language] : cases) {
        // LC_ALL overrides the other locale variables, so each case sees only its own locale.
        qputenv("LC_ALL", locale);
        test::FakeVoiceList voices(1);
        MainProgram program(&voices);
        Form1& window = program.window();
        ASSERT_TRUE(program.startUp());
        EXPECT_EQ(languageIndex, language) << locale;
        window.refreshTooltips();
        EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("Combo1"))->toolTip(),
                  LoadMessage(language, 42));
    }
}

namespace {

// Runs the event loop until done() holds; -1 when it never came.
int runEventsUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check, guard;
    // A zero-interval timer fires whenever the loop is idle, so done() is polled continuously; the
    // 30 second guard makes exec return -1 instead of hanging.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.exit(0);
    });
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] { loop.exit(-1); });
    check.start(0);
    guard.start(30000);
    return loop.exec();
}

} // namespace

// The window is painted before the speech starts: the first paint or the first command,
// whichever comes first, starts it once. A window closed before that leaves the settings file
// as it was, and a speech start that fails is reported.
TEST_F(Form1Test, SpeechStartsAfterTheFirstPaintOrWithTheFirstCommand)
{
    writeSettings("2,40,7,0\r\n");
    {
        test::FakeVoiceList voices(3, 0);
        MainProgram program(&voices);
        ASSERT_TRUE(program.start());
        EXPECT_TRUE(program.window().isVisible());
        EXPECT_EQ(program.readingOrNull(), nullptr);
        // Right after start the window is visible but nothing reads yet; processing events
        // delivers the first paint, which creates the reading.
        EXPECT_EQ(runEventsUntil([&] { return program.readingOrNull() != nullptr; }), 0);
        // The first settings field picked the voice, as selected shows.
        EXPECT_EQ(voices.selected, 2);
    }
    {
        test::FakeVoiceList voices(3, 0);
        MainProgram program(&voices);
        ASSERT_TRUE(program.start());
        program.window().textArea().setPlainText(QStringLiteral("Hello."));
        // A command before any paint starts the speech at once and speaks the text once.
        program.run(Command::StartReading);
        ASSERT_NE(program.readingOrNull(), nullptr);
        EXPECT_EQ(voices.voice.spoken.size(), 1);
        EXPECT_EQ(voices.selected, 2);
    }
    {
        test::FakeVoiceList voices(3, 0);
        MainProgram program(&voices);
        ASSERT_TRUE(program.start());
        program.window().close();
        // One event pass after close: no reading is started, and the settings file keeps its
        // content.
        runEventsUntil([] { return true; });
        EXPECT_EQ(program.readingOrNull(), nullptr);
        EXPECT_EQ(readSettings(), QByteArray("2,40,7,0\r\n"));
    }
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    {
        test::FakeVoiceList voices(0);
        MainProgram program(&voices);
        int failures = 0;
        // With no voice, start still returns true; the failure is reported later from the event
        // loop through the callback, exactly once, along with one message.
        ASSERT_TRUE(program.start([&] { ++failures; }));
        EXPECT_EQ(runEventsUntil([&] { return failures > 0; }), 0);
        EXPECT_EQ(failures, 1);
        ASSERT_EQ(m_dialogs.shown.size(), 1);
        EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("Invalid property value"));
    }
}
