#pragma once

#include <QtGlobal>

namespace korvo {

// The rate and pitch of a SynthesisPiece (espeak-ng's scales) as other synthesisers take them.
namespace SpeechScale {

// How long speech at this rate lasts, compared with the normal 175 words per minute: 1.0
// normal, 2.0 twice as long.
double lengthFactor(int wordsPerMinute);
// The voice's pitch at this pitch (0..100, 50 the middle) as a multiple of its own: the ends
// lie about two thirds of an octave from the middle, as they do in espeak-ng.
double pitchFactor(int pitch);
// The volume (0..100) as a factor on the samples: 1.0 at 100.
double volumeFactor(int volume);
// Copies count samples from in to out (which may be the same), scaled by factor (at most 1).
void scaleSamples(const qint16* in, qint16* out, qsizetype count, double factor);

} // namespace SpeechScale

} // namespace korvo
