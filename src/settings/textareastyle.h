#pragma once

#include <QColor>
#include <QFont>

namespace korvo {

// The main window's transparency key: a text area in this colour would be see-through.
inline constexpr QRgb kKeyColourRgb = 0x0000FF;

// The colour itself, or red 0, green 0, blue 254 for the key colour.
QColor withoutKeyColour(const QColor& colour);

// The font's size in whole points at dpi dots per inch, halves rounded down (so 14 pixels at
// 96 dpi, 10.5 points, give 10). A font sized in pixels is converted at dpi.
int wholePointSize(const QFont& font, double dpi);

} // namespace korvo
