/*
 * Keeps text-area colours off the window's key colour and works out whole-point font sizes.
 */
#include "settings/textareastyle.h"

#include <cmath>

namespace korvo {

QColor withoutKeyColour(const QColor& colour)
{
    // Only the red, green and blue bits are compared; alpha is ignored.
    if ((colour.rgb() & 0xFFFFFF) == kKeyColourRgb)
        return QColor(0, 0, 254);
    return colour;
}

int wholePointSize(const QFont& font, double dpi)
{
    const double points =
        font.pixelSize() > 0 ? font.pixelSize() * 72.0 / dpi : std::abs(font.pointSizeF());
    // ceil(x - 0.5) rounds halves down: 10.5 gives 10, 10.6 gives 11.
    return static_cast<int>(std::ceil(points - 0.5));
}

} // namespace korvo
