/*
 * Builds, fills and runs the modal export options dialog. The constructor builds the named widgets
 * first, fills them from ExportSettings and SmiStyle, wires the signals, and then sets each
 * caption and tooltip from a message number found by object name. Captions and tooltips are set
 * again whenever the window is activated. The subtitle check boxes and the SMI colour and font
 * pickers write to the shared settings and style as soon as they change. Every way of closing goes
 * through done, which calls commit once to write the controls back. Only onOk clears
 * dialogCancelled, which load sets to kTrue.
 */
#include "export/options/frmformat.h"

#include "core/dialogs.h"
#include "core/messages.h"
#include "export/wavformattable.h"
#include "gui/styledialogs.h"
#include "gui/windowhelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>
#include <cstdlib>

namespace korvo {

namespace {

// Bounds of the SMI font size: offered to the font dialog and enforced again on what it returns.
constexpr int kMinFontSize = 8;
constexpr int kMaxFontSize = 72;
// Value stored for a checked subtitle option and for a cancelled dialog; the two-voice, layout and
// shutdown settings store 1 instead.
constexpr qint16 kTrue = -1;

// Message numbers of the SRT and WebVTT check box captions.
constexpr qint32 kExportSrtCaption = 150;
constexpr qint32 kExportVttCaption = 151;

// Caption and tooltip message of each control; 0 for none.
struct ControlText
{
    const char* control;
    qint32 caption;
    qint32 tooltip;
};

// applyTexts looks these entries up by object name. An entry whose name matches no widget is
// skipped, and the dialog's own entry sets the window title.
const ControlText kTexts[] = {
    {"frmFormat", 62, 0},
    {"Frame3", 73, 0},
    {"RadioButton1_0", 83, 82},
    {"RadioButton1_1", 85, 84},
    {"RadioButton2_0", 75, 74},
    {"RadioButton2_1", 77, 76},
    {"Label3", 79, 0},
    {"FlatEdit1", 0, 112},
    {"Label1", 81, 0},
    {"Label4", 78, 46},
    {"Slider2", 0, 46},
    {"Label2", 80, 0},
    {"Label5", 78, 46},
    {"Slider3", 0, 46},
    {"Frame5", 91, 0},
    {"frmWav", 89, 90},
    {"cmbWav", 0, 90},
    {"frmMp3", 87, 88},
    {"Slider1", 0, 88},
    {"Frame1", 66, 0},
    {"CheckBox1_0", 69, 0},
    {"CheckBox1_1", 70, 0},
    {"CheckBox1_2", kExportSrtCaption, 0},
    {"CheckBox1_3", kExportVttCaption, 0},
    {"cmd_SMIBackColor", 68, 67},
    {"cmd_SMIFont", 72, 71},
    {"chk_ShutDown", 64, 63},
    {"cmd_OK", 86, 0},
    {"cmd_Cancel", 65, 0},
};

// A tick for every value and a page step of 1, so each click on the track or each page key moves
// by exactly one.
QSlider* slider(QWidget* parent, const char* name, int minimum, int maximum)
{
    auto* control = named(new QSlider(Qt::Horizontal, parent), name);
    control->setRange(minimum, maximum);
    control->setPageStep(1);
    control->setTickPosition(QSlider::TicksBelow);
    control->setTickInterval(1);
    control->setMinimumWidth(150);
    return control;
}

// A small number beside a slider, so the value is seen without dragging.
QLabel* valueLabel(QSlider* slider)
{
    auto* label = new QLabel(slider->parentWidget());
    // Wide enough for "-10", the widest value of the rate sliders (-10 to 10), so the label keeps
    // its width while dragging.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-10")) + 4);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setNum(slider->value());
    // From here on the label follows the slider; it is parented to the slider's parent, so it is
    // destroyed along with it.
    QObject::connect(slider, &QSlider::valueChanged, label, qOverload<int>(&QLabel::setNum));
    return label;
}

QIcon swatch(const QColor& colour)
{
    // A 24 by 12 pixel swatch of the colour, used as the colour button's icon.
    QPixmap pixmap(24, 12);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// As the SMI file shows them: its writer puts system colours as black back, white text.
QColor shownBack(quint32 value)
{
    return isSystemColour(value) ? QColor(Qt::black) : toQColor(value);
}

QColor shownText(quint32 value)
{
    return isSystemColour(value) ? QColor(Qt::white) : toQColor(value);
}

} // namespace

// The controls must exist before load fills them. load runs before connectControls, so the values
// it sets do not fire the slots that write settings; load calls chooseVoices itself instead.
frmFormat::frmFormat(ExportSettings& settings, SmiStyle& smiStyle, const QStringList& voiceNames,
                     QWidget* parent)
    : QDialog(parent), m_settings(settings), m_smiStyle(smiStyle)
{
    setObjectName(QStringLiteral("frmFormat"));
    // Title bar and close button only, with no minimise or maximise; together with the layout's
    // fixed size constraint, the dialog cannot be resized.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    buildControls();
    load(voiceNames);
    connectControls();
    applyTexts();
}

frmFormat::~frmFormat() = default;

void frmFormat::buildControls()
{
    // Voices.
    m_frame3 = named(new QGroupBox(this), "Frame3");
    m_oneVoice = named(new QRadioButton(m_frame3), "RadioButton1_0");
    m_twoVoices = named(new QRadioButton(m_frame3), "RadioButton1_1");
    // The layout buttons sit in their own group box, so they form an exclusive group apart from
    // the one/two voice buttons, because Qt auto-exclusivity works per parent widget.
    m_frmDBL = named(new QGroupBox(m_frame3), "frmDBL");
    m_topDown = named(new QRadioButton(m_frmDBL), "RadioButton2_0");
    m_leftRight = named(new QRadioButton(m_frmDBL), "RadioButton2_1");
    m_label3 = named(new QLabel(m_frmDBL), "Label3");
    // Separator text for the left-right layout; commit stores it only when that layout is chosen.
    m_flatEdit1 = named(new QLineEdit(m_frmDBL), "FlatEdit1");
    m_flatEdit1->setMaximumWidth(90);
    m_label3->setBuddy(m_flatEdit1);
    m_label1 = named(new QLabel(m_frmDBL), "Label1");
    m_comboBox1 = named(new QComboBox(m_frmDBL), "ComboBox1");
    m_label4 = named(new QLabel(m_frmDBL), "Label4");
    m_slider2 = slider(m_frmDBL, "Slider2", -10, 10);
    m_label2 = named(new QLabel(m_frmDBL), "Label2");
    m_comboBox2 = named(new QComboBox(m_frmDBL), "ComboBox2");
    m_label5 = named(new QLabel(m_frmDBL), "Label5");
    m_slider3 = slider(m_frmDBL, "Slider3", -10, 10);
    for (QComboBox* voices : {m_comboBox1, m_comboBox2}) {
        // The width follows 18 characters rather than the longest voice name, so long names do not
        // widen the dialog.
        voices->setMinimumContentsLength(18);
        voices->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    }
    // The buddies give the labels' mnemonics a control to focus.
    m_label1->setBuddy(m_comboBox1);
    m_label2->setBuddy(m_comboBox2);
    m_label4->setBuddy(m_slider2);
    m_label5->setBuddy(m_slider3);

    auto* layoutChoice = new QHBoxLayout;
    layoutChoice->addWidget(m_topDown);
    layoutChoice->addSpacing(12);
    layoutChoice->addWidget(m_leftRight);
    layoutChoice->addSpacing(12);
    layoutChoice->addWidget(m_label3);
    layoutChoice->addWidget(m_flatEdit1);
    layoutChoice->addStretch();
    auto* voiceGrid = new QGridLayout;
    voiceGrid->addWidget(m_label1, 0, 0);
    voiceGrid->addWidget(m_comboBox1, 0, 1);
    voiceGrid->addWidget(m_label4, 0, 2);
    voiceGrid->addWidget(m_slider2, 0, 3);
    voiceGrid->addWidget(valueLabel(m_slider2), 0, 4);
    voiceGrid->addWidget(m_label2, 1, 0);
    voiceGrid->addWidget(m_comboBox2, 1, 1);
    voiceGrid->addWidget(m_label5, 1, 2);
    voiceGrid->addWidget(m_slider3, 1, 3);
    voiceGrid->addWidget(valueLabel(m_slider3), 1, 4);
    voiceGrid->setColumnStretch(1, 1);
    voiceGrid->setColumnMinimumWidth(2, 40);
    auto* twoVoiceLayout = new QVBoxLayout(m_frmDBL);
    twoVoiceLayout->addLayout(layoutChoice);
    twoVoiceLayout->addLayout(voiceGrid);

    auto* voiceChoice = new QHBoxLayout;
    voiceChoice->addWidget(m_oneVoice);
    voiceChoice->addSpacing(24);
    voiceChoice->addWidget(m_twoVoices);
    voiceChoice->addStretch();
    auto* textLayout = new QVBoxLayout(m_frame3);
    textLayout->addLayout(voiceChoice);
    textLayout->addWidget(m_frmDBL);

    // Audio formats.
    m_frame5 = named(new QGroupBox(this), "Frame5");
    m_frmWav = named(new QGroupBox(m_frame5), "frmWav");
    m_cmbWav = named(new QComboBox(m_frmWav), "cmbWav");
    m_cmbWav->setMaxVisibleItems(12);
    auto* wavLayout = new QVBoxLayout(m_frmWav);
    wavLayout->addWidget(m_cmbWav);
    m_frmMp3 = named(new QGroupBox(m_frame5), "frmMp3");
    // MP3 quality runs 0 to 9, the reverse of lame's -V digit (see load and commit).
    m_slider1 = slider(m_frmMp3, "Slider1", 0, 9);
    auto* mp3Layout = new QHBoxLayout(m_frmMp3);
    mp3Layout->addWidget(m_slider1, 1);
    mp3Layout->addWidget(valueLabel(m_slider1));
    auto* audioLayout = new QHBoxLayout(m_frame5);
    audioLayout->addWidget(m_frmWav, 1);
    audioLayout->addWidget(m_frmMp3, 1);

    // Subtitles.
    m_frame1 = named(new QGroupBox(this), "Frame1");
    m_exportLrc = named(new QCheckBox(m_frame1), "CheckBox1_0");
    m_exportSmi = named(new QCheckBox(m_frame1), "CheckBox1_1");
    m_exportSrt = named(new QCheckBox(m_frame1), "CheckBox1_2");
    m_exportVtt = named(new QCheckBox(m_frame1), "CheckBox1_3");
    m_backColour = named(new QPushButton(m_frame1), "cmd_SMIBackColor");
    m_font = named(new QPushButton(m_frame1), "cmd_SMIFont");
    // What the subtitles will look like with the chosen font and colours.
    m_smiSample = named(new QLabel(m_frame1), "SmiSample");
    m_smiSample->setText(QStringLiteral("AaBb 字幕"));
    m_smiSample->setAlignment(Qt::AlignCenter);
    m_smiSample->setFixedSize(150, 40);
    m_smiSample->setAutoFillBackground(true);
    // The plain kinds on the first row; SMI with its look on the second.
    auto* lyricsLayout = new QGridLayout(m_frame1);
    lyricsLayout->addWidget(m_exportLrc, 0, 0);
    lyricsLayout->addWidget(m_exportSrt, 0, 1);
    lyricsLayout->addWidget(m_exportVtt, 0, 2);
    lyricsLayout->addWidget(m_exportSmi, 1, 0);
    lyricsLayout->addWidget(m_backColour, 1, 1);
    lyricsLayout->addWidget(m_font, 1, 2);
    // Column 3 takes the spare width and pushes the sample to the right edge, where it spans both
    // rows.
    lyricsLayout->setColumnStretch(3, 1);
    lyricsLayout->addWidget(m_smiSample, 0, 4, 2, 1, Qt::AlignVCenter);

    // Shutdown and the buttons.
    m_shutDown = named(new QCheckBox(this), "chk_ShutDown");
    m_ok = named(new QPushButton(this), "cmd_OK");
    m_ok->setDefault(true);
    m_cancel = named(new QPushButton(this), "cmd_Cancel");
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_shutDown);
    bottom->addStretch();
    bottom->addWidget(m_ok);
    bottom->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_frame3);
    layout->addWidget(m_frame5);
    layout->addWidget(m_frame1);
    layout->addSpacing(4);
    layout->addLayout(bottom);
    // The dialog is fixed at its layout's size hint.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmFormat::load(const QStringList& voiceNames)
{
    // The WAV formats are listed in the second language's text when languageIndex is 1, otherwise
    // in the first. commit finds the index back from the shown text.
    for (int i = 0; i < WavFormatTable::kEntryCount; ++i)
        m_cmbWav->addItem(WavFormatTable::listText(i, languageIndex == 1 ? 1 : 0));
    // Only a damaged settings file gives a position outside the list: show the default.
    const int format = m_settings.wavFormat;
    // The last entry of the table is the default.
    m_cmbWav->setCurrentIndex(format >= 0 && format < WavFormatTable::kEntryCount
                                  ? format
                                  : WavFormatTable::kEntryCount - 1);

    const QString quality = m_settings.mp3Quality;
    // The last character of mp3Quality is read as the -V digit: "-V2" gives 2 and slider 7. An
    // empty or non-digit ending gives 0 and slider 9.
    const int digit =
        !quality.isEmpty() && quality.back().isDigit() ? quality.back().digitValue() : 0;
    m_slider1->setValue(9 - digit);
    // The MP3 quality can be changed only when outputMp3 is exactly 1.
    m_frmMp3->setEnabled(m_settings.outputMp3 == 1);

    m_comboBox1->addItems(voiceNames);
    m_comboBox2->addItems(voiceNames);
    // No voice is preselected; onOk refuses two voices until both are chosen.
    m_comboBox1->setCurrentIndex(-1);
    m_comboBox2->setCurrentIndex(-1);

    m_exportLrc->setChecked(m_settings.exportLrc != 0);
    m_exportSmi->setChecked(m_settings.exportSmi != 0);
    m_exportSrt->setChecked(m_settings.exportSrt != 0);
    m_exportVtt->setChecked(m_settings.exportVtt != 0);
    // The colour and font buttons are usable only while SMI is checked, as chooseSmi keeps them
    // later.
    m_backColour->setEnabled(m_exportSmi->isChecked());
    m_font->setEnabled(m_exportSmi->isChecked());
    showSmiLook();

    // The voice options are not read from the settings: each opening starts with one voice, the
    // top-down layout, rates of 0 and an empty separator.
    m_oneVoice->setChecked(true);
    m_topDown->setChecked(true);
    m_slider2->setValue(0);
    m_slider3->setValue(0);
    m_flatEdit1->clear();
    chooseVoices(false);

    // The dialog counts as cancelled from the start; only onOk clears this, so any other way of
    // closing leaves it set.
    m_settings.dialogCancelled = kTrue;
    m_shutDown->setChecked(m_settings.shutdownWhenDone != 0);
}

void frmFormat::connectControls()
{
    // Only the two-voices button is watched: it toggles whenever its exclusive partner, the
    // one-voice button, does.
    connect(m_twoVoices, &QRadioButton::toggled, this, &frmFormat::chooseVoices);
    connect(m_leftRight, &QRadioButton::toggled, this, &frmFormat::chooseLayout);
    // These check boxes write their setting the moment they change; commit writes them again on
    // close.
    connect(m_exportLrc, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.exportLrc = on ? kTrue : 0; });
    connect(m_exportSmi, &QCheckBox::toggled, this, &frmFormat::chooseSmi);
    connect(m_exportSrt, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.exportSrt = on ? kTrue : 0; });
    connect(m_exportVtt, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.exportVtt = on ? kTrue : 0; });
    connect(m_backColour, &QPushButton::clicked, this, &frmFormat::pickBackColour);
    connect(m_font, &QPushButton::clicked, this, &frmFormat::pickFont);
    connect(m_ok, &QPushButton::clicked, this, &frmFormat::onOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool frmFormat::event(QEvent* event)
{
    // The texts are reloaded each time the window becomes active, using languageIndex as it is
    // then.
    if (event->type() == QEvent::WindowActivate)
        applyTexts();
    return QDialog::event(event);
}

void frmFormat::applyTexts()
{
    for (const ControlText& entry : kTexts) {
        const QString name = QString::fromLatin1(entry.control);
        // findChild searches all descendants, so controls inside the group boxes are found too.
        QWidget* control = name == objectName() ? this : findChild<QWidget*>(name);
        if (!control)
            continue;
        if (entry.caption != 0) {
            const QString caption = LoadMessage(languageIndex, entry.caption);
            // Labels, buttons of any kind and group boxes take captions; sliders, line edits and
            // combo boxes get only tooltips.
            if (control == this)
                setWindowTitle(caption);
            else if (auto* label = qobject_cast<QLabel*>(control))
                label->setText(caption);
            else if (auto* button = qobject_cast<QAbstractButton*>(control))
                button->setText(caption);
            else if (auto* group = qobject_cast<QGroupBox*>(control))
                group->setTitle(caption);
        }
        if (entry.tooltip != 0)
            control->setToolTip(LoadMessage(languageIndex, entry.tooltip));
    }
}

void frmFormat::chooseVoices(bool two)
{
    // Enables the two-voice controls only while two voices are chosen.
    for (QWidget* control : std::initializer_list<QWidget*>{
             m_frmDBL, m_label1, m_label2, m_label4, m_label5, m_comboBox1, m_comboBox2, m_slider2,
             m_slider3, m_topDown, m_leftRight})
        control->setEnabled(two);
    // The separator belongs to the left-right layout; it is usable whenever that is chosen.
    m_label3->setEnabled(two && m_leftRight->isChecked());
    m_flatEdit1->setEnabled(two && m_leftRight->isChecked());
}

void frmFormat::chooseLayout(bool leftRight)
{
    m_label3->setEnabled(leftRight);
    m_flatEdit1->setEnabled(leftRight);
    // Focus moves to the separator as soon as left-right is picked, so it can be typed at once.
    if (leftRight)
        m_flatEdit1->setFocus();
}

void frmFormat::chooseSmi(bool on)
{
    m_backColour->setEnabled(on);
    m_font->setEnabled(on);
    // The flag is written at once, like the other subtitle check boxes.
    m_settings.exportSmi = on ? kTrue : 0;
}

void frmFormat::pickBackColour()
{
    // The dialog is preset with the colour as shown, black for a system colour; cancelling it
    // leaves the style unchanged.
    const std::optional<QColor> chosen =
        styleDialogs().color(this, shownBack(m_smiStyle.backColor));
    if (!chosen)
        return;
    m_smiStyle.backColor = colourValue(*chosen);
    showSmiLook();
}

void frmFormat::pickFont()
{
    // Preset with the colour the subtitles really get, so accepting keeps what is seen.
    const StyleDialogs::ColouredFont initial{fontOf(m_smiStyle), shownText(m_smiStyle.textColor),
                                        shownBack(m_smiStyle.backColor)};
    const std::optional<StyleDialogs::ColouredFont> chosen =
        styleDialogs().textFont(this, initial, kMinFontSize, kMaxFontSize);
    if (!chosen)
        return;
    QFont font = chosen->font;
    // The size is clamped again whatever the dialog returns: 100 points becomes 72, 6 becomes 8.
    font.setPointSizeF(qBound<double>(kMinFontSize, font.pointSizeF(), kMaxFontSize));
    // The font and colour go into the shared SmiStyle at once, not at commit.
    applyFont(m_smiStyle, font, chosen->colour);
    showSmiLook();
}

void frmFormat::showSmiLook()
{
    m_backColour->setIcon(swatch(shownBack(m_smiStyle.backColor)));
    QFont font = fontOf(m_smiStyle);
    // The sample keeps to its box; the file gets the real size.
    font.setPointSizeF(qMin(font.pointSizeF(), 16.0));
    m_smiSample->setFont(font);
    QPalette palette = m_smiSample->palette();
    palette.setColor(QPalette::Window, shownBack(m_smiStyle.backColor));
    palette.setColor(QPalette::WindowText, shownText(m_smiStyle.textColor));
    m_smiSample->setPalette(palette);
}

void frmFormat::onOk()
{
    // With two voices, both combo boxes need a choice. The first empty one gets a message that
    // depends on the layout (23 or 25 for left-right, 22 or 24 for top-down) and the focus, and
    // the dialog stays open.
    if (m_twoVoices->isChecked()) {
        const bool leftRight = m_leftRight->isChecked();
        QComboBox* missing = nullptr;
        qint32 message = 0;
        if (m_comboBox1->currentIndex() < 0) {
            missing = m_comboBox1;
            message = leftRight ? 23 : 22;
        } else if (m_comboBox2->currentIndex() < 0) {
            missing = m_comboBox2;
            message = leftRight ? 25 : 24;
        }
        if (missing) {
            dialogs().message(this, LoadMessage(languageIndex, message),
                              Dialogs::Icon::Information);
            missing->setFocus();
            return;
        }
    }
    // The only place dialogCancelled is cleared; accept then ends in done, which commits.
    m_settings.dialogCancelled = 0;
    QDialog::accept();
}

void frmFormat::done(int result)
{
    // OK, Cancel, Escape and the window's close button all end here, so the controls are always
    // written back.
    commit();
    QDialog::done(result);
}

void frmFormat::commit()
{
    // Keeps a second done call from writing the controls twice.
    if (m_committed)
        return;
    m_committed = true;

    // The index is found from the shown text; text not in the table leaves wavFormat as it was.
    const int format = WavFormatTable::indexOfListText(m_cmbWav->currentText());
    if (format >= 0)
        m_settings.wavFormat = qint16(format);
    // Slider 7 gives "-V2", slider 9 gives "-V0".
    m_settings.mp3Quality = QStringLiteral("-V%1").arg(std::abs(m_slider1->value() - 9));
    m_settings.exportLrc = m_exportLrc->isChecked() ? kTrue : 0;
    m_settings.exportSmi = m_exportSmi->isChecked() ? kTrue : 0;
    m_settings.exportSrt = m_exportSrt->isChecked() ? kTrue : 0;
    m_settings.exportVtt = m_exportVtt->isChecked() ? kTrue : 0;
    // The voice names and rates are written only for two voices, and the separator only for
    // left-right; otherwise the stored values stay.
    if (m_twoVoices->isChecked()) {
        m_settings.twoVoices = 1;
        m_settings.voice1Name = m_comboBox1->currentText();
        m_settings.voice2Name = m_comboBox2->currentText();
        m_settings.voice1Rate = qint16(m_slider2->value());
        m_settings.voice2Rate = qint16(m_slider3->value());
        if (m_leftRight->isChecked()) {
            m_settings.leftRightLayout = 1;
            m_settings.separator = m_flatEdit1->text();
        } else {
            m_settings.leftRightLayout = 0;
        }
    } else {
        m_settings.twoVoices = 0;
    }
    // This setting stores 1, not kTrue.
    m_settings.shutdownWhenDone = m_shutDown->isChecked() ? 1 : 0;
}

void showExportOptions(ExportSettings& settings, SmiStyle& smiStyle, const QStringList& voiceNames,
                       QWidget* parent)
{
    // The exec result is not passed on; callers read dialogCancelled from the settings instead.
    frmFormat dialog(settings, smiStyle, voiceNames, parent);
    dialog.exec();
}

} // namespace korvo
