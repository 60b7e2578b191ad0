#pragma once

#include <QRectF>

namespace korvo {

// Twips are 1/1440 inch; the design is 939 x 719 pixels at 96 dots per inch.
constexpr double kTwipsPerInch = 1440.0;

struct LayoutScale
{
    double e = 1.0; // horizontal factor
    double f = 1.0; // vertical factor
};

// The factors that give the window on this screen the share the design has of a 1024 x 768
// screen at 96 dots per inch (smaller at higher densities, so the share stays in pixels).
LayoutScale layoutScale(double screenWidthTwips, double screenHeightTwips, double dpiX,
                        double dpiY);

// left x e, top x f, width x e, height x f.
QRectF scaled(const QRectF& twips, const LayoutScale& scale);

// Twips to pixels and back at a density.
double twipsToPixels(double twips, double dpi);
double pixelsToTwips(double pixels, double dpi);

} // namespace korvo
