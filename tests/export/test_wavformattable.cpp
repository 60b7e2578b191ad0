/*
 * Tests WavFormatTable. Looking up an entry by index gives its sample rate, bit depth and channel
 * count, and a format number four above the index. It also gives a name and a list text in English
 * (language 1) or Chinese (0). An index out of range throws Failure, and the reverse lookups by
 * name or list text return the index, or -1 for text they do not know.
 */
#include "export/wavformattable.h"

#include "core/failure.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

TEST(WavFormatTableTest, EntriesNamesAndListTexts)
{
    const struct
    {
        int index;
        const char* name;
        const char* english;
        const char* chinese;
        int sampleRate, bits, channels;
    } cases[] = {
        {0, "SAFT8kHz8BitMono", "8kHz8BitMono", "8千赫8位单声道", 8000, 8, 1},
        {5, "SAFT11kHz8BitStereo", "11kHz8BitStereo", "11千赫8位立体声", 11025, 8, 2},
        {10, "SAFT12kHz16BitMono", "12kHz16BitMono", "12千赫16位单声道", 12000, 16, 1},
        {19, "SAFT22kHz16BitStereo", "22kHz16BitStereo", "22千赫16位立体声", 22050, 16, 2},
        {30, "SAFT44kHz16BitMono", "44kHz16BitMono", "44千赫16位单声道", 44100, 16, 1},
        {35, "SAFT48kHz16BitStereo", "48kHz16BitStereo", "48千赫16位立体声", 48000, 16, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WavFormatTable::Entry e = WavFormatTable::entry(c.index);
        EXPECT_EQ(WavFormatTable::formatName(c.index), QString::fromUtf8(c.name));
        EXPECT_EQ(WavFormatTable::listText(c.index, 1), QString::fromUtf8(c.english));
        EXPECT_EQ(WavFormatTable::listText(c.index, 0), QString::fromUtf8(c.chinese));
        EXPECT_EQ(e.sampleRate, c.sampleRate);
        EXPECT_EQ(e.bits, c.bits);
        EXPECT_EQ(e.channels, c.channels);
        // Index 0 has format number 4 and index 35 has 39.
        EXPECT_EQ(e.formatNumber, c.index + 4);
    }
    // Index 35 is the last valid entry, so 36 and -1 fall just outside the table on each side.
    EXPECT_THROW(WavFormatTable::entry(36), Failure);
    EXPECT_THROW(WavFormatTable::entry(-1), Failure);
}

TEST(WavFormatTableTest, EveryListTextLeadsBackToItsEntry)
{
    for (int i = 0; i < WavFormatTable::kEntryCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(WavFormatTable::indexOfName(WavFormatTable::formatName(i)), i);
        EXPECT_EQ(WavFormatTable::indexOfListText(WavFormatTable::listText(i, 0)), i);
        EXPECT_EQ(WavFormatTable::indexOfListText(WavFormatTable::listText(i, 1)), i);
    }
    // Text that is not in the table, and an empty string, both give -1.
    EXPECT_EQ(WavFormatTable::indexOfListText(QStringLiteral("96kHz16BitStereo")), -1);
    EXPECT_EQ(WavFormatTable::indexOfListText(QString()), -1);
}
