/*
 * Tests the export-format dialog by opening it on the fixture's ExportSettings and SmiStyle and
 * working its child widgets, which are found by object name. The tests then check what the dialog
 * shows and what it writes back into those two objects. Fields seeded before open() decide what
 * the dialog shows. Subtitle boxes and the SMI style choosers write their results at once, while
 * the other controls are written back only when the dialog closes. The RecordingDialogs member
 * records each message box and font request the dialog raises, and it answers choosers from values
 * a test queues in advance. A chooser with nothing queued changes nothing.
 */
#include "export/options/frmformat.h"

#include "core/failure.h"
#include "core/messages.h"
#include "export/wavformattable.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Voice names given to every dialog. Both voice combos list them in this order, and committed
// voice names are looked up by index: index 1 commits "Chinese (Mandarin)".
const QStringList kVoices = {QStringLiteral("English (Great Britain)"),
                             QStringLiteral("Chinese (Mandarin)"), QStringLiteral("German")};

class FrmFormatTest : public ::testing::Test
{
protected:
    // Every test starts in interface language 1, whatever an earlier test left in the global, so
    // expected texts do not depend on test order.
    FrmFormatTest()
    {
        m_savedLanguage = languageIndex;
        languageIndex = 1;
    }
    // Restores the global after each test, including tests that set languageIndex themselves.
    ~FrmFormatTest() override
    {
        languageIndex = m_savedLanguage;
    }

    // Opens the dialog as the export command does and hands it over.
    std::unique_ptr<frmFormat> open()
    {
        // The dialog gets the fixture's own settings, style and voice list, and the tests later
        // read the results from m_settings and m_style. The dialog must be shown, because the
        // isVisible and focusWidget checks only mean something on a shown window.
        auto dialog = std::make_unique<frmFormat>(m_settings, m_style, kVoices);
        dialog->show();
        return dialog;
    }
    // Looks a child up by object name. If the name is absent, it logs a non-fatal failure tagged
    // with that name and returns null.
    template <typename T> static T* control(QWidget& dialog, const char* name)
    {
        T* found = dialog.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Goes through QAbstractButton::click so the clicked and toggled handlers run as for a user
    // click; setChecked alone would not emit clicked.
    static void click(QWidget& dialog, const char* name)
    {
        control<QAbstractButton>(dialog, name)->click();
    }

    // Seeded field by field before open(). Tests that loop reset it to a default ExportSettings so
    // one iteration's results cannot leak into the next.
    ExportSettings m_settings;
    SmiStyle m_style;
    // Holds the messages shown and chooser requests across the whole test, so looping tests clear
    // shown before each case.
    test::RecordingDialogs m_dialogs;
    qint16 m_savedLanguage;
};

} // namespace

// Stored values map onto controls as follows. Format 19 selects "22kHz16BitStereo" out of 36
// entries. "-V3" puts the quality slider at 6, which is 9 minus 3. A value of -1 ticks a subtitle
// box and 0 leaves it clear, and with SMI clear both SMI buttons are disabled. Although twoVoices
// and leftRightLayout are stored as 1, the dialog opens on the first radio of each group with the
// two-voice frame disabled, no voice chosen and an empty separator. Opening alone turns
// dialogCancelled from 0 to -1.
TEST_F(FrmFormatTest, OpeningShowsTheSettingsInOneVoiceState)
{
    m_settings.wavFormat = 19;
    m_settings.mp3Quality = QStringLiteral("-V3");
    m_settings.exportLrc = -1;
    m_settings.exportSmi = 0;
    m_settings.exportSrt = -1;
    m_settings.exportVtt = 0;
    m_settings.shutdownWhenDone = 1;
    m_settings.twoVoices = 1;
    m_settings.leftRightLayout = 1;
    m_settings.separator = QStringLiteral("*");
    m_settings.dialogCancelled = 0;
    auto dialog = open();

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Export Audio File"));
    EXPECT_EQ(control<QComboBox>(*dialog, "cmbWav")->currentText(),
              QStringLiteral("22kHz16BitStereo"));
    EXPECT_EQ(control<QComboBox>(*dialog, "cmbWav")->count(), 36);
    EXPECT_EQ(control<QSlider>(*dialog, "Slider1")->value(), 6);
    EXPECT_TRUE(control<QCheckBox>(*dialog, "CheckBox1_0")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*dialog, "CheckBox1_1")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*dialog, "CheckBox1_2")->isChecked());
    EXPECT_FALSE(control<QCheckBox>(*dialog, "CheckBox1_3")->isChecked());
    EXPECT_FALSE(control<QPushButton>(*dialog, "cmd_SMIFont")->isEnabled());
    EXPECT_FALSE(control<QPushButton>(*dialog, "cmd_SMIBackColor")->isEnabled());
    EXPECT_TRUE(control<QCheckBox>(*dialog, "chk_ShutDown")->isChecked());
    EXPECT_TRUE(control<QRadioButton>(*dialog, "RadioButton1_0")->isChecked());
    EXPECT_TRUE(control<QRadioButton>(*dialog, "RadioButton2_0")->isChecked());
    EXPECT_FALSE(control<QGroupBox>(*dialog, "frmDBL")->isEnabled());
    EXPECT_TRUE(control<QLineEdit>(*dialog, "FlatEdit1")->text().isEmpty());
    for (const char* voices : {"ComboBox1", "ComboBox2"}) {
        auto* combo = control<QComboBox>(*dialog, voices);
        EXPECT_EQ(combo->count(), kVoices.size());
        EXPECT_EQ(combo->itemText(1), kVoices.at(1));
        EXPECT_EQ(combo->currentIndex(), -1);
    }
    EXPECT_EQ(m_settings.dialogCancelled, -1);
}

// frmMp3 is enabled only when outputMp3 is 1, and frmWav is enabled either way. Each value gets a
// fresh dialog because the check happens at opening.
TEST_F(FrmFormatTest, Mp3QualityGroupFollowsTheTarget)
{
    for (qint16 outputMp3 : {qint16(0), qint16(1)}) {
        SCOPED_TRACE(outputMp3);
        m_settings.outputMp3 = outputMp3;
        auto dialog = open();
        EXPECT_EQ(control<QGroupBox>(*dialog, "frmMp3")->isEnabled(), outputMp3 == 1);
        EXPECT_TRUE(control<QGroupBox>(*dialog, "frmWav")->isEnabled());
    }
}

// Each case reads as stored string, slider on opening, slider moved to, string committed by OK.
// The slider is 9 minus the number after -V, so "-V9" opens at 0, and moving it to 4 commits
// "-V5". An unparsable "-Vx" opens at 9 and commits "-V0".
TEST_F(FrmFormatTest, QualitySliderAndTextMirrorEachOther)
{
    const struct
    {
        const char* stored;
        int opensAt;
        int movedTo;
        const char* commits;
    } cases[] = {
        {"-V3", 6, 9, "-V0"},
        {"-V0", 9, 0, "-V9"},
        {"-V9", 0, 4, "-V5"},
        {"-Vx", 9, 9, "-V0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        m_settings.mp3Quality = QString::fromLatin1(c.stored);
        auto dialog = open();
        auto* slider = control<QSlider>(*dialog, "Slider1");
        EXPECT_EQ(slider->value(), c.opensAt);
        slider->setValue(c.movedTo);
        click(*dialog, "cmd_OK");
        EXPECT_EQ(m_settings.mp3Quality, QString::fromLatin1(c.commits));
    }
}

// All four ways of closing write the controls back. Format index 7 commits 7, slider 2 commits
// "-V7", and the SMI and shutdown boxes commit -1 and 1. Only OK turns dialogCancelled to 0; the
// other three leave the -1 set when the dialog opened. outputMp3 is not touched by any of them.
TEST_F(FrmFormatTest, EveryWayOfClosingCommitsOnlyOkClearsCancelled)
{
    enum class Close { Ok, Cancel, CloseBox, Escape };
    for (Close way : {Close::Ok, Close::Cancel, Close::CloseBox, Close::Escape}) {
        SCOPED_TRACE(int(way));
        m_settings = ExportSettings{};
        auto dialog = open();
        control<QComboBox>(*dialog, "cmbWav")->setCurrentIndex(7);
        control<QSlider>(*dialog, "Slider1")->setValue(2);
        control<QCheckBox>(*dialog, "CheckBox1_1")->setChecked(true);
        control<QCheckBox>(*dialog, "chk_ShutDown")->setChecked(true);
        switch (way) {
        case Close::Ok:
            click(*dialog, "cmd_OK");
            break;
        case Close::Cancel:
            click(*dialog, "cmd_Cancel");
            break;
        case Close::CloseBox:
            // close() takes the title-bar close-box path, and reject() is the path the Escape key
            // takes.
            dialog->close();
            break;
        case Close::Escape:
            dialog->reject();
            break;
        }
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(m_settings.wavFormat, 7);
        EXPECT_EQ(m_settings.mp3Quality, QStringLiteral("-V7"));
        EXPECT_EQ(m_settings.exportSmi, -1);
        EXPECT_EQ(m_settings.shutdownWhenDone, 1);
        EXPECT_EQ(m_settings.dialogCancelled, way == Close::Ok ? 0 : -1);
        EXPECT_EQ(m_settings.outputMp3, ExportSettings{}.outputMp3);
    }
}

// With two voices selected, OK refuses a missing voice. It shows exactly one Information message,
// LoadMessage(1, n), where n depends on the layout and on which combo is empty. The dialog stays
// open, focus moves to the empty combo, and dialogCancelled stays -1. Choosing the same voice
// twice is accepted. On acceptance, names come from kVoices by index and rates come from Slider2
// and Slider3, -4 and 7. The separator "*" is committed only in left-right layout; top-down keeps
// the default.
TEST_F(FrmFormatTest, OkChecksTheTwoVoices)
{
    const struct
    {
        const char* name;
        bool leftRight;
        int voice1;
        int voice2;
        qint32 message; // 0: accepted
        const char* focus;
    } cases[] = {
        {"top-down, no voice 1", false, -1, 1, 22, "ComboBox1"},
        {"left-right, no voice 1", true, -1, -1, 23, "ComboBox1"},
        {"top-down, no voice 2", false, 0, -1, 24, "ComboBox2"},
        {"left-right, no voice 2", true, 2, -1, 25, "ComboBox2"},
        {"both chosen", true, 0, 1, 0, nullptr},
        {"same voice twice", false, 2, 2, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dialogs.shown.clear();
        m_settings = ExportSettings{};
        auto dialog = open();
        // RadioButton1_1 selects two voices. Without it, OK would commit one voice and skip these
        // checks.
        click(*dialog, "RadioButton1_1");
        click(*dialog, c.leftRight ? "RadioButton2_1" : "RadioButton2_0");
        control<QComboBox>(*dialog, "ComboBox1")->setCurrentIndex(c.voice1);
        control<QComboBox>(*dialog, "ComboBox2")->setCurrentIndex(c.voice2);
        control<QSlider>(*dialog, "Slider2")->setValue(-4);
        control<QSlider>(*dialog, "Slider3")->setValue(7);
        control<QLineEdit>(*dialog, "FlatEdit1")->setText(QStringLiteral("*"));

        click(*dialog, "cmd_OK");

        // Cases whose message number is nonzero expect a refusal.
        if (c.message != 0) {
            ASSERT_EQ(m_dialogs.shown.size(), 1);
            EXPECT_EQ(m_dialogs.shown.at(0).text, LoadMessage(1, c.message));
            EXPECT_EQ(m_dialogs.shown.at(0).icon, Dialogs::Icon::Information);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(dialog->focusWidget()->objectName(), QString::fromLatin1(c.focus));
            EXPECT_EQ(m_settings.dialogCancelled, -1);
        } else {
            EXPECT_TRUE(m_dialogs.shown.isEmpty());
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(m_settings.dialogCancelled, 0);
            EXPECT_EQ(m_settings.twoVoices, 1);
            EXPECT_EQ(m_settings.voice1Name, kVoices.at(c.voice1));
            EXPECT_EQ(m_settings.voice2Name, kVoices.at(c.voice2));
            EXPECT_EQ(m_settings.voice1Rate, -4);
            EXPECT_EQ(m_settings.voice2Rate, 7);
            EXPECT_EQ(m_settings.leftRightLayout, c.leftRight ? 1 : 0);
            EXPECT_EQ(m_settings.separator,
                      c.leftRight ? QStringLiteral("*") : ExportSettings{}.separator);
        }
    }
}

// Going back to one voice commits twoVoices 0 and leaves every stored two-voice field as it was.
// This holds even though ComboBox1 was changed in between, and `before` is copied after seeding so
// it captures exactly those stored values.
TEST_F(FrmFormatTest, OneVoiceKeepsTheEarlierTwoVoiceChoices)
{
    m_settings.twoVoices = 1;
    m_settings.voice1Name = QStringLiteral("German");
    m_settings.voice2Name = QStringLiteral("Chinese (Mandarin)");
    m_settings.voice1Rate = 3;
    m_settings.leftRightLayout = 1;
    m_settings.separator = QStringLiteral("|");
    const ExportSettings before = m_settings;
    auto dialog = open();
    // Try the two-voice controls, then go back to one voice.
    click(*dialog, "RadioButton1_1");
    control<QComboBox>(*dialog, "ComboBox1")->setCurrentIndex(0);
    click(*dialog, "RadioButton1_0");
    click(*dialog, "cmd_OK");

    EXPECT_EQ(m_settings.twoVoices, 0);
    EXPECT_EQ(m_settings.voice1Name, before.voice1Name);
    EXPECT_EQ(m_settings.voice2Name, before.voice2Name);
    EXPECT_EQ(m_settings.voice1Rate, before.voice1Rate);
    EXPECT_EQ(m_settings.leftRightLayout, before.leftRightLayout);
    EXPECT_EQ(m_settings.separator, before.separator);
}

// Choosing left-right enables the separator edit and moves focus into it. Text typed there is
// dropped once top-down is chosen again, so OK commits layout 0 and the separator stored before
// opening, "*" and not "#".
TEST_F(FrmFormatTest, TopDownAfterLeftRightKeepsTheStoredSeparator)
{
    m_settings.separator = QStringLiteral("*");
    auto dialog = open();
    click(*dialog, "RadioButton1_1");
    click(*dialog, "RadioButton2_1");
    auto* separator = control<QLineEdit>(*dialog, "FlatEdit1");
    EXPECT_TRUE(separator->isEnabled());
    EXPECT_EQ(dialog->focusWidget(), separator);
    separator->setText(QStringLiteral("#"));
    click(*dialog, "RadioButton2_0");
    EXPECT_FALSE(separator->isEnabled());
    control<QComboBox>(*dialog, "ComboBox1")->setCurrentIndex(0);
    control<QComboBox>(*dialog, "ComboBox2")->setCurrentIndex(1);
    click(*dialog, "cmd_OK");

    EXPECT_EQ(m_settings.leftRightLayout, 0);
    EXPECT_EQ(m_settings.separator, QStringLiteral("*"));
}

// Each two-voice control follows RadioButton1_1. Label3 and FlatEdit1 need both two voices and
// left-right layout. The layout choice survives a pass through one voice, so returning to two
// voices re-enables the separator.
TEST_F(FrmFormatTest, ControlsEnabledByVoiceAndLayoutChoices)
{
    auto dialog = open();
    const char* twoVoiceControls[] = {"frmDBL",  "Label1",         "Label2",        "Label4",
                                      "Label5",  "ComboBox1",      "ComboBox2",     "Slider2",
                                      "Slider3", "RadioButton2_0", "RadioButton2_1"};
    const auto expectEnabled = [&](bool twoVoices, bool separator) {
        for (const char* name : twoVoiceControls)
            EXPECT_EQ(control<QWidget>(*dialog, name)->isEnabled(), twoVoices) << name;
        EXPECT_EQ(control<QWidget>(*dialog, "Label3")->isEnabled(), separator);
        EXPECT_EQ(control<QWidget>(*dialog, "FlatEdit1")->isEnabled(), separator);
    };
    expectEnabled(false, false);
    click(*dialog, "RadioButton1_1");
    expectEnabled(true, false);
    click(*dialog, "RadioButton2_1");
    expectEnabled(true, true);
    click(*dialog, "RadioButton1_0");
    expectEnabled(false, false);
    // Back to two voices with left-right still chosen: the separator is usable again.
    click(*dialog, "RadioButton1_1");
    expectEnabled(true, true);
}

// Each click writes its box to m_settings immediately, before any close: -1 when ticked and 0 when
// clear. Default settings open all four boxes clear, so the first pass turns them on, the second
// off and the third on again. The SMI box also enables or disables both SMI buttons.
TEST_F(FrmFormatTest, SubtitleBoxesTakeEffectAtOnce)
{
    auto dialog = open();
    auto* smi = control<QCheckBox>(*dialog, "CheckBox1_1");
    auto* lrc = control<QCheckBox>(*dialog, "CheckBox1_0");
    auto* srt = control<QCheckBox>(*dialog, "CheckBox1_2");
    auto* vtt = control<QCheckBox>(*dialog, "CheckBox1_3");
    for (bool on : {true, false, true}) {
        SCOPED_TRACE(on);
        smi->click();
        EXPECT_EQ(smi->isChecked(), on);
        EXPECT_EQ(control<QPushButton>(*dialog, "cmd_SMIBackColor")->isEnabled(), on);
        EXPECT_EQ(control<QPushButton>(*dialog, "cmd_SMIFont")->isEnabled(), on);
        EXPECT_EQ(m_settings.exportSmi, on ? -1 : 0);
        lrc->click();
        EXPECT_EQ(m_settings.exportLrc, on ? -1 : 0);
        srt->click();
        EXPECT_EQ(m_settings.exportSrt, on ? -1 : 0);
        vtt->click();
        EXPECT_EQ(m_settings.exportVtt, on ? -1 : 0);
    }
}

// The SMI buttons are enabled only when exportSmi is -1, so that field is seeded first.
TEST_F(FrmFormatTest, SmiFontAndBackColourGoIntoTheStyleAtOnce)
{
    m_settings.exportSmi = -1;
    auto dialog = open();

    // Cancelled choosers change nothing.
    click(*dialog, "cmd_SMIFont");
    click(*dialog, "cmd_SMIBackColor");
    EXPECT_EQ(m_style.faceName, SmiStyle{}.faceName);
    EXPECT_EQ(m_style.backColor, SmiStyle{}.backColor);
    // Only the font chooser leaves a request; the request offers 8 to 72 points and starts from
    // the default style's face and 9.75 points.
    ASSERT_EQ(m_dialogs.textFontRequests.size(), 1);
    const auto& request = m_dialogs.textFontRequests.at(0);
    EXPECT_EQ(request.minPoints, 8);
    EXPECT_EQ(request.maxPoints, 72);
    EXPECT_EQ(request.initial.font.family(), QStringLiteral("MS Sans Serif"));
    EXPECT_DOUBLE_EQ(request.initial.font.pointSizeF(), 9.75);
    // The system text colour is offered as the white the subtitles show.
    EXPECT_EQ(request.initial.colour, QColor(Qt::white));

    QFont chosen(QStringLiteral("DejaVu Serif"));
    chosen.setPointSizeF(14);
    chosen.setBold(true);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    chosen.setStrikeOut(true);
    // Queued answers are consumed by the next chooser, so the font is taken by cmd_SMIFont and the
    // colour by cmd_SMIBackColor.
    m_dialogs.textFonts.append({chosen, QColor(0x12, 0x34, 0x56)});
    m_dialogs.colors.append(QColor(0, 0, 255));
    click(*dialog, "cmd_SMIFont");
    click(*dialog, "cmd_SMIBackColor");

    EXPECT_EQ(m_style.faceName, QStringLiteral("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(m_style.pointSize, 14);
    EXPECT_TRUE(m_style.bold && m_style.italic && m_style.underline && m_style.strikeOut);
    // Colours are stored with red in the low byte: QColor(0x12, 0x34, 0x56) becomes 0x563412, and
    // pure blue becomes 0xFF0000.
    EXPECT_EQ(m_style.textColor, 0x563412u);
    EXPECT_EQ(m_style.backColor, 0xFF0000u);

    // Sizes outside what the chooser offers are kept within it.
    chosen.setPointSizeF(200);
    m_dialogs.textFonts.append({chosen, Qt::black});
    click(*dialog, "cmd_SMIFont");
    EXPECT_DOUBLE_EQ(m_style.pointSize, 72);
}

// Each row names a control and the message numbers its caption and tooltip must equal, where 0
// means that text is not checked. The caption is read as label text, button text or group title,
// depending on the widget's type.
TEST_F(FrmFormatTest, TextsFollowTheInterfaceLanguage)
{
    const struct
    {
        const char* control;
        qint32 caption;
        qint32 tooltip;
    } cases[] = {
        {"RadioButton1_1", 85, 84},
        {"RadioButton2_1", 77, 76},
        {"Label3", 79, 0},
        {"FlatEdit1", 0, 112},
        {"Label4", 78, 46},
        {"Slider3", 0, 46},
        {"frmWav", 89, 90},
        {"frmMp3", 87, 88},
        {"Frame1", 66, 0},
        {"CheckBox1_1", 70, 0},
        {"CheckBox1_2", 150, 0},
        {"CheckBox1_3", 151, 0},
        {"cmd_SMIBackColor", 68, 67},
        {"cmd_SMIFont", 72, 71},
        {"chk_ShutDown", 64, 63},
        {"cmd_OK", 86, 0},
        {"cmd_Cancel", 65, 0},
    };
    for (qint16 language : {qint16(0), qint16(1)}) {
        // Set before open() because the dialog reads its texts when it is built; the fixture
        // destructor restores the global.
        languageIndex = language;
        auto dialog = open();
        EXPECT_EQ(dialog->windowTitle(), LoadMessage(language, 62));
        EXPECT_EQ(control<QComboBox>(*dialog, "cmbWav")->itemText(0),
                  WavFormatTable::listText(0, language));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.control);
            QWidget* widget = control<QWidget>(*dialog, c.control);
            QString caption;
            if (auto* label = qobject_cast<QLabel*>(widget))
                caption = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                caption = button->text();
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                caption = group->title();
            if (c.caption != 0) {
                EXPECT_EQ(caption, LoadMessage(language, c.caption));
            }
            if (c.tooltip != 0) {
                EXPECT_EQ(widget->toolTip(), LoadMessage(language, c.tooltip));
            }
        }
    }
}

// In language 0 the stored format is still the list position: choosing item 33 commits 33. Format
// values are written back even on Cancel.
TEST_F(FrmFormatTest, ChineseFormatListCommitsTheSamePosition)
{
    languageIndex = 0;
    m_settings.wavFormat = 3;
    auto dialog = open();
    control<QComboBox>(*dialog, "cmbWav")->setCurrentIndex(33);
    click(*dialog, "cmd_Cancel");
    EXPECT_EQ(m_settings.wavFormat, 33);
}

// A stored format outside the list, -5 here, opens on item 35, the last of the 36, and OK commits
// that index.
TEST_F(FrmFormatTest, DamagedFormatOpensOnTheDefault)
{
    m_settings.wavFormat = -5;
    auto dialog = open();
    EXPECT_EQ(control<QComboBox>(*dialog, "cmbWav")->currentIndex(), 35);
    click(*dialog, "cmd_OK");
    EXPECT_EQ(m_settings.wavFormat, 35);
}
