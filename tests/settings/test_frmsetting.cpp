/*
 * Drives the settings dialog through its named child controls against a fake main window, and
 * checks what reaches that window. The fixture builds the dialog on a Target whose fields the
 * tests set before an action and read after it. It also uses recording dialogs that hand back
 * queued colour and font answers and log font requests; with nothing queued, a pick counts as
 * cancelled. The global languageIndex is 1 (English texts) at the start of each test, and is put
 * back after the dialog is deleted, so a test that switches to 0 (Chinese texts) cannot affect the
 * next.
 */
#include "core/messages.h"
#include "settings/frmsetting.h"
#include "settings/settingstarget.h"
#include "support/qtprinters.h"
#include "support/recordingdialogs.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace korvo;

namespace {

// The main window as the dialog sees it.
class Target : public SettingsTarget
{
public:
    Skin skin() const override
    {
        return skinValue;
    }
    void setSkin(Skin value) override
    {
        skinValue = value;
    }
    QFont textFont() const override
    {
        return font;
    }
    void setTextFont(const QFont& value) override
    {
        font = value;
    }
    QColor textColour() const override
    {
        return text;
    }
    void setTextColour(const QColor& value) override
    {
        text = value;
    }
    QColor textBackground() const override
    {
        return background;
    }
    void setTextBackground(const QColor& value) override
    {
        background = value;
    }
    int textLength() const override
    {
        return length;
    }
    // Appends rather than replaces, so a test can check the order of selections, such as the whole
    // text and then the caret at the start.
    void setSelection(int start, int count) override
    {
        selections.append({start, count});
    }
    void setNotesFont(const QFont& value) override
    {
        notesFont = value;
    }
    void setLanguage(qint16 value) override
    {
        languageIndex = value;
    }
    int repeatIntervalSeconds() const override
    {
        return repeat;
    }
    void setRepeatIntervalSeconds(int seconds) override
    {
        repeat = seconds;
    }
    bool highlightWords() const override
    {
        return words;
    }
    void setHighlightWords(bool value) override
    {
        words = value;
    }

    Skin skinValue = Skin::Blue;
    QFont font{QStringLiteral("Noto Sans"), 12};
    QColor text = Qt::black;
    QColor background = Qt::white;
    // Reported as the text length, so a font pick first selects (0, 42).
    int length = 42;
    QList<QPair<int, int>> selections;
    // Stays empty until the dialog sets the notes font, so a cancelled pick can be told apart from
    // one that reached the notes.
    std::optional<QFont> notesFont;
    int repeat = 0;
    bool words = false;
};

class SettingsDialogTest : public ::testing::Test
{
protected:
    SettingsDialogTest()
    {
        // The dialog is already built by the member initializers when this body runs; the
        // destructor sets the value back to 1 as well.
        languageIndex = 1;
    }
    ~SettingsDialogTest() override
    {
        // Runs before target and dialogs are destroyed, so the dialog never outlives the objects
        // it was built on.
        delete dialog;
        languageIndex = 1;
    }

    template <typename Control> Control* control(const char* name)
    {
        auto* found = dialog->findChild<Control*>(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, which gtest allows only in void functions; a missing name is
        // reported with the name, and null is returned.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // What a user's pick in a list does: the list moves, then says so.
    void choose(const char* list, int entry)
    {
        auto* combo = control<QComboBox>(list);
        combo->setCurrentIndex(entry);
        // setCurrentIndex alone does not emit activated, which Qt sends only for a user's pick, so
        // it is emitted by hand after the move.
        emit combo->activated(entry);
    }

    test::RecordingDialogs dialogs;
    Target target;
    // QPointer becomes null if the dialog is deleted elsewhere, which the OK test checks.
    QPointer<frmSetting> dialog = new frmSetting(target);
};

} // namespace

// Makes gtest show a failing colour as its #rrggbb name.
inline void PrintTo(const QColor& colour, std::ostream* out)
{
    *out << colour.name().toStdString();
}

TEST_F(SettingsDialogTest, BackgroundColourNeverTakesTheKeyColour)
{
    // Pure blue comes back one step darker as (0, 0, 254); any other colour stays as picked.
    const std::pair<std::optional<QColor>, QColor> cases[] = {
        {QColor(0, 0, 255), QColor(0, 0, 254)},
        {QColor(10, 20, 30), QColor(10, 20, 30)},
        {std::nullopt, QColor(Qt::white)}, // cancelled: unchanged
    };
    for (const auto& [picked, shown] : cases) {
        // Resets the background so that each case starts from white, which the cancelled case
        // expects to see unchanged.
        target.background = Qt::white;
        // Queued only for a pick; with the queue empty, the click acts as a cancelled colour
        // dialog.
        if (picked)
            dialogs.colors.append(*picked);
        QTest::mouseClick(control<QPushButton>("ColorPicker1"), Qt::LeftButton);
        EXPECT_EQ(target.background, shown);
    }
}

TEST_F(SettingsDialogTest, ChosenFontReachesTextAreaAndNotes)
{
    // The font dialog is offered 11 as the starting size for 10.6 pt.
    target.font.setPointSizeF(10.6);
    target.text = QColor(20, 40, 60);
    QFont chosen(QStringLiteral("Noto Serif"));
    // At 96 dpi, 15 px is 15 × 72 / 96 = 11.25 pt, which ends as 11.
    chosen.setPixelSize(15);
    chosen.setItalic(true);
    chosen.setUnderline(true);
    dialogs.textFonts.append({chosen, QColor(0, 0, 255)});

    QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);

    ASSERT_EQ(dialogs.textFontRequests.size(), 1);
    const auto& request = dialogs.textFontRequests.first();
    EXPECT_EQ(request.initial.font.pointSize(), 11);
    EXPECT_EQ(request.initial.font.family(), QStringLiteral("Noto Sans"));
    EXPECT_EQ(request.initial.colour, QColor(20, 40, 60));
    EXPECT_EQ(request.minPoints, 8);
    EXPECT_EQ(request.maxPoints, 72);

    // The pixel-to-point conversion uses the dialog's density, so the checks below hold only at
    // 96.
    ASSERT_EQ(dialog->logicalDpiY(), 96);
    EXPECT_EQ(target.font.family(), QStringLiteral("Noto Serif"));
    EXPECT_EQ(target.font.pointSize(), 11);
    EXPECT_TRUE(target.font.italic());
    EXPECT_TRUE(target.font.underline());
    EXPECT_EQ(target.text, QColor(0, 0, 254));
    // The whole text was selected while choosing; afterwards the caret is at the start.
    EXPECT_EQ(target.selections, (QList<QPair<int, int>>{{0, 42}, {0, 0}}));
    ASSERT_TRUE(target.notesFont);
    EXPECT_EQ(target.notesFont->family(), QStringLiteral("Noto Serif"));
}

TEST_F(SettingsDialogTest, FontSizesStayWithinTheLimits)
{
    // 7.5 rounds down to 7 because halves go down, and the lower limit then lifts it to 8; 72.4
    // rounds to 72, and 100 is cut to 72.
    const std::pair<double, int> cases[] = {{100, 72}, {72.4, 72}, {7.5, 8}, {2, 8}};
    for (const auto& [points, shown] : cases) {
        QFont chosen(QStringLiteral("Noto Sans"));
        chosen.setPointSizeF(points);
        dialogs.textFonts.append({chosen, Qt::black});
        QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);
        EXPECT_EQ(target.font.pointSize(), shown) << points;
    }
}

TEST_F(SettingsDialogTest, CancelledFontChangesNothing)
{
    const QFont before = target.font;
    // No answer is queued, so the font dialog counts as cancelled.
    QTest::mouseClick(control<QPushButton>("PushButton1"), Qt::LeftButton);
    EXPECT_EQ(target.font, before);
    EXPECT_EQ(target.text, QColor(Qt::black));
    EXPECT_FALSE(target.notesFont);
    // The whole text is still selected for the font dialog, but the caret is not moved back to the
    // start.
    EXPECT_EQ(target.selections, (QList<QPair<int, int>>{{0, 42}}));
}

TEST_F(SettingsDialogTest, RepeatEntriesSetThePause)
{
    auto* repeat = control<QComboBox>("cmb_Repeat");
    const struct
    {
        int entry;
        int seconds;
        const char* english;
        const char* chinese;
    } cases[] = {
        {0, 1, "1 Seconds", "1 秒"},
        {2, 5, "5 Seconds", "5 秒"},
        {6, 13, "13 Seconds", "13 秒"},
        {7, 15, "15 Seconds", "15 秒"},
    };
    ASSERT_EQ(repeat->count(), 8);
    for (const auto& c : cases) {
        choose("cmb_Repeat", c.entry);
        EXPECT_EQ(target.repeat, c.seconds);
        // Item texts follow languageIndex only when the dialog is shown, so each language is
        // checked with a fresh show and then a hide.
        languageIndex = 1;
        dialog->show();
        EXPECT_EQ(repeat->itemText(c.entry), QString::fromUtf8(c.english));
        dialog->hide();
        languageIndex = 0;
        dialog->show();
        EXPECT_EQ(repeat->itemText(c.entry), QString::fromUtf8(c.chinese));
        dialog->hide();
    }
}

TEST_F(SettingsDialogTest, HighlightChoiceFollowsWordsOrSentencesInBothLanguages)
{
    auto* highlight = control<QComboBox>("cmb_Highlight");
    ASSERT_EQ(highlight->count(), 2);
    EXPECT_EQ(highlight->currentIndex(), 0) << "the sentence unless chosen otherwise";
    choose("cmb_Highlight", 1);
    EXPECT_TRUE(target.words);
    choose("cmb_Highlight", 0);
    EXPECT_FALSE(target.words);
    const std::pair<qint16, QStringList> texts[] = {{1, {"Sentence", "Word"}},
                                                    {0, {"句子", "单词"}}};
    for (const auto& [language, entries] : texts) {
        languageIndex = language;
        dialog->show();
        EXPECT_EQ(highlight->itemText(0), entries[0]);
        EXPECT_EQ(highlight->itemText(1), entries[1]);
        dialog->hide();
    }
    // A dialog opened while words are followed shows so.
    target.words = true;
    // A fresh dialog reads highlightWords when built; it lives on the stack until the end of the
    // test.
    frmSetting again(target);
    EXPECT_EQ(again.findChild<QComboBox*>(QStringLiteral("cmb_Highlight"))->currentIndex(), 1);
}

TEST_F(SettingsDialogTest, OpeningShowsTheValuesInEffectAndChangesNone)
{
    target.skinValue = Skin::Green;
    target.repeat = 9;
    languageIndex = 0;
    // The dialog reads the target and the language when built, so the fixture's dialog is replaced
    // after those values are set.
    delete dialog;
    dialog = new frmSetting(target);
    dialog->show();
    // Green is entry 2 of the skin list.
    EXPECT_EQ(control<QComboBox>("cmb_Skin")->currentIndex(), 2);
    EXPECT_EQ(control<QComboBox>("cmb_Repeat")->currentText(), QStringLiteral("9 秒"));
    EXPECT_TRUE(dialog->radioLanguage(0)->isChecked());
    // Putting values into the controls must not write them back to the target or the language.
    EXPECT_EQ(target.repeat, 9);
    EXPECT_EQ(target.skinValue, Skin::Green);
    EXPECT_EQ(languageIndex, 0);
}

TEST_F(SettingsDialogTest, LanguageChoiceRetextsTheDialogAtOnce)
{
    dialog->show();
    auto* skinGroup = control<QGroupBox>("GroupBox2");
    EXPECT_EQ(skinGroup->title(), QStringLiteral("Skin Setting"));
    EXPECT_TRUE(dialog->radioLanguage(1)->isChecked());

    // A click on a language button changes the global at once and retexts the open dialog without
    // a hide and a show.
    dialog->radioLanguage(0)->click();
    EXPECT_EQ(languageIndex, 0);
    EXPECT_EQ(skinGroup->title(), QStringLiteral("主界面皮肤设置"));
    // PushButton2 is the OK button.
    EXPECT_EQ(control<QPushButton>("PushButton2")->text(), QStringLiteral("确定"));
    EXPECT_EQ(control<QComboBox>("cmb_Skin")->itemText(1), QStringLiteral("浪漫红"));

    dialog->radioLanguage(1)->click();
    EXPECT_EQ(languageIndex, 1);
    EXPECT_EQ(control<QPushButton>("PushButton1")->text(), QStringLiteral("Font Setting..."));
}

TEST_F(SettingsDialogTest, OkHidesAndKeepsTheChoices)
{
    dialog->show();
    choose("cmb_Skin", 1);
    choose("cmb_Repeat", 6);
    QTest::mouseClick(control<QPushButton>("PushButton2"), Qt::LeftButton);
    // Stops the test if OK deleted the dialog rather than hiding it.
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(target.skinValue, Skin::Pink);

    dialog->show();
    // Shown again, the controls keep the picks; entry 6 is 13 seconds, as in the repeat table.
    EXPECT_EQ(control<QComboBox>("cmb_Skin")->currentIndex(), 1);
    EXPECT_EQ(control<QComboBox>("cmb_Repeat")->currentIndex(), 6);
    EXPECT_EQ(target.repeat, 13);
}
