/*
 * Converts between the SMI subtitle style's packed colour values and Qt colours, and between the
 * style's font fields and a QFont. Colours are stored as 0x00BBGGRR words. A value flagged as a
 * system colour is resolved through the application palette at the moment toQColor is called, so
 * one stored value can show differently under another palette. applyFont copies a chosen font and
 * colour back into the style and derives the character-set code from the scripts the family
 * covers.
 */
#include "export/subtitles/smistyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>

namespace korvo {

bool isSystemColour(quint32 value)
{
    return (value & kSystemColourFlag) != 0;
}

quint32 colourValue(const QColor& colour)
{
    const QColor rgb = colour.toRgb();
    // Red 0x12, green 0x34, blue 0x56 gives 0x00563412; alpha is dropped, and the system flag is
    // never set here.
    return quint32(rgb.red()) | quint32(rgb.green()) << 8 | quint32(rgb.blue()) << 16;
}

QColor toQColor(quint32 value)
{
    if (isSystemColour(value)) {
        const QPalette palette = QGuiApplication::palette();
        // Only the low byte picks the palette role; any other system number falls back to the
        // window text colour.
        switch (value & 0xFFu) {
        case 5: // window
            return palette.color(QPalette::Base);
        case 8: // window text
            return palette.color(QPalette::Text);
        case 15: // button face
            return palette.color(QPalette::Button);
        default:
            return palette.color(QPalette::WindowText);
        }
    }
    // The inverse of colourValue: 0x00563412 gives red 0x12, green 0x34, blue 0x56. Bits above the
    // blue byte play no part once the flag is clear.
    return QColor(int(value & 0xFFu), int(value >> 8 & 0xFFu), int(value >> 16 & 0xFFu));
}

QFont fontOf(const SmiStyle& style)
{
    QFont font(style.faceName);
    font.setPointSizeF(style.pointSize);
    font.setBold(style.bold);
    font.setItalic(style.italic);
    font.setUnderline(style.underline);
    font.setStrikeOut(style.strikeOut);
    return font;
}

void applyFont(SmiStyle& style, const QFont& font, const QColor& textColour)
{
    style.faceName = font.family();
    style.pointSize = font.pointSizeF();
    style.bold = font.bold();
    style.italic = font.italic();
    style.underline = font.underline();
    style.strikeOut = font.strikeOut();
    // The character set follows the family alone; weight, style and size do not change it.
    style.charSet = charsetOfFamily(font.family());
    style.textColor = colourValue(textColour);
}

qint16 charsetOfFamily(const QString& family)
{
    // The order of the tests decides for a family that covers several scripts: one listing both
    // Simplified Chinese and Japanese gets the GB2312 code. A family with none of the four gets
    // the ANSI code.
    const QList<QFontDatabase::WritingSystem> systems = QFontDatabase::writingSystems(family);
    if (systems.contains(QFontDatabase::SimplifiedChinese))
        return kGb2312Charset;
    if (systems.contains(QFontDatabase::Japanese))
        return kShiftJisCharset;
    if (systems.contains(QFontDatabase::Korean))
        return kHangulCharset;
    if (systems.contains(QFontDatabase::TraditionalChinese))
        return kChineseBig5Charset;
    return kAnsiCharset;
}

} // namespace korvo
