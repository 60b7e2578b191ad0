/*
 * Packs and splits colours with red in the low byte, and blends between three colours for the
 * meters, holding each component within 0..255.
 */
#include "recorder/moddraw.h"

#include <cmath>

namespace korvo {

namespace {

// Out-of-range values (a value beyond full scale) are held at the ends, never wrapped.
int colorComponent(float value)
{
    // The negated test also sends NaN to 0.
    if (!(value > 0.0f))
        return 0;
    if (value > 255.0f)
        return 255;
    return int(std::nearbyint(value));
}

} // namespace

PlatformColor makeColor(int red, int green, int blue)
{
    return PlatformColor(qBound(0, red, 255)) | PlatformColor(qBound(0, green, 255)) << 8 |
           PlatformColor(qBound(0, blue, 255)) << 16;
}

QColor qColorOf(PlatformColor color)
{
    const ColorParts parts = SplitColor(color);
    return QColor(parts.red, parts.green, parts.blue);
}

PlatformColor ColorGradient(float fullScale, float value, PlatformColor low, PlatformColor middle,
                            PlatformColor high)
{
    const float half = fullScale / 2.0f;
    ColorParts from;
    ColorParts to;
    float t;
    // Example: fullScale 100, low black, middle red (255, 0, 0), value 25: half is 50, t is 25,
    // red is 0 + 255 / 50 × 25 = 127.5, which nearbyint rounds to 128.
    if (half > value) {
        from = SplitColor(low);
        to = SplitColor(middle);
        t = value;
    } else {
        from = SplitColor(middle);
        to = SplitColor(high);
        // Values beyond fullScale push t past half, and colorComponent holds the overshoot at 0 or
        // 255.
        t = value - half;
    }
    const auto blend = [&](int a, int b) {
        return colorComponent(float(a) + float(b - a) / half * t);
    };
    return makeColor(blend(from.red, to.red), blend(from.green, to.green),
                     blend(from.blue, to.blue));
}

ColorParts SplitColor(PlatformColor color)
{
    return {int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)};
}

} // namespace korvo
