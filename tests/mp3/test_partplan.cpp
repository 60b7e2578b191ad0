#include "mp3/partplan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvo;

// Every part after the first starts on the frame grid of the whole, early enough for the
// encoder to settle before the earliest candidate slot; the one before runs on past the
// latest; and neither reaches more than a second beyond its cut.
TEST(PartPlanning, PartsStartOnTheGridAndOverlapEachCandidateSlot)
{
    const struct
    {
        int in;
        int out;
        int frameSamples;
    } cases[] = {{22050, 22050, 576}, {44100, 44100, 1152}, {11025, 11025, 576},
                 {44100, 22050, 576}, {48000, 32000, 1152}, {32000, 24000, 576}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + " -> " + std::to_string(c.out));
        const qint64 frames = qint64(c.in) * 90;
        const std::vector<qint64> cuts{qint64(c.in) * 30 + 17, qint64(c.in) * 61};
        Mp3Grid grid;
        grid.outputRate = c.out;
        grid.frameSamples = c.frameSamples;
        const PartPlan plan = planParts(frames, c.in, grid, cuts);
        ASSERT_EQ(plan.parts.size(), 3u);
        ASSERT_EQ(plan.joinSlots.size(), 2u);
        EXPECT_EQ(plan.parts.front().begin, 0);
        EXPECT_EQ(plan.parts.back().end, frames);
        const qint64 unit = qint64(c.in) * c.frameSamples;
        for (size_t j = 0; j < cuts.size(); ++j) {
            const EncoderPart& earlier = plan.parts[j];
            const EncoderPart& later = plan.parts[j + 1];
            EXPECT_EQ(later.begin * c.out % unit, 0);
            EXPECT_EQ(later.firstSlot, later.begin * c.out / unit);
            EXPECT_LE(cuts[j] - later.begin, c.in);
            EXPECT_LE(earlier.end - cuts[j], c.in);
            for (const qint64 slot : plan.joinSlots[j]) {
                // The slot's sound, in input samples.
                const double starts =
                    double(slot * c.frameSamples - grid.decoderDelay) * c.in / c.out;
                EXPECT_GE(slot - later.firstSlot, 3);
                EXPECT_GE(double(earlier.end), starts + 2.0 * c.frameSamples * c.in / c.out);
                EXPECT_NEAR(starts, double(cuts[j]), 4.0 * c.frameSamples * c.in / c.out);
            }
        }
    }
}
