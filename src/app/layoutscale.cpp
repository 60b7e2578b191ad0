/*
 * Converts between twips and pixels, and derives the per-axis factors that size the window for the
 * screen.
 */
#include "app/layoutscale.h"

#include <cmath>

namespace korvo {

LayoutScale layoutScale(double screenWidthTwips, double screenHeightTwips, double dpiX, double dpiY)
{
    const double px = std::round(screenWidthTwips / (kTwipsPerInch / dpiX));
    const double py = std::round(screenHeightTwips / (kTwipsPerInch / dpiY));
    // At 96 dpi, a 28800-twip-wide screen gives px 1920 and e = 1920/1024 = 1.875. At 192 dpi the
    // same twips give px 3840, and e = 0.5 × 3840/1024 = 1.875.
    return {(96.0 / dpiX) * px / 1024.0, (96.0 / dpiY) * py / 768.0};
}

QRectF scaled(const QRectF& twips, const LayoutScale& scale)
{
    return {twips.left() * scale.e, twips.top() * scale.f, twips.width() * scale.e,
            twips.height() * scale.f};
}

double twipsToPixels(double twips, double dpi)
{
    return twips * dpi / kTwipsPerInch;
}

double pixelsToTwips(double pixels, double dpi)
{
    return pixels * kTwipsPerInch / dpi;
}

} // namespace korvo
