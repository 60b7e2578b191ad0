#include "gui/fontchooser.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

namespace korvo {

namespace {

QString fromQt(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

} // namespace

FontChooser::FontChooser(const StyleDialogs::ColouredFont& initial, int minPoints, int maxPoints,
                         QWidget* parent)
    : QDialog(parent), m_colour(initial.colour)
{
    setObjectName(QStringLiteral("FontChooser"));
    setWindowTitle(fromQt("QFontDialog", "Select Font"));

    m_family = new QFontComboBox(this);
    m_family->setObjectName(QStringLiteral("family"));
    m_family->setCurrentFont(initial.font);
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("style"));
    m_size = new QSpinBox(this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setRange(minPoints, maxPoints);
    m_size->setValue(std::clamp(qRound(initial.font.pointSizeF()), minPoints, maxPoints));

    m_underline = new QCheckBox(fromQt("QFontDialog", "&Underline"), this);
    m_underline->setObjectName(QStringLiteral("underline"));
    m_underline->setChecked(initial.font.underline());
    m_strikeOut = new QCheckBox(fromQt("QFontDialog", "Stri&keout"), this);
    m_strikeOut->setObjectName(QStringLiteral("strikeOut"));
    m_strikeOut->setChecked(initial.font.strikeOut());
    m_colourButton = new QPushButton(fromQt("QColorDialog", "Select Color"), this);
    m_colourButton->setObjectName(QStringLiteral("colour"));

    auto* effects = new QGroupBox(fromQt("QFontDialog", "Effects"), this);
    auto* effectsLayout = new QVBoxLayout(effects);
    effectsLayout->addWidget(m_underline);
    effectsLayout->addWidget(m_strikeOut);
    effectsLayout->addWidget(m_colourButton);

    auto* sampleBox = new QGroupBox(fromQt("QFontDialog", "Sample"), this);
    m_sample = new QLineEdit(QStringLiteral("AaBbYyZz 中文字体"), sampleBox);
    m_sample->setObjectName(QStringLiteral("sample"));
    m_sample->setReadOnly(true);
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setMinimumSize(280, 90);
    (new QVBoxLayout(sampleBox))->addWidget(m_sample);

    auto* form = new QFormLayout;
    form->addRow(fromQt("QFontDialog", "&Font"), m_family);
    form->addRow(fromQt("QFontDialog", "Font st&yle"), m_style);
    form->addRow(fromQt("QFontDialog", "&Size"), m_size);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* side = new QHBoxLayout;
    side->addWidget(effects);
    side->addWidget(sampleBox, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(side);
    layout->addWidget(buttons);

    fillStyles();
    const QString initialStyle = QFontDatabase::styleString(initial.font);
    if (m_style->findText(initialStyle) >= 0)
        m_style->setCurrentText(initialStyle);

    connect(m_family, &QFontComboBox::currentFontChanged, this, [this] {
        fillStyles();
        showSample();
    });
    connect(m_style, &QComboBox::currentIndexChanged, this, &FontChooser::showSample);
    connect(m_size, &QSpinBox::valueChanged, this, &FontChooser::showSample);
    connect(m_underline, &QCheckBox::toggled, this, &FontChooser::showSample);
    connect(m_strikeOut, &QCheckBox::toggled, this, &FontChooser::showSample);
    connect(m_colourButton, &QPushButton::clicked, this, &FontChooser::chooseColour);
    showSample();
}

void FontChooser::fillStyles()
{
    const QString previous = m_style->currentText();
    const QSignalBlocker quiet(m_style);
    m_style->clear();
    m_style->addItems(QFontDatabase::styles(m_family->currentFont().family()));
    const int keep = m_style->findText(previous);
    m_style->setCurrentIndex(keep >= 0 ? keep : 0);
}

void FontChooser::chooseColour()
{
    const QColor colour = QColorDialog::getColor(m_colour, this);
    if (colour.isValid()) {
        m_colour = colour;
        showSample();
    }
}

void FontChooser::showSample()
{
    const StyleDialogs::ColouredFont font = chosen();
    m_sample->setFont(font.font);
    QPalette colours = m_sample->palette();
    colours.setColor(QPalette::Text, font.colour);
    m_sample->setPalette(colours);
    m_colourButton->setIcon(swatch(font.colour));
}

StyleDialogs::ColouredFont FontChooser::chosen() const
{
    const QString family = m_family->currentFont().family();
    QFont font = QFontDatabase::font(family, m_style->currentText(), m_size->value());
    font.setFamily(family);
    font.setPointSize(m_size->value());
    font.setUnderline(m_underline->isChecked());
    font.setStrikeOut(m_strikeOut->isChecked());
    return {font, m_colour};
}

} // namespace korvo
