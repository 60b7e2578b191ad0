#pragma once

#include "mp3/pcmview.h"

#include <vector>

namespace korvo {

// Where the MP3 encoders' stretches of a spoken WAV may meet: in the pauses between pieces,
// so that a join is never heard.

// The middle of the pause at or nearest to around (within a second): a stretch of at least
// 20 ms without sound. around itself when there is no pause near.
qint64 pauseMiddle(const PcmView& pcm, qint64 around);

// The cuts nearest to shares (sample frames, ascending), each in the pause after the nearest
// piece end, every part at least minimumPart frames long. pieceEnds are sample frames,
// ascending.
std::vector<qint64> chooseCuts(const PcmView& pcm, const std::vector<qint64>& shares,
                               const std::vector<qint64>& pieceEnds, qint64 minimumPart);

} // namespace korvo
