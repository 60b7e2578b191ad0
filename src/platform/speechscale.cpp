#include "platform/speechscale.h"

#include <algorithm>
#include <cmath>

namespace korvo {

namespace {

constexpr double kNormalWordsPerMinute = 175.0;
constexpr double kMiddlePitch = 50.0;
constexpr double kPitchStepsPerOctave = 70.0;

} // namespace

double SpeechScale::lengthFactor(int wordsPerMinute)
{
    return kNormalWordsPerMinute / std::max(wordsPerMinute, 1);
}

double SpeechScale::pitchFactor(int pitch)
{
    return std::pow(2.0, (std::clamp(pitch, 0, 100) - kMiddlePitch) / kPitchStepsPerOctave);
}

} // namespace korvo
