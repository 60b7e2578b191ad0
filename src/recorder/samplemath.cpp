/*
 * Turns float sample values into 16-bit signed or unsigned 8-bit samples, clamping out-of-range
 * values and mapping not-a-number to silence.
 */
#include "recorder/samplemath.h"

#include <cmath>

namespace korvo {

qint16 saturateSample16(float value)
{
    if (value > 32767.0f)
        return 32767;
    if (value < -32768.0f)
        return -32768;
    // NaN fails both comparisons above, so it only gets caught here.
    if (std::isnan(value))
        return 0;
    return qint16(std::nearbyint(value));
}

quint8 saturateSample8(float value)
{
    if (value > 255.0f)
        return 255;
    if (value < 0.0f)
        return 0;
    if (std::isnan(value))
        return 128;
    return quint8(std::nearbyint(value));
}

} // namespace korvo
