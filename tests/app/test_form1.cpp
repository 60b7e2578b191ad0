#include "app/form1.h"
#include "app/startupvoices.h"
#include "core/failure.h"
#include "core/messages.h"
#include "support/fakereading.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

// A voice list of fixed names; selecting outside it fails as the list control would.
class ListVoices : public StartupVoices
{
public:
    explicit ListVoices(int count, int localeEntry = -1)
        : m_count(count), m_localeEntry(localeEntry)
    {
    }
    void createVoiceAndFillList() override {}
    void selectEntry(int index) override
    {
        if (index < 0 || index >= m_count)
            throw Failure(380, QStringLiteral("Invalid property value"));
        m_selected = index;
    }
    void preselectForLocale() override
    {
        if (m_localeEntry >= 0)
            selectEntry(m_localeEntry);
    }
    int entryCount() const override
    {
        return m_count;
    }
    int selectedEntry() const override
    {
        return m_selected;
    }
    ReadingVoice* readingVoice() const override
    {
        return &m_voice;
    }

private:
    int m_count;
    int m_localeEntry;
    int m_selected = -1;
    mutable test::FakeReadingVoice m_voice;
};

class Form1Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        qputenv("LC_ALL", "en_GB.UTF-8");
    }
    void TearDown() override
    {
        qputenv("LC_ALL", "C.UTF-8");
        qunsetenv("XDG_CONFIG_HOME");
    }
    QString settingsFile() const
    {
        return m_config.filePath(QStringLiteral("korvo/setting.dat"));
    }
    void writeSettings(const QByteArray& content)
    {
        QDir().mkpath(m_config.filePath(QStringLiteral("korvo")));
        QFile file(settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray readSettings() const
    {
        QFile file(settingsFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_config;
    test::RecordingDialogs m_dialogs;
};

} // namespace

TEST_F(Form1Test, FirstRunUsesDefaultsAndCloseWritesTheFile)
{
    ListVoices voices(4, 3);
    Form1 window(&voices);
    ASSERT_TRUE(window.startUp());
    EXPECT_TRUE(m_dialogs.shown.isEmpty());
    EXPECT_EQ(languageIndex, 1);
    EXPECT_EQ(window.readRange(), QStringLiteral("0|0"));
    EXPECT_EQ(window.settingsPath(), settingsFile());
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(readSettings(), QByteArray("3,35,0,1\r\n"));
}

TEST_F(Form1Test, SettingsFileOverridesTheLocaleVoice)
{
    writeSettings("2,40,7,0\r\n");
    ListVoices voices(3, 0);
    Form1 window(&voices);
    ASSERT_TRUE(window.startUp());
    EXPECT_EQ(voices.selectedEntry(), 2);
    EXPECT_EQ(window.exportSettings().wavFormat, 35);
    EXPECT_EQ(window.exportSettings().mp3Quality, QStringLiteral("-V7"));
    EXPECT_EQ(window.exportSettings().outputMp3, 0);
}

TEST_F(Form1Test, SettingsFailuresAreShownOnceAndStartUpGoesOn)
{
    const std::pair<QByteArray, int> cases[] = {{"", 35}, {"1,20,0,\r\n", 20}};
    for (const auto& [content, wavFormat] : cases) {
        writeSettings(content);
        m_dialogs.shown.clear();
        ListVoices voices(3);
        Form1 window(&voices);
        EXPECT_TRUE(window.startUp());
        ASSERT_EQ(m_dialogs.shown.size(), 1);
        EXPECT_EQ(m_dialogs.shown[0].icon, Dialogs::Icon::Information);
        EXPECT_EQ(window.exportSettings().wavFormat, wavFormat);
        window.close(); // the path was remembered: the file is written anew
        EXPECT_EQ(readSettings().left(2), QByteArray(content.isEmpty() ? "0," : "1,"));
    }
}

TEST_F(Form1Test, NoVoiceEndsTheProgramAfterTheMessage)
{
    ListVoices voices(0);
    Form1 window(&voices);
    EXPECT_FALSE(window.startUp());
    ASSERT_EQ(m_dialogs.shown.size(), 1);
    EXPECT_EQ(m_dialogs.shown[0].text, QStringLiteral("Invalid property value"));
}

TEST_F(Form1Test, ShutdownThatCannotWriteShowsTheFailureAndStillCloses)
{
    ListVoices voices(2);
    Form1 window(&voices);
    ASSERT_TRUE(window.startUp());
    // A file where the configuration folder should be.
    QDir(m_config.path()).rmdir(QStringLiteral("korvo"));
    QFile blocker(m_config.filePath(QStringLiteral("korvo")));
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
    const std::pair<const char*, qint16> cases[] = {{"zh_CN.UTF-8", 0}, {"zh_TW.UTF-8", 0},
                                                    {"zh_HK.UTF-8", 0}, {"zh_SG.UTF-8", 1},
                                                    {"en_US.UTF-8", 1}, {"C", 1}};
    for (const auto& [locale, language] : cases) {
        qputenv("LC_ALL", locale);
        ListVoices voices(1);
        Form1 window(&voices);
        ASSERT_TRUE(window.startUp());
        EXPECT_EQ(languageIndex, language) << locale;
        window.refreshTooltips();
        EXPECT_EQ(window.findChild<QComboBox*>(QStringLiteral("Combo1"))->toolTip(),
                  LoadMessage(language, 42));
    }
}
