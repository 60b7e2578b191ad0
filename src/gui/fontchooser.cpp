/*
 * Builds the text font dialog: the family, style, size and effect controls all feed one sample
 * line, and chosen() reads them back as a ColouredFont. The style list is refilled from the font
 * database whenever the family changes. Each item shows a name passed through messageText and
 * keeps the font's own style name as its data. The background passes through unchanged and only
 * colours the sample.
 */
#include "gui/fontchooser.h"

#include "core/messages.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFontComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <tuple>

namespace korvo {

namespace {

// Looks the text up under Qt's own translation contexts, so these labels take whatever translation
// Qt's font and colour dialogs get.
QString fromQt(const char* context, const char* text)
{
    return QCoreApplication::translate(context, text);
}

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    // A frame, so that white shows on a light button.
    QPainter frame(&pixmap);
    frame.setPen(Qt::gray);
    // With a one-pixel pen, drawRect covers one pixel past its rectangle's right and bottom edges,
    // so the rectangle shrinks by one to keep the whole frame inside the 16 by 16 pixmap.
    frame.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}

// Messages naming the words of font style names, which fonts give in English only.
const QHash<QString, qint32>& styleWordMessages()
{
    // Keys are lower case and without spaces, because shownStyle lower-cases each word and joins
    // the two-word forms before looking them up; several spellings may share one message.
    static const QHash<QString, qint32> messages = {
        {"regular", 220},        {"normal", 220},        {"roman", 220},
        {"plain", 220},          {"book", 221},          {"bold", 222},
        {"italic", 223},         {"oblique", 224},       {"light", 225},
        {"extralight", 226},     {"ultralight", 226},    {"thin", 227},
        {"hairline", 227},       {"semilight", 228},     {"demilight", 228},
        {"medium", 229},         {"semibold", 230},      {"demibold", 230},
        {"demi", 230},           {"extrabold", 231},     {"ultrabold", 231},
        {"black", 232},          {"heavy", 232},         {"condensed", 233},
        {"expanded", 234},       {"semicondensed", 235}, {"extracondensed", 236},
        {"ultracondensed", 236}, {"semiexpanded", 237},  {"extraexpanded", 238},
        {"ultraexpanded", 238},
    };
    return messages;
}

// The style that shows the font best: its own name, else the one of its weight and slant.
QString closestStyle(const QStringList& styles, const QString& family, const QFont& font)
{
    // An exact match wins: first the font's own style name, then the name Qt builds from its
    // weight and slant. An empty name is skipped, so it never matches.
    for (const QString& name : {font.styleName(), QFontDatabase::styleString(font)}) {
        if (!name.isEmpty() && styles.contains(name))
            return name;
    }
    QString best;
    int bestDistance = std::numeric_limits<int>::max();
    for (const QString& style : styles) {
        int distance = std::abs(QFontDatabase::weight(family, style) - font.weight());
        if (QFontDatabase::italic(family, style) != font.italic())
            distance += 1000;
        // Plain widths first: "Condensed Bold" is a bold, but not the bold.
        distance = distance * 100 + int(style.size());
        // Example for a bold upright font, if Bold has that weight: Bold scores 0 * 100 + 4 = 4,
        // Condensed Bold 14 and Bold Italic 1000 * 100 + 11. The name's length only breaks ties
        // within one weight and slant, and on an equal score the earlier style stays.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = style;
        }
    }
    // This is empty when the family has no styles, and callers check the findData result for a
    // miss.
    return best;
}

} // namespace

QString FontChooser::shownStyle(const QString& style)
{
    // Words are rewritten only when languageIndex is 0; any other value returns the font's name as
    // it is.
    if (languageIndex != 0)
        return style;
    static const QRegularExpression separators(QStringLiteral("[ _-]+"));
    const QStringList words = style.split(separators, Qt::SkipEmptyParts);
    QStringList shown;
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString word = words[i];
        // "Extra Light", "Semi-Bold": one word in two
        const QString key = word.toLower();
        // Example: "Semi-Bold Italic" splits into Semi, Bold and Italic. Because semibold is a
        // key, Semi and Bold join into one word and the index skips past Bold. A prefix at the
        // end, or one whose joined form is not a key, stays a word of its own.
        if (i + 1 < words.size() &&
            (key == QLatin1String("extra") || key == QLatin1String("ultra") ||
             key == QLatin1String("semi") || key == QLatin1String("demi")) &&
            styleWordMessages().contains(key + words[i + 1].toLower()))
            word += words[++i];
        const auto message = styleWordMessages().constFind(word.toLower());
        shown.append(message == styleWordMessages().constEnd() ? word : messageText(*message));
    }
    // A name that is empty or made only of separators splits into no words and comes back
    // unchanged.
    return shown.isEmpty() ? style : shown.join(QLatin1Char(' '));
}

FontChooser::FontChooser(const StyleDialogs::ColouredFont& initial, int minPoints, int maxPoints,
                         QWidget* parent)
    : QDialog(parent), m_colour(initial.colour), m_background(initial.background)
{
    setObjectName(QStringLiteral("FontChooser"));
    setWindowTitle(fromQt("QFontDialog", "Select Font"));

    // A face that is not installed shows as the one that stands in for it, with its styles.
    QFont shown = initial.font;
    // QFontInfo reports the family actually matched for the font, so the family box and the style
    // list show a face that exists.
    if (!QFontDatabase::hasFamily(shown.family()))
        shown.setFamily(QFontInfo(initial.font).family());
    m_family = new QFontComboBox(this);
    m_family->setObjectName(QStringLiteral("family"));
    m_family->setCurrentFont(shown);
    m_style = new QComboBox(this);
    m_style->setObjectName(QStringLiteral("style"));
    m_size = new QSpinBox(this);
    m_size->setObjectName(QStringLiteral("size"));
    m_size->setRange(minPoints, maxPoints);
    // The size is rounded to whole points and pulled into range; a pixel-sized font reports a
    // point size of -1, which lands on minPoints.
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
    // The list was empty, so fillStyles has already picked the style nearest a default upright
    // font; that choice stays when the initial font's nearest style is not found.
    const int initialStyle = m_style->findData(
        closestStyle(QFontDatabase::styles(m_stylesFamily), m_stylesFamily, initial.font));
    if (initialStyle >= 0)
        m_style->setCurrentIndex(initialStyle);

    // Signals are connected only now, so building and filling the controls above does not redraw
    // the sample each time; the explicit showSample at the end draws it once.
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
    // Another family keeps the style, or takes the one nearest to it in weight and slant.
    QFont previous;
    // This is read before m_stylesFamily changes, because the old selection's weight and slant
    // must be asked of the family it came from. On the first fill nothing is selected, and
    // previous stays a default QFont.
    if (const QString style = m_style->currentData().toString(); !style.isEmpty()) {
        previous.setStyleName(style);
        if (const int weight = QFontDatabase::weight(m_stylesFamily, style); weight > 0)
            previous.setWeight(QFont::Weight(weight));
        previous.setItalic(QFontDatabase::italic(m_stylesFamily, style));
    }
    m_stylesFamily = m_family->currentFont().family();
    // Lightest first, upright before slanted, the plain width before the others.
    QStringList styles = QFontDatabase::styles(m_stylesFamily);
    const auto order = [this](const QString& style) {
        return std::make_tuple(QFontDatabase::weight(m_stylesFamily, style),
                               QFontDatabase::italic(m_stylesFamily, style), style.size());
    };
    // Example order: Light, Regular, Italic, Bold, Condensed Bold, Bold Italic, if Condensed Bold
    // shares Bold's weight. stable_sort keeps the database's order among styles that tie on all
    // three keys.
    std::stable_sort(styles.begin(), styles.end(),
                     [&](const QString& a, const QString& b) { return order(a) < order(b); });
    // Without the blocker, clearing and refilling would emit currentIndexChanged at each step and
    // draw the sample against a half-built list; callers show the sample once afterwards.
    const QSignalBlocker quiet(m_style);
    m_style->clear();
    // The font's own style names stay behind the shown ones.
    for (const QString& style : styles)
        m_style->addItem(shownStyle(style), style);
    const int keep = m_style->findData(closestStyle(styles, m_stylesFamily, previous));
    // A miss (-1) falls back to the first and lightest style.
    m_style->setCurrentIndex(std::max(keep, 0));
}

void FontChooser::chooseColour()
{
    // getColor returns an invalid colour when the user cancels; the colour and the sample then
    // stay as they were.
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
    // Light subtitles on their dark band would not show on the usual white.
    if (m_background.isValid())
        colours.setColor(QPalette::Base, m_background);
    // Text takes the chosen colour. Base, the field behind the text, takes the background only
    // when one was given and otherwise keeps the palette's own.
    m_sample->setPalette(colours);
    m_colourButton->setIcon(swatch(font.colour));
}

StyleDialogs::ColouredFont FontChooser::chosen() const
{
    const QString family = m_family->currentFont().family();
    // QFontDatabase::font resolves the weight and slant of the stored style name; the family and
    // size are then set again from the controls, so the result carries exactly what they show.
    QFont font = QFontDatabase::font(family, m_style->currentData().toString(), m_size->value());
    font.setFamily(family);
    font.setPointSize(m_size->value());
    font.setUnderline(m_underline->isChecked());
    font.setStrikeOut(m_strikeOut->isChecked());
    return {font, m_colour, m_background};
}

} // namespace korvo
