#pragma once

#include <QColor>
#include <QtGlobal>

namespace korvo {

// Colours are 24-bit values with red in the low byte, green in the middle, blue in the high.
using PlatformColor = quint32;

struct ColorParts
{
    int red = 0;
    int green = 0;
    int blue = 0;
};

PlatformColor makeColor(int red, int green, int blue);
QColor qColorOf(PlatformColor color);

// A colour between low (value 0), middle (half of fullScale) and high (fullScale).
PlatformColor ColorGradient(float fullScale, float value, PlatformColor low, PlatformColor middle,
                            PlatformColor high);

ColorParts SplitColor(PlatformColor color);

} // namespace korvo
