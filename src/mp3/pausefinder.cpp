/*
 * Finds quiet places in PCM where the encoders' stretches can meet. pauseMiddle scans one second
 * either side of a target in blocks of a 200th of a second, joins blocks whose every frame is at
 * or below kQuietLevel into runs, and returns the middle of the long enough run nearest the
 * target. chooseCuts moves each wanted share to the nearest piece end and into the pause there,
 * and drops a cut that would leave a part shorter than minimumPart on either side.
 */
#include "mp3/pausefinder.h"

#include <algorithm>
#include <climits>

namespace korvo {

namespace {

constexpr int kQuietLevel = 328; // about 1 % of full scale
constexpr int kShortestPauseMs = 20;

} // namespace

qint64 pauseMiddle(const PcmView& pcm, qint64 around)
{
    const WavLayout& layout = pcm.layout();
    // About 5 ms per block: 220 frames at 44100 Hz, and never less than one frame.
    const qint64 block = std::max(1, layout.sampleRate / 200);
    // Blocks a run needs, rounded up: 20 ms at 44100 Hz is 882 frames, and 882 / 220 rounded up
    // gives 5 blocks.
    const qint64 shortest =
        (qint64(layout.sampleRate) * kShortestPauseMs / 1000 + block - 1) / block;
    const qint64 from = std::max<qint64>(0, around - layout.sampleRate);
    const qint64 to = std::min<qint64>(layout.frames, around + layout.sampleRate);
    // A block is quiet only if every frame in it is; the last block is cut short at to.
    const auto quiet = [&](qint64 start) {
        const qint64 end = std::min(start + block, to);
        for (qint64 frame = start; frame < end; ++frame) {
            if (pcm.level(frame) > kQuietLevel)
                return false;
        }
        return true;
    };
    qint64 best = around;
    qint64 bestDistance = LLONG_MAX;
    qint64 runStart = -1;
    // The loop runs one step past to, so a run that reaches the window's end is still closed and
    // judged.
    for (qint64 start = from;; start += block) {
        const bool inside = start < to;
        if (inside && quiet(start)) {
            if (runStart < 0)
                runStart = start;
            continue;
        }
        if (runStart >= 0) {
            const qint64 runEnd = std::min(start, to);
            if ((runEnd - runStart + block - 1) / block >= shortest) {
                // 0 when around lies inside the run, otherwise the gap to the run's nearer edge.
                const qint64 distance = around < runStart ? runStart - around
                                        : around > runEnd ? around - runEnd
                                                          : 0;
                // Strictly less, so on a tie the earlier run stays.
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = (runStart + runEnd) / 2;
                }
            }
            runStart = -1;
        }
        if (!inside)
            break;
    }
    // around itself when no run is long enough.
    return best;
}

std::vector<qint64> chooseCuts(const PcmView& pcm, const std::vector<qint64>& shares,
                               const std::vector<qint64>& pieceEnds, qint64 minimumPart)
{
    const qint64 frames = pcm.layout().frames;
    std::vector<qint64> cuts;
    qint64 previous = 0;
    for (const qint64 share : shares) {
        // The first end not below share, or the one before it when that is strictly closer: with
        // ends 100 and 300, share 190 gives 100 and share 200 gives 300; no ends leave share
        // itself.
        qint64 near = share;
        const auto after = std::lower_bound(pieceEnds.begin(), pieceEnds.end(), share);
        if (after != pieceEnds.end())
            near = *after;
        if (after != pieceEnds.begin() &&
            (after == pieceEnds.end() || share - *(after - 1) < *after - share))
            near = *(after - 1);
        const qint64 cut = pauseMiddle(pcm, near);
        // A cut too near the last kept one or the end is skipped and previous stays, so the next
        // share is measured from the last kept cut.
        if (cut - previous >= minimumPart && frames - cut >= minimumPart) {
            cuts.push_back(cut);
            previous = cut;
        }
    }
    return cuts;
}

} // namespace korvo
