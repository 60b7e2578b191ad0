/*
 * Checks SilentSoundOutput against an injected clock: the fixture hands it a lambda that returns
 * the member now in nanoseconds. Each test moves time forward by adding to now and reads
 * playedSamples back, without sleeping. The played count grows at the sample rate only while the
 * output is unpaused and written data remains, and it never passes writtenSamples.
 */
#include "platform/silentsoundoutput.h"

#include <QVector>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// One millisecond in the clock's nanoseconds; at 1000 samples per second, 250 * kMs is 250
// samples.
constexpr qint64 kMs = 1'000'000; // nanoseconds

class SilentSoundOutputTest : public ::testing::Test
{
protected:
    qint64 now = 5000 * kMs;
    // A rate of 1000 gives one sample per millisecond, and false starts the output playing; the
    // lambda reads now through this on each call.
    SilentSoundOutput output{1000, false, [this] {
                                 return now;
                             }};
    QVector<qint16> second = QVector<qint16>(1000);
};

} // namespace

TEST_F(SilentSoundOutputTest, PlaysInRealTimeAndWaitsWhenItRunsDry)
{
    EXPECT_EQ(output.playedSamples(), 0);
    output.write(second.constData(), second.size());
    now += 250 * kMs;
    EXPECT_EQ(output.playedSamples(), 250);
    now += 2000 * kMs;
    EXPECT_EQ(output.playedSamples(), 1000); // ran dry at the end of what was written

    // New data plays from where the old ended, from the moment it arrives.
    output.write(second.constData(), 500);
    // Data written after running dry starts from this moment, so the idle 1250 ms do not count:
    // 100 ms later exactly 100 more have played.
    EXPECT_EQ(output.playedSamples(), 1000);
    now += 100 * kMs;
    EXPECT_EQ(output.playedSamples(), 1100);
    EXPECT_EQ(output.writtenSamples(), 1500);
}

TEST_F(SilentSoundOutputTest, PauseHoldsThePosition)
{
    output.write(second.constData(), second.size());
    now += 300 * kMs;
    output.setPaused(true);
    now += 5000 * kMs;
    EXPECT_EQ(output.playedSamples(), 300);
    output.write(second.constData(), second.size()); // writing while paused does not start it
    now += 100 * kMs;
    EXPECT_EQ(output.playedSamples(), 300);
    output.setPaused(false);
    now += 200 * kMs;
    // Resumed at 300, 200 ms at 1000 Hz adds 200, giving 500; the 5100 ms spent paused add
    // nothing.
    EXPECT_EQ(output.playedSamples(), 500);
}

TEST(SilentSoundOutput, StartsPausedWhenAsked)
{
    qint64 now = 0;
    SilentSoundOutput output(22050, true, [&now] { return now; });
    output.append(22050);
    now += 1000 * kMs;
    EXPECT_EQ(output.playedSamples(), 0);
    output.setPaused(false);
    now += 500 * kMs;
    // Half a second at 22050 Hz is 11025 of the 22050 appended samples.
    EXPECT_EQ(output.playedSamples(), 11025);
}
