#pragma once

#include <QtGlobal>

namespace korvo {

// A value on the 16-bit sample scale made a sample: limited to -32768..32767, otherwise
// rounded to the nearest integer (halves to even). Not-a-number gives silence.
qint16 saturateSample16(float value);

// The same for unsigned 8-bit samples (0..255).
quint8 saturateSample8(float value);

} // namespace korvo
