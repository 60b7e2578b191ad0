/*
 * Tests SpeechAudioFormat, which maps format numbers 4 to 39 onto sample rate, bits, channels,
 * block alignment, bytes per second and a name. It also checks that the default is 22. A number
 * outside 4 to 39 throws Failure number 5, whose description contains that number. A refused
 * setType leaves the earlier type in place.
 */
#include "core/failure.h"
#include "speech/speechaudioformat.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

TEST(SpeechAudioFormat, EveryFormatNumberHasItsRateSizeAndName)
{
    const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    struct Variant
    {
        int bits;
        int channels;
    };
    const Variant variants[] = {{8, 1}, {8, 2}, {16, 1}, {16, 2}};
    // Each rate has four consecutive numbers. Type 23 gives (23-4)/4 = 4, so 22050 Hz, and
    // (23-4)%4 = 3, so 16-bit stereo, with blockAlign 4 and 88200 bytes per second.
    for (int type = 4; type <= 39; ++type) {
        const SpeechAudioFormat format(type);
        const int rate = rates[(type - 4) / 4];
        const Variant variant = variants[(type - 4) % 4];
        EXPECT_EQ(format.Type(), type);
        EXPECT_EQ(format.sampleRate(), rate) << type;
        EXPECT_EQ(format.bitsPerSample(), variant.bits) << type;
        EXPECT_EQ(format.channels(), variant.channels) << type;
        EXPECT_EQ(format.blockAlign(), variant.bits / 8 * variant.channels) << type;
        EXPECT_EQ(format.AvgBytesPerSec(), rate * variant.bits / 8 * variant.channels) << type;
    }

    const std::pair<int, const char*> names[] = {
        {4, "SAFT8kHz8BitMono"},     {9, "SAFT11kHz8BitStereo"},   {14, "SAFT12kHz16BitMono"},
        {22, "SAFT22kHz16BitMono"},  {23, "SAFT22kHz16BitStereo"}, {34, "SAFT44kHz16BitMono"},
        {39, "SAFT48kHz16BitStereo"}};
    for (const auto& [type, name] : names)
        EXPECT_EQ(SpeechAudioFormat(type).name(), QString::fromLatin1(name));
    EXPECT_EQ(SpeechAudioFormat().Type(), 22);
}

TEST(SpeechAudioFormat, NumbersOutsideFourToThirtyNineAreRefused)
{
    for (int type : {3, 40, 0, -1}) {
        try {
            SpeechAudioFormat format(type);
            ADD_FAILURE() << type;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), 5);
            EXPECT_TRUE(failure.description().contains(QString::number(type)))
                << failure.description().toStdString();
        }
    }
    // Both refused setType calls leave 39 unchanged, and a valid number then takes effect.
    SpeechAudioFormat format(39);
    EXPECT_THROW(format.setType(40), Failure);
    EXPECT_THROW(format.setType(3), Failure);
    EXPECT_EQ(format.Type(), 39);
    format.setType(4);
    EXPECT_EQ(format.sampleRate(), 8000);
}
