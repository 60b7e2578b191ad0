/*
 * Turns espeak-ng's rate, pitch and volume scales into plain factors, and scales 16-bit samples by
 * a volume factor.
 */
#include "platform/speechscale.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvo {

namespace {

constexpr double kNormalWordsPerMinute = 175.0;
constexpr double kMiddlePitch = 50.0;
// Seventy steps per octave put pitch 0 at 2^(-50/70), about 0.61, and pitch 100 at about 1.64.
constexpr double kPitchStepsPerOctave = 70.0;

} // namespace

double SpeechScale::lengthFactor(int wordsPerMinute)
{
    // A rate of zero or below counts as 1, so there is no division by zero; 350 words per minute
    // gives 0.5.
    return kNormalWordsPerMinute / std::max(wordsPerMinute, 1);
}

double SpeechScale::pitchFactor(int pitch)
{
    return std::pow(2.0, (std::clamp(pitch, 0, 100) - kMiddlePitch) / kPitchStepsPerOctave);
}

double SpeechScale::volumeFactor(int volume)
{
    return std::clamp(volume, 0, 100) / 100.0;
}

void SpeechScale::scaleSamples(const qint16* in, qint16* out, qsizetype count, double factor)
{
    // A factor of 1 or more copies unchanged, so nothing is amplified or clipped; memmove allows
    // overlapping buffers.
    if (factor >= 1.0) {
        if (in != out)
            std::memmove(out, in, sizeof(qint16) * size_t(count));
        return;
    }
    for (qsizetype i = 0; i < count; ++i)
        out[i] = qint16(std::lround(in[i] * factor));
}

} // namespace korvo
