/*
 * Implements the QtDialogs calls with Qt's standard dialogs, each one run modally through exec().
 * A cancelled dialog turns into an empty result: nullopt, an empty string or No. fontWithEffects
 * uses a local dialog that gathers face, style, size, strike-out, underline and a colour picked
 * through QColorDialog. Every change to its controls redraws a sample label through showSample.
 * choice() reads the controls back into a FontChoice once the dialog has been accepted.
 */
#include "core/qtdialogs.h"

#include "core/messages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontComboBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace korvo {

namespace {

// Both None and any value not listed in the switch fall through to NoIcon.
QMessageBox::Icon toQt(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    case Dialogs::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Labels reuse Qt's own translation contexts, so they appear in whatever Qt translation is loaded.
// When none is loaded they come out as the given English text.
QString qtText(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

// A flat 28×14 block of the colour, shown as the icon of the colour button.
QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(28, 14);
    pixmap.fill(colour);
    return QIcon(pixmap);
}

// Sizes as people write them: "12", "9.75".
class PointSizeBox : public QDoubleSpinBox
{
public:
    using QDoubleSpinBox::QDoubleSpinBox;

protected:
    QString textFromValue(double value) const override
    {
        // The 'g' format with six significant digits drops trailing zeros. So 12.0 shows as "12"
        // while 9.75 keeps its two decimals.
        return QLocale().toString(value, 'g', 6);
    }
};

// Face, style, size, underline, strike-out and colour in one window, with a sample. The size
// box holds only the sizes allowed.
class FontEffectsDialog : public QDialog
{
public:
    // m_colour is set in the initialiser list before the body runs, because showSample at the end
    // of the constructor reads it.
    FontEffectsDialog(QWidget* parent, const Dialogs::FontChoice& initial, int minPointSize,
                      int maxPointSize)
        : QDialog(parent), m_colour(initial.color)
    {
        setWindowTitle(qtText("QFontDialog", "Select Font"));

        m_family = new QFontComboBox(this);
        m_family->setObjectName(QStringLiteral("fontFamily"));
        m_family->setCurrentFont(initial.font);
        m_style = new QComboBox(this);
        m_style->setObjectName(QStringLiteral("fontStyle"));
        const QString bold = qtText("QFontDatabase", "Bold");
        const QString italic = qtText("QFontDatabase", "Italic");
        m_style->addItems(
            {qtText("QFontDatabase", "Normal"), italic, bold, bold + QLatin1Char(' ') + italic});
        // Style items are ordered so that bold adds 2 and italic adds 1. A bold, non-italic font
        // gives index 2, "Bold"; bold italic gives 3.
        m_style->setCurrentIndex((initial.font.bold() ? 2 : 0) + (initial.font.italic() ? 1 : 0));
        m_size = new PointSizeBox(this);
        m_size->setObjectName(QStringLiteral("fontSize"));
        m_size->setDecimals(2);
        // The range is set before the value, so setValue clamps an out-of-range initial size into
        // minPointSize..maxPointSize.
        m_size->setRange(minPointSize, maxPointSize);
        m_size->setValue(initial.font.pointSizeF());

        auto* choice = new QFormLayout;
        choice->addRow(qtText("QFontDialog", "&Font"), m_family);
        choice->addRow(qtText("QFontDialog", "Font st&yle"), m_style);
        choice->addRow(qtText("QFontDialog", "&Size"), m_size);

        auto* effects = new QGroupBox(qtText("QFontDialog", "Effects"), this);
        m_strikeOut = new QCheckBox(qtText("QFontDialog", "Stri&keout"), effects);
        m_strikeOut->setChecked(initial.font.strikeOut());
        m_underline = new QCheckBox(qtText("QFontDialog", "&Underline"), effects);
        m_underline->setChecked(initial.font.underline());
        // This label follows languageIndex rather than a Qt translation: 0 gives the Chinese text,
        // any other value the English one.
        m_colourButton = new QPushButton(languageIndex == 0 ? QStringLiteral("颜色(&C)...")
                                                            : QStringLiteral("&Color..."),
                                         effects);
        m_colourButton->setObjectName(QStringLiteral("fontColour"));
        auto* effectsLayout = new QVBoxLayout(effects);
        effectsLayout->addWidget(m_strikeOut);
        effectsLayout->addWidget(m_underline);
        effectsLayout->addWidget(m_colourButton);

        auto* sampleBox = new QGroupBox(qtText("QFontDialog", "Sample"), this);
        m_sample = new QLabel(QStringLiteral("AaBbYyZz 字幕"), sampleBox);
        m_sample->setAlignment(Qt::AlignCenter);
        m_sample->setMinimumSize(220, 90);
        m_sample->setAutoFillBackground(true);
        auto* sampleLayout = new QVBoxLayout(sampleBox);
        sampleLayout->addWidget(m_sample);

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* lower = new QHBoxLayout;
        lower->addWidget(effects);
        lower->addWidget(sampleBox, 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(choice);
        layout->addLayout(lower);
        layout->addWidget(buttons);

        // The connections are made only after every widget exists, because showSample touches
        // m_sample and m_colourButton. The earlier setCurrentFont and setValue calls therefore
        // reach no receiver.
        connect(m_family, &QFontComboBox::currentFontChanged, this, [this] { showSample(); });
        connect(m_style, &QComboBox::currentIndexChanged, this, [this] { showSample(); });
        connect(m_size, &QDoubleSpinBox::valueChanged, this, [this] { showSample(); });
        connect(m_strikeOut, &QCheckBox::toggled, this, [this] { showSample(); });
        connect(m_underline, &QCheckBox::toggled, this, [this] { showSample(); });
        connect(m_colourButton, &QPushButton::clicked, this, [this] {
            // A cancelled colour dialog returns an invalid colour, so the previous colour is kept.
            // The sample is redrawn either way.
            const QColor chosen = QColorDialog::getColor(m_colour, this);
            if (chosen.isValid())
                m_colour = chosen;
            showSample();
        });
        showSample();
    }

    Dialogs::FontChoice choice() const
    {
        QFont font = m_family->currentFont();
        font.setPointSizeF(m_size->value());
        // This decodes the style index built in the constructor: odd indexes (1, 3) mean italic,
        // and indexes 2 and up mean bold.
        font.setItalic(m_style->currentIndex() % 2 == 1);
        font.setBold(m_style->currentIndex() >= 2);
        font.setUnderline(m_underline->isChecked());
        font.setStrikeOut(m_strikeOut->isChecked());
        return {font, m_colour};
    }

private:
    void showSample()
    {
        // The sample is built from choice(), so it shows exactly what an accepted dialog would
        // return.
        m_sample->setFont(choice().font);
        QPalette palette = m_sample->palette();
        palette.setColor(QPalette::WindowText, m_colour);
        // Light text is shown on a dark ground, so that it stays readable.
        const int luma =
            (299 * m_colour.red() + 587 * m_colour.green() + 114 * m_colour.blue()) / 1000;
        // The luma weights the channels by 299, 587 and 114 per thousand. Yellow (255,255,0) gives
        // 225, above 150, so it gets a black ground. Blue (0,0,255) gives 29 and gets white.
        palette.setColor(QPalette::Window, luma > 150 ? QColor(Qt::black) : QColor(Qt::white));
        m_sample->setPalette(palette);
        m_colourButton->setIcon(swatch(m_colour));
    }

    QColor m_colour;
    QFontComboBox* m_family;
    QComboBox* m_style;
    QDoubleSpinBox* m_size;
    QCheckBox* m_strikeOut;
    QCheckBox* m_underline;
    QPushButton* m_colourButton;
    QLabel* m_sample;
};

} // namespace

void QtDialogs::message(QWidget* parent, const QString& text, Icon icon)
{
    // A single OK button, with applicationTitle() as the window title.
    QMessageBox box(toQt(icon), applicationTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

Dialogs::Answer QtDialogs::question(QWidget* parent, const QString& text, Icon icon)
{
    QMessageBox box(toQt(icon), applicationTitle(), text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    // No is the default button, so pressing Enter does not confirm. Any result other than Yes
    // counts as No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

std::optional<QString> QtDialogs::input(QWidget* parent, const QString& title,
                                        const QString& prompt, const QString& initial)
{
    bool ok = false;
    const QString text =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, initial, &ok);
    // A cancel returns nullopt, which keeps it apart from an accepted empty text.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtDialogs::openFileName(QWidget* parent, const QString& title, const QString& folder,
                                const QString& filter)
{
    QFileDialog dialog(parent, title, folder, filter);
    // The name filters are listed without their patterns. ExistingFile accepts only a file that
    // already exists, and a cancel gives an empty string.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::saveFileName(QWidget* parent, const QString& title, const QString& path,
                                const QString& filter)
{
    QFileDialog dialog(parent, title, path, filter);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without extension takes the chosen filter's first one.
    const auto applySuffix = [&dialog](const QString& nameFilter) {
        // The pattern captures what follows the first "*." up to a space or ")": "Text (*.txt
        // *.log)" gives "txt". A filter without "*." gives an empty suffix, and then no extension
        // is added.
        static const QRegularExpression extension(QStringLiteral("\\*\\.([^ )]+)"));
        static const QRegularExpression eitherCase(QStringLiteral("\\[(.).\\]"));
        QString suffix = extension.match(nameFilter).captured(1);
        suffix.replace(eitherCase, QStringLiteral("\\1")); // "[tT][xX][tT]" -> "txt"
        dialog.setDefaultSuffix(suffix);
    };
    applySuffix(dialog.selectedNameFilter());
    // The suffix is reapplied whenever the user picks another filter. The dialog is the
    // connection's context, so the lambda's reference to it is never used after the dialog is
    // gone.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applySuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QFont> QtDialogs::font(QWidget* parent, const QFont& initial)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, initial, parent);
    if (!ok)
        return std::nullopt;
    return chosen;
}

std::optional<QColor> QtDialogs::color(QWidget* parent, const QColor& initial)
{
    // Cancelling gives an invalid colour, which becomes nullopt.
    const QColor chosen = QColorDialog::getColor(initial, parent);
    if (!chosen.isValid())
        return std::nullopt;
    return chosen;
}

std::optional<Dialogs::FontChoice> QtDialogs::fontWithEffects(QWidget* parent,
                                                              const FontChoice& initial,
                                                              int minPointSize, int maxPointSize)
{
    FontEffectsDialog dialog(parent, initial, minPointSize, maxPointSize);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The choice is read while the dialog still exists, after it was accepted.
    return dialog.choice();
}

} // namespace korvo
