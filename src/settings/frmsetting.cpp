/*
 * Builds the settings dialog, whose controls write each choice straight into a SettingsTarget. The
 * constructor makes each list with empty entries, sets the current entries from the target,
 * connects the user signals and then calls setTexts. setTexts fills every visible text from the
 * message table for languageIndex. It runs again on each show and each time the dialog becomes
 * active, so the texts follow a language changed while the dialog was hidden. Every choice runs
 * inside runGuarded, so a failure is shown as a message instead of escaping the slot.
 * showSettingsWindow reuses an open dialog rather than making a second one.
 */
#include "settings/frmsetting.h"
#include "settings/settingswindow.h"

#include "core/dialogs.h"
#include "core/failure.h"
#include "core/messages.h"
#include "gui/styledialogs.h"
#include "gui/windowhelpers.h"
#include "settings/settingstarget.h"
#include "settings/textareastyle.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>

namespace korvo {

namespace {

// Message numbers of the skin entries, in Skin order; the array's size sets how many entries the
// skin list gets.
const qint32 kSkinMessages[] = {116, 117, 118};
// The pauses offered. Each entry carries its number as item data, and setTexts writes it at the
// front of the entry's text, where chooseRepeat reads it back.
const int kRepeatSeconds[] = {1, 3, 5, 7, 9, 11, 13, 15};
constexpr qint32 kHighlightTitle = 160;
constexpr qint32 kTitle = 49;
constexpr qint32 kSkinTitle = 109;
constexpr qint32 kTextTitle = 110;
constexpr qint32 kFontButton = 111;
constexpr qint32 kBackgroundButton = 68;
constexpr qint32 kLanguageTitle = 113;
constexpr qint32 kChinese = 114;
constexpr qint32 kEnglish = 115;
constexpr qint32 kRepeatTitle = 120;
constexpr qint32 kSeconds = 121;
constexpr qint32 kOk = 86;
// The entries in the order of SettingsTarget's highlight: sentence, word.
const qint32 kHighlightMessages[] = {161, 162};

// The button icon for the background colour. The rectangle is shrunk by one pixel on the right and
// bottom so the pen's outline lies inside the 24 by 14 pixmap.
QIcon swatch(const QColor& colour)
{
    // Framed, so that a white background still shows.
    QPixmap pixmap(24, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(96, 96, 96));
    painter.setBrush(colour);
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

} // namespace

frmSetting::frmSetting(SettingsTarget& target, QWidget* parent) : QDialog(parent), m_target(target)
{
    setObjectName(QStringLiteral("frmSetting"));
    setWindowModality(Qt::ApplicationModal);

    m_skinGroup = named(new QGroupBox(this), "GroupBox2");
    m_skin = named(new QComboBox(m_skinGroup), "cmb_Skin");
    for (int entry = 0; entry < int(std::size(kSkinMessages)); ++entry)
        m_skin->addItem(QString());
    // The Skin value is used directly as the entry index, so the enum and kSkinMessages must list
    // the skins in the same order.
    m_skin->setCurrentIndex(static_cast<int>(target.skin()));
    (new QVBoxLayout(m_skinGroup))->addWidget(m_skin);

    m_textGroup = named(new QGroupBox(this), "GroupBox1");
    m_font = named(new QPushButton(m_textGroup), "PushButton1");
    m_background = named(new QPushButton(m_textGroup), "ColorPicker1");
    auto* textLayout = new QHBoxLayout(m_textGroup);
    textLayout->addWidget(m_font);
    textLayout->addWidget(m_background);

    m_languageGroup = named(new QGroupBox(this), "GroupBox3");
    m_languages = new QButtonGroup(this);
    auto* languageLayout = new QHBoxLayout(m_languageGroup);
    // The button ids 0 and 1 are the language indexes: setTexts checks button(languageIndex), and
    // chooseLanguage passes the id to setLanguage.
    for (int index = 0; index < 2; ++index) {
        auto* radio = named(new QRadioButton(m_languageGroup), "radioLanguage");
        m_languages->addButton(radio, index);
        languageLayout->addWidget(radio);
    }

    m_repeatGroup = named(new QGroupBox(this), "GroupBox4");
    m_repeat = named(new QComboBox(m_repeatGroup), "cmb_Repeat");
    for (int seconds : kRepeatSeconds)
        m_repeat->addItem(QString(), seconds);
    // The entry of the pause in effect (0 counts as one second, the first entry).
    const int current = std::max(target.repeatIntervalSeconds(), 1);
    // findData gives -1 for a pause the list does not offer (for example 2 seconds), and max turns
    // that into entry 0, one second.
    m_repeat->setCurrentIndex(std::max(m_repeat->findData(current), 0));
    (new QVBoxLayout(m_repeatGroup))->addWidget(m_repeat);

    m_highlightGroup = named(new QGroupBox(this), "GroupBox5");
    m_highlight = named(new QComboBox(m_highlightGroup), "cmb_Highlight");
    for (int entry = 0; entry < int(std::size(kHighlightMessages)); ++entry)
        m_highlight->addItem(QString());
    // Entry 1 is the word highlight and entry 0 the sentence highlight, matching
    // kHighlightMessages.
    m_highlight->setCurrentIndex(target.highlightWords() ? 1 : 0);
    (new QVBoxLayout(m_highlightGroup))->addWidget(m_highlight);

    m_ok = named(new QPushButton(this), "PushButton2");
    m_ok->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_skinGroup);
    layout->addWidget(m_textGroup);
    layout->addWidget(m_languageGroup);
    layout->addWidget(m_repeatGroup);
    layout->addWidget(m_highlightGroup);
    layout->addLayout(buttons);
    // The dialog takes its layout's size and cannot be resized; the minimum width on the skin
    // group widens every group.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_skinGroup->setMinimumWidth(320);

    // Only the user's own choices act; filling and re-texting the lists changes nothing.
    const auto guarded = [this](void (frmSetting::*action)(int)) {
        // action is captured by value because guarded's parameter is gone when the slot runs.
        // value is captured by reference, which is fine because the inner lambda runs before the
        // slot returns.
        return [this, action](int value) {
            runGuarded(this, Dialogs::Icon::Information, [&] { (this->*action)(value); });
        };
    };
    connect(m_skin, &QComboBox::activated, this, guarded(&frmSetting::chooseSkin));
    connect(m_repeat, &QComboBox::activated, this, guarded(&frmSetting::chooseRepeat));
    connect(m_highlight, &QComboBox::activated, this, guarded(&frmSetting::chooseHighlight));
    connect(m_languages, &QButtonGroup::idClicked, this, guarded(&frmSetting::chooseLanguage));
    connect(m_font, &QPushButton::clicked, this,
            [this] { runGuarded(this, Dialogs::Icon::Information, [this] { chooseFont(); }); });
    connect(m_background, &QPushButton::clicked, this, [this] {
        runGuarded(this, Dialogs::Icon::Information, [this] { chooseBackground(); });
    });
    // OK only hides the dialog; it stays alive for showSettingsWindow to show again.
    connect(m_ok, &QPushButton::clicked, this, &QWidget::hide);

    setTexts();
}

QRadioButton* frmSetting::radioLanguage(int index) const
{
    // The cast holds because the constructor adds only QRadioButtons to m_languages.
    return static_cast<QRadioButton*>(m_languages->button(index));
}

void frmSetting::showEvent(QShowEvent* event)
{
    setTexts();
    QDialog::showEvent(event);
}

void frmSetting::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // ActivationChange comes both when focus is gained and when it is lost; isActiveWindow keeps
    // only the gain.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        setTexts();
}

// Sets texts by position: the entry counts come from the arrays' sizes in the constructor, so the
// indexes into those arrays stay in range.
void frmSetting::setTexts()
{
    const auto text = [](qint32 message) {
        return LoadMessage(languageIndex, message);
    };
    setWindowTitle(text(kTitle));
    m_skinGroup->setTitle(text(kSkinTitle));
    for (int entry = 0; entry < m_skin->count(); ++entry)
        m_skin->setItemText(entry, text(kSkinMessages[entry]));
    m_textGroup->setTitle(text(kTextTitle));
    m_font->setText(text(kFontButton));
    m_background->setText(text(kBackgroundButton));
    // The background may have changed since the last call, so the swatch is drawn again as well.
    showBackground();
    m_languageGroup->setTitle(text(kLanguageTitle));
    radioLanguage(0)->setText(text(kChinese));
    radioLanguage(1)->setText(text(kEnglish));
    // button() gives null for a languageIndex other than 0 or 1, and then the checked radio stays
    // as it was.
    if (QAbstractButton* current = m_languages->button(languageIndex))
        current->setChecked(true);
    m_repeatGroup->setTitle(text(kRepeatTitle));
    for (int entry = 0; entry < m_repeat->count(); ++entry)
        m_repeat->setItemText(entry, QString::number(kRepeatSeconds[entry]) + QLatin1Char(' ') +
                                         text(kSeconds));
    m_highlightGroup->setTitle(text(kHighlightTitle));
    for (int entry = 0; entry < m_highlight->count(); ++entry)
        m_highlight->setItemText(entry, text(kHighlightMessages[entry]));
    m_ok->setText(text(kOk));
}

void frmSetting::showBackground()
{
    m_background->setIcon(swatch(m_target.textBackground()));
}

void frmSetting::chooseSkin(int entry)
{
    // An entry outside 0..2 is pulled into the range of Skin's three values.
    m_target.setSkin(static_cast<Skin>(std::clamp(entry, 0, 2)));
}

void frmSetting::chooseBackground()
{
    const auto colour = styleDialogs().color(this, m_target.textBackground());
    // An empty result means the colour dialog was cancelled, and nothing changes.
    if (!colour)
        return;
    m_target.setTextBackground(withoutKeyColour(*colour));
    showBackground();
}

void frmSetting::chooseFont()
{
    QFont initial = m_target.textFont();
    // A font sized in pixels has pointSizeF -1; qRound gives -1 and max raises it to 1, so the
    // dialog gets a valid point size.
    initial.setPointSize(std::max(qRound(initial.pointSizeF()), 1));
    // The whole text shows what the new font will reach.
    m_target.setSelection(0, m_target.textLength());
    const auto chosen =
        styleDialogs().textFont(this, {initial, m_target.textColour(), m_target.textBackground()},
                           kMinFontPoints, kMaxFontPoints);
    if (!chosen)
        return;

    QFont font = chosen->font;
    // A pixel-sized choice is converted at the dialog's logical DPI, then kept within 8..72
    // points: a chosen 100 points becomes 72.
    font.setPointSize(
        std::clamp(wholePointSize(chosen->font, logicalDpiY()), kMinFontPoints, kMaxFontPoints));
    m_target.setTextFont(font);
    m_target.setTextColour(withoutKeyColour(chosen->colour));
    m_target.setSelection(0, 0);
    // Runs after the text font is set, with the same clamped font.
    m_target.setNotesFont(font);
}

void frmSetting::chooseLanguage(int index)
{
    m_target.setLanguage(static_cast<qint16>(index));
    // The dialog is already active, so no ActivationChange would re-text it in the new language.
    setTexts();
}

void frmSetting::chooseRepeat(int entry)
{
    // The number before the first space of the entry's text.
    const QString seconds = m_repeat->itemText(entry).section(QLatin1Char(' '), 0, 0);
    // With an entry "5 seconds" the section is "5" and the pause becomes 5.
    m_target.setRepeatIntervalSeconds(seconds.toInt());
}

void frmSetting::chooseHighlight(int entry)
{
    m_target.setHighlightWords(entry == 1);
}

QWidget* showSettingsWindow(SettingsTarget& target, QWidget* owner, QWidget* open)
{
    // A dialog that is already open is reused; a new one is parented to owner, which then owns it.
    QWidget* dialog = open ? open : new frmSetting(target, owner);
    dialog->show();
    // raise and activateWindow bring it to the front, and the activation also runs setTexts
    // through changeEvent.
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

} // namespace korvo
