/*
 * Turns the left edge of a slider thumb into a setting. SliderTrack keeps the edge between left
 * and left + width - thumbWidth, and fraction turns it into 0..1 along that travel. The value
 * functions scale that fraction, floor it and clamp it.
 */
#include "speech/slidermath.h"

#include <algorithm>
#include <cmath>

namespace korvo {

double SliderTrack::minimum() const
{
    return left;
}

double SliderTrack::maximum() const
{
    return left + width - thumbWidth;
}

double SliderTrack::fraction(double thumbLeft) const
{
    const double travel = width - thumbWidth;
    // A travel of zero or less reads as 0, so a thumb as wide as the track gives the low end
    // instead of a division by zero.
    return travel > 0 ? (thumbLeft - left) / travel : 0.0;
}

double SliderTrack::dragTo(double thumbLeft, double pointerMove) const
{
    double target = thumbLeft + pointerMove;
    if (target >= maximum())
        target = maximum();
    if (minimum() >= target)
        target = minimum();
    return target;
}

double SliderTrack::step(double thumbLeft, bool towardsRight) const
{
    // One step is a twentieth of the width less half a thumb: W 220 and w 20 give 10.5.
    const double distance = (width - thumbWidth / 2) / 20;
    if (towardsRight)
        return thumbLeft >= maximum() ? maximum() : thumbLeft + distance;
    return thumbLeft <= minimum() ? minimum() : thumbLeft - distance;
}

int speedOrPitchValue(const SliderTrack& track, double thumbLeft)
{
    // A fraction of 0.5 gives floor(10) - 10 = 0, and 1.0 gives 10. The clamp handles fractions
    // outside 0..1.
    const int value = static_cast<int>(std::floor(20 * track.fraction(thumbLeft))) - 10;
    return std::clamp(value, -10, 10);
}

int volumeValue(const SliderTrack& track, double thumbLeft)
{
    const int value = static_cast<int>(std::floor(100 * track.fraction(thumbLeft)));
    return std::clamp(value, 0, 100);
}

} // namespace korvo
