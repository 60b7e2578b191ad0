#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QtGlobal>

namespace korvo {

// Colours are 0x00BBGGRR; with the top bit set the low byte names a system colour instead.
constexpr quint32 kSystemColourFlag = 0x80000000u;
constexpr quint32 kSystemWindowText = kSystemColourFlag | 8u;

// Font character-set codes kept with the subtitle font.
constexpr qint16 kAnsiCharset = 0;
constexpr qint16 kShiftJisCharset = 128;
constexpr qint16 kHangulCharset = 129;
constexpr qint16 kGb2312Charset = 134;
constexpr qint16 kChineseBig5Charset = 136;

// The look of SMI subtitles; lives as long as the main window and is not saved.
struct SmiStyle
{
    QString faceName = QStringLiteral("MS Sans Serif");
    double pointSize = 9.75;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    qint16 charSet = kAnsiCharset;
    quint32 textColor = kSystemWindowText;
    quint32 backColor = 0x000000;
};

bool isSystemColour(quint32 value);
// 0x00BBGGRR of an RGB colour.
quint32 colourValue(const QColor& colour);
// The RGB colour of a value; a system colour takes the application palette's colour of it.
QColor toQColor(quint32 value);

// The style's font as Qt knows it, and the style with a chosen font and text colour.
QFont fontOf(const SmiStyle& style);
void applyFont(SmiStyle& style, const QFont& font, const QColor& textColour);

// The character-set code of a font family, from the scripts it covers.
qint16 charsetOfFamily(const QString& family);

} // namespace korvo
