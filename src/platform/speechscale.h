#pragma once

namespace korvo {

// The rate and pitch of a SynthesisPiece (espeak-ng's scales) as other synthesisers take them.
namespace SpeechScale {

// How long speech at this rate lasts, compared with the normal 175 words per minute: 1.0
// normal, 2.0 twice as long.
double lengthFactor(int wordsPerMinute);
// The voice's pitch at this pitch (0..100, 50 the middle) as a multiple of its own: the ends
// lie about two thirds of an octave from the middle, as they do in espeak-ng.
double pitchFactor(int pitch);

} // namespace SpeechScale

} // namespace korvo
