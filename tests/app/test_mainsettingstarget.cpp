/*
 * Drives the settings dialog of a started program through its main window. It checks that a hotkey
 * and a button open the dialog, and that its choices reach the skin, the tooltip language, Qt's
 * own dialog texts, the text area's font and colours, and the reading pause. The fixture starts
 * the program for each test. Each test opens the dialog with Ctrl+F7 and looks up its widgets by
 * object name, so those names must not change. Font and colour answers are appended to the
 * recording dialogs before the picker buttons are clicked.
 */
#include "app/form1.h"
#include "app/mainprogram.h"
#include "app/svgpicture.h"
#include "core/messages.h"
#include "documents/notes/pillarnotes.h"
#include "settings/frmsetting.h"
#include "speech/readingcontroller.h"
#include "startedprogram.h"
#include "support/fakevoicelist.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"
#include "support/userenvironment.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

class SettingsInMainWindowTest : public ::testing::Test
{
protected:
    SettingsInMainWindowTest()
    {
        // EXPECT_TRUE is not fatal, so a failed start is recorded and the test body still runs.
        EXPECT_TRUE(started.start());
    }

    frmSetting* openWithHotkey()
    {
        // The hotkey goes to the text editor, as if pressed while typing; findChild gives null
        // when no dialog was made, which the first test asserts against.
        QTest::keyClick(text, Qt::Key_F7, Qt::ControlModifier);
        return window.findChild<frmSetting*>(QStringLiteral("frmSetting"));
    }
    QWidget* control(frmSetting* dialog, const char* name)
    {
        return dialog->findChild<QWidget*>(QString::fromLatin1(name));
    }
    void choose(frmSetting* dialog, const char* list, int entry)
    {
        auto* combo = dialog->findChild<QComboBox*>(QString::fromLatin1(list));
        combo->setCurrentIndex(entry);
        // setCurrentIndex does not emit activated, because Qt emits it only for user picks, so the
        // signal is emitted by hand to reach the handler that applies the entry.
        emit combo->activated(entry);
    }
    QString skinPicture()
    {
        return window.findChild<SvgPicture*>(QStringLiteral("Image1"))->picture();
    }

    // The members below are bound into started, so they must stay declared after it and are set up
    // in that order.
    test::StartedProgram started{"en_GB.UTF-8", 3};
    test::RecordingDialogs& dialogs = started.dialogs;
    MainProgram& program = *started.program;
    Form1& window = started.window();
    QPlainTextEdit* text = &started.text();
};

} // namespace

TEST_F(SettingsInMainWindowTest, HotkeyAndButtonOpenOneModalDialog)
{
    frmSetting* dialog = openWithHotkey();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(dialog->isModal());
    // PushButton2 hides the dialog; clicking Image15 then shows the same object again, and the
    // window still has exactly one frmSetting child.
    QTest::mouseClick(static_cast<QPushButton*>(control(dialog, "PushButton2")), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("Image15")), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(window.findChildren<frmSetting*>().size(), 1);
}

TEST_F(SettingsInMainWindowTest, SkinsSwitchAndBlueComesBack)
{
    const QString design = skinPicture();
    frmSetting* dialog = openWithHotkey();
    // Blue comes last and must bring back the exact picture captured before the dialog opened,
    // while Pink and Green must each show a different one.
    const std::pair<int, Form1::Skin> cases[] = {
        {1, Form1::Skin::Pink}, {2, Form1::Skin::Green}, {0, Form1::Skin::Blue}};
    for (const auto& [entry, skin] : cases) {
        choose(dialog, "cmb_Skin", entry);
        EXPECT_EQ(window.skin(), skin);
        EXPECT_EQ(skinPicture() == design, skin == Form1::Skin::Blue) << entry;
    }
}

TEST_F(SettingsInMainWindowTest, LanguageReachesTooltipsAndQtDialogs)
{
    QWidget* settingsButton = window.findChild<QWidget*>(QStringLiteral("Image15"));
    ASSERT_EQ(settingsButton->toolTip(), QStringLiteral("Setting"));
    const QString englishOk = QCoreApplication::translate("QPlatformTheme", "OK");

    frmSetting* dialog = openWithHotkey();
    // Radio 0 switches to the Chinese texts: languageIndex becomes 0, the tooltips change, and so
    // does Qt's translation of the platform OK button; radio 1 brings both back.
    dialog->radioLanguage(0)->click();
    EXPECT_EQ(languageIndex, 0);
    EXPECT_EQ(settingsButton->toolTip(), QStringLiteral("属性设置(CTRL+F7)"));
    EXPECT_EQ(window.findChild<QWidget*>(QStringLiteral("Label1"))->toolTip(), LoadMessage(0, 41));
    EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "OK"), englishOk);

    dialog->radioLanguage(1)->click();
    EXPECT_EQ(settingsButton->toolTip(), QStringLiteral("Setting"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), englishOk);
}

TEST_F(SettingsInMainWindowTest, TextAreaTakesFontAndColoursNotesKeepTheirSize)
{
    // createNote runs with text on the clipboard, and first() needs the left pillar to hold a note
    // afterwards.
    QGuiApplication::clipboard()->setText(QStringLiteral("a note"));
    program.notes().createNote(Pillar::Left);
    NoteLabel* note = program.notes().notes(Pillar::Left).first();
    const QFont noteBefore = note->font();
    text->setPlainText(QStringLiteral("some text"));

    QFont chosen(QStringLiteral("Noto Serif"));
    chosen.setPointSize(11);
    chosen.setBold(true);
    // The dialogs answer pure blue, 0,0,255, but the checks below expect the area's text and base
    // colours to be 0,0,254.
    dialogs.textFonts.append({chosen, QColor(0, 0, 255)});
    dialogs.colors.append(QColor(0, 0, 255));
    frmSetting* dialog = openWithHotkey();
    QTest::mouseClick(static_cast<QPushButton*>(control(dialog, "PushButton1")), Qt::LeftButton);
    QTest::mouseClick(static_cast<QPushButton*>(control(dialog, "ColorPicker1")), Qt::LeftButton);

    EXPECT_EQ(text->font().family(), QStringLiteral("Noto Serif"));
    EXPECT_EQ(text->font().pointSize(), 11);
    EXPECT_TRUE(text->font().bold());
    EXPECT_EQ(text->palette().color(QPalette::Text), QColor(0, 0, 254));
    EXPECT_EQ(text->palette().color(QPalette::Base), QColor(0, 0, 254));
    EXPECT_FALSE(text->textCursor().hasSelection());

    // The note takes the chosen family but keeps its own point size and weight.
    EXPECT_EQ(note->font().family(), QStringLiteral("Noto Serif"));
    EXPECT_EQ(note->font().pointSizeF(), noteBefore.pointSizeF());
    EXPECT_EQ(note->font().bold(), noteBefore.bold());
}

TEST_F(SettingsInMainWindowTest, RepeatEntrySetsTheReadingPause)
{
    frmSetting* dialog = openWithHotkey();
    // Entry 6 of cmb_Repeat must give the reading controller a 13-second repeat interval.
    choose(dialog, "cmb_Repeat", 6);
    EXPECT_EQ(program.reading().repeatIntervalSeconds(), 13);
}
