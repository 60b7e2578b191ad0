/*
 * Checks the WAV header that wavHeader writes around a format record, including how its 32-bit
 * size fields clamp. It also checks that readWavLayout reads back the rate, channels, bits, data
 * offset and the number of whole frames actually present.
 */
#include "core/wavheader.h"

#include <QtEndian>

#include <gtest/gtest.h>

using namespace korvo;

namespace {

// Reads the little-endian 32-bit field at offset; the tests use 4 for the RIFF size and 42 for the
// data size of a 46-byte header.
quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

} // namespace

TEST(WavHeader, SizesStayWithinWhatTheFieldsHold)
{
    const QByteArray format = pcmFormatRecord(44100, 2);
    struct Case
    {
        qint64 fileSize;
        quint32 riffSize;
        quint32 dataSize;
    };
    const Case cases[] = {
        {46, 38, 0},
        {176446, 176438, 176400},
        {47, 39, 1},
        // Cut short before the header was complete: the header's own length.
        {20, 38, 0},
        // Past 4 GiB the fields stay at their largest value instead of wrapping.
        {5'000'000'000LL, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileSize);
        // The data length is the file size less the header, so 176446 - 46 gives a data size of
        // 176400 and a RIFF size of 176446 - 8 = 176438. A negative length, as for a file size of
        // 20, writes zero data.
        const QByteArray header = wavHeader(format, c.fileSize - wavHeaderSize(format));
        ASSERT_EQ(header.size(), 46);
        EXPECT_EQ(u32At(header, 4), c.riffSize);
        EXPECT_EQ(u32At(header, 42), c.dataSize);
    }
}

// What is written reads back; a file still being written counts only the whole frames there.
TEST(WavHeader, ReadsBackWhatItWrites)
{
    const struct
    {
        int rate;
        qint16 channels;
        int bits;
        FormatRecordSize size;
        qint64 dataBytes;
        qint64 present;
        qint64 frames;
    } cases[] = {
        {48000, 2, 16, FormatRecordSize::Plain, 4000, 4000, 1000},
        {11025, 1, 8, FormatRecordSize::WithExtraSize, 301, 301, 301},
        {22050, 1, 16, FormatRecordSize::Plain, 0xFFFFFFFFLL * 2, 1001, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const QByteArray record = pcmFormatRecord(c.rate, c.channels, c.bits, c.size);
        // The enum's value is the record's length in bytes.
        ASSERT_EQ(record.size(), int(c.size));
        const QByteArray file =
            wavHeader(record, c.dataBytes, WavPadByte::Present) + QByteArray(c.present, '\0');
        WavLayout layout;
        QString problem;
        ASSERT_TRUE(readWavLayout(file, layout, problem)) << problem.toStdString();
        EXPECT_EQ(layout.sampleRate, c.rate);
        EXPECT_EQ(layout.channels, c.channels);
        EXPECT_EQ(layout.bits, c.bits);
        EXPECT_EQ(layout.blockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(layout.dataOffset, wavHeaderSize(record));
        // Frames count only the whole frames present. For example, 1001 bytes at 2 bytes per frame
        // give 500 frames, though the header claims twice 0xFFFFFFFF bytes.
        EXPECT_EQ(layout.frames, c.frames);
    }

    WavLayout layout;
    QString problem;
    // A header with no format chunk is refused and gives a reason.
    EXPECT_FALSE(readWavLayout("RIFF....WAVEdata", layout, problem));
    EXPECT_FALSE(problem.isEmpty());
    // 24-bit samples are refused even though the header itself is complete.
    EXPECT_FALSE(readWavLayout(wavHeader(pcmFormatRecord(8000, 1, 24), 0), layout, problem));
}
