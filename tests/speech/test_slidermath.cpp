#include "speech/slidermath.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {
// The design track and thumb in twips.
const SliderTrack kTrack{4370, 2150, 150};
} // namespace

TEST(SliderMath, ValuesFromThumbPlaces)
{
    struct Case
    {
        double left;
        int speedOrPitch;
        int volume;
    };
    const Case cases[] = {
        {4370, -10, 0},       // far left
        {6370, 10, 100},      // far right
        {5420, 0, 52},        // the design place of the speed and pitch thumbs: f = 0.525
        {4370 + 1000, 0, 50}, // the middle of the travel
        {4370 + 999, -1, 49}, {7000, 10, 100}, // beyond the end: clamped
        {4000, -10, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(speedOrPitchValue(kTrack, c.left), c.speedOrPitch) << c.left;
        EXPECT_EQ(volumeValue(kTrack, c.left), c.volume) << c.left;
    }
}

TEST(SliderMath, DragsStayOnTheTrack)
{
    EXPECT_EQ(kTrack.dragTo(5420, 5000), 6370);
    EXPECT_EQ(kTrack.dragTo(5420, -5000), 4370);
    EXPECT_EQ(kTrack.dragTo(5420, 100), 5520);
}

TEST(SliderMath, KeyStepsCheckTheBoundBeforeMoving)
{
    const double s = (2150 - 75) / 20.0; // 103.75
    EXPECT_DOUBLE_EQ(kTrack.step(5420, true), 5420 + s);
    EXPECT_DOUBLE_EQ(kTrack.step(5420, false), 5420 - s);
    // Less than a step from the end: one step overshoots, the next puts it back at the end.
    const double overshoot = kTrack.step(6300, true);
    EXPECT_GT(overshoot, 6370);
    EXPECT_DOUBLE_EQ(kTrack.step(overshoot, true), 6370);
    EXPECT_DOUBLE_EQ(kTrack.step(4370, false), 4370);
}
