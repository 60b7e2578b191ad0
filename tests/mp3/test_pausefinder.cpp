#include "mp3/pausefinder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace korvo;

namespace {

// Ten seconds at 8 kHz of steady sound with pauses at 2.0-2.3 s, 5.0-5.01 s (too short to
// count) and 7.0-7.5 s.
struct PausedSound
{
    PausedSound()
    {
        layout.sampleRate = 8000;
        layout.channels = 1;
        layout.bits = 16;
        layout.blockAlign = 2;
        layout.frames = 80000;
        samples.assign(size_t(layout.frames), 5000);
        for (const auto& [from, to] : {std::pair{2.0, 2.3}, {5.0, 5.01}, {7.0, 7.5}})
            std::fill(samples.begin() + at(from), samples.begin() + at(to), 0);
    }
    static qint64 at(double seconds)
    {
        return std::llround(seconds * 8000);
    }
    PcmView pcm() const
    {
        return PcmView(reinterpret_cast<const uchar*>(samples.data()), layout);
    }

    WavLayout layout;
    std::vector<qint16> samples;
};

} // namespace

TEST(CutChoice, CutsFallInTheMiddleOfTheNearestPause)
{
    const PausedSound sound;
    const struct
    {
        double around;
        double expected;
    } cases[] = {
        {2.1, 2.15},   // inside a pause
        {2.8, 2.15},   // after one
        {6.5, 7.25},   // before one
        {5.005, 5.005} // a click-length gap only, no pause within a second
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.around);
        EXPECT_NEAR(double(pauseMiddle(sound.pcm(), PausedSound::at(c.around))) / 8000, c.expected,
                    0.006);
    }

    // The share at 4 s is nearest to the piece ending at 2.3 s, which is taken already.
    const std::vector<qint64> cuts =
        chooseCuts(sound.pcm(), {PausedSound::at(2.5), PausedSound::at(4), PausedSound::at(7)},
                   {PausedSound::at(2.3), PausedSound::at(7.5)}, PausedSound::at(1));
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_NEAR(double(cuts[0]) / 8000, 2.15, 0.006);
    EXPECT_NEAR(double(cuts[1]) / 8000, 7.25, 0.006);
}
