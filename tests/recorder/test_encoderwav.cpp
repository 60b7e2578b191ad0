/*
 * Checks EncoderWAV by writing files into a temporary folder and reading their bytes back. Each
 * test follows the same order: SetFormat or SetPCMFormat and setWriteHeader, then
 * Encoder_EncoderInit to open, Encoder_Encode for each buffer, and Encoder_EncoderClose, which
 * fills in the header sizes. The calls return integer codes with 0 on success, and setWriteHeader
 * throws Failure while running. Header fields are read little-endian through u16At and u32At, and
 * sineBytes builds tones so that converted files can be checked for pitch and level. Two tests
 * make writes fail, one through /dev/full and one through a file-size limit.
 */
#include "recorder/encoderwav.h"

#include "core/failure.h"
#include "support/testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <sys/resource.h>

using namespace korvo;

namespace {

// Little-endian readers matching the WAV byte order; the caller keeps offset plus the field size
// within bytes.
quint32 u32At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

quint16 u16At(const QByteArray& bytes, int offset)
{
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(bytes.constData()) + offset);
}

// Interleaved 16-bit samples of a sine on every channel, as little-endian bytes.
QByteArray sineBytes(int frames, int channels, double frequency, int rate, double amplitude)
{
    // Two bytes per sample, so 100 stereo frames take 400 bytes.
    QByteArray bytes(frames * channels * 2, '\0');
    auto* out = reinterpret_cast<uchar*>(bytes.data());
    for (int i = 0; i < frames; ++i) {
        const auto value =
            qint16(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
        for (int c = 0; c < channels; ++c, out += 2)
            qToLittleEndian<qint16>(value, out);
    }
    return bytes;
}

// Feeds bytes in capture-sized buffers; every buffer must be taken whole.
void encodeAll(EncoderWAV& encoder, const QByteArray& bytes, int bufferSize = 10240)
{
    // A gtest ASSERT inside this void helper ends only the helper, so a refused buffer stops the
    // feeding but not the calling test.
    for (int at = 0; at < bytes.size(); at += bufferSize) {
        const int length = qMin(bufferSize, int(bytes.size()) - at);
        qint32 used = -1;
        ASSERT_EQ(encoder.Encoder_Encode(bytes.constData() + at, length, used), 0);
        ASSERT_EQ(used, length);
    }
}

// Each int is cut to one byte by char(byte), so values from 0 to 255 write raw bytes such as 0xAC.
QByteArray record(std::initializer_list<int> bytes)
{
    QByteArray result;
    for (int byte : bytes)
        result.append(char(byte));
    return result;
}

class EncoderWAVTest : public ::testing::Test
{
protected:
    QString path(const char* name = "take.wav") const
    {
        return folder.filePath(QString::fromLatin1(name));
    }

    // QTemporaryDir removes the folder and its files when the fixture is destroyed, so every test
    // starts empty.
    QTemporaryDir folder;
};

} // namespace

TEST_F(EncoderWAVTest, DefaultFileIsRiffHeaderOfFortySixBytesThenTheAudio)
{
    EncoderWAV encoder;
    ASSERT_EQ(encoder.Encoder_EncoderInit(44100, 2, path()), 0);
    const QByteArray audio = record({1, 2, 3, 4, 5, 6, 7, 8});
    encodeAll(encoder, audio);
    ASSERT_EQ(encoder.Encoder_EncoderClose(), 0);

    // The RIFF size of 46 is the 54-byte file less 8; the 18-byte format chunk is followed by a
    // data size of 8, the length of the audio.
    QByteArray expected("RIFF");
    expected += record({46, 0, 0, 0});
    expected += "WAVEfmt ";
    expected += record({18, 0, 0, 0});
    expected += record({1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0, 0, 0});
    expected += "data";
    expected += record({8, 0, 0, 0});
    expected += audio;
    // Compared as spaced hex so that a mismatch prints byte by byte.
    EXPECT_EQ(test::readAll(path()).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(encoder.destinationFormat(), pcmFormatRecord(44100, 2));
}

// The sizes in the header come from the file at closing, wherever the audio starts.
TEST_F(EncoderWAVTest, HeaderSizesMatchTheAudioWritten)
{
    // The first 16 bytes of the record plus six more make a 22-byte format chunk, which moves the
    // data header from 38 to 42.
    const QByteArray withExtra =
        pcmFormatRecord(44100, 2).left(16) + record({4, 0, 0xA, 0xB, 0xC, 0xD});
    struct Case
    {
        const char* name;
        bool writeHeader;
        QByteArray format;
        QList<int> buffers;
        qint64 fileSize;
        int dataOffset;
        quint32 audioBytes;
    };
    // File size is the audio plus 46 for the default header: 176400 + 46 = 176446, 3 × 10240 + 46
    // = 30766, and 10240 + 50 with the longer chunk; without a header the file is the 10244 audio
    // bytes alone.
    const Case cases[] = {
        {"one second", true, {}, {176400}, 176446, 38, 176400},
        {"nothing encoded", true, {}, {}, 46, 38, 0},
        {"capture buffers", true, {}, {10240, 10240, 10240}, 30766, 38, 30720},
        {"format with extra bytes", true, withExtra, {10240}, 10290, 42, 10240},
        {"no header", false, {}, {10240, 4}, 10244, -1, 10244},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderWAV encoder;
        if (!c.format.isEmpty())
            encoder.SetFormat(c.format.constData(), c.format.size(), QStringLiteral("x"),
                              QStringLiteral("PCM"));
        encoder.setWriteHeader(c.writeHeader);
        ASSERT_EQ(encoder.Encoder_EncoderInit(44100, 2, path()), 0);
        QByteArray audio;
        for (int size : c.buffers) {
            // size / 4 stereo frames make exactly size bytes, and encodeAll with 176400 passes
            // each buffer in one call.
            const QByteArray buffer = sineBytes(size / 4, 2, 440, 44100, 9000);
            encodeAll(encoder, buffer, 176400);
            audio += buffer;
        }
        ASSERT_EQ(encoder.Encoder_EncoderClose(), 0);
        const QByteArray file = test::readAll(path());
        ASSERT_EQ(file.size(), c.fileSize);
        if (c.dataOffset < 0) {
            EXPECT_TRUE(file == audio);
            continue;
        }
        EXPECT_EQ(file.left(4), "RIFF");
        // The RIFF size counts from byte 8, and the chunk size at 16 is the distance to the data
        // header less 20.
        EXPECT_EQ(u32At(file, 4), quint32(c.fileSize - 8));
        EXPECT_EQ(u32At(file, 16), quint32(c.dataOffset - 20));
        EXPECT_EQ(file.mid(c.dataOffset, 4), "data");
        EXPECT_EQ(u32At(file, c.dataOffset + 4), c.audioBytes);
        EXPECT_TRUE(file.mid(c.dataOffset + 8) == audio);
    }
}

TEST_F(EncoderWAVTest, RefusedSetUpsLeaveNoFileAndCloseTheRunningOne)
{
    EncoderWAV encoder;
    ASSERT_EQ(encoder.Encoder_EncoderInit(44100, 2, path("first.wav")), 0);
    encodeAll(encoder, sineBytes(100, 2, 440, 44100, 1000));

    // A refused Init still stops the running encoder, which closes first.wav with its header
    // complete: 100 frames × 4 bytes = 400 at offset 42.
    EXPECT_EQ(encoder.Encoder_EncoderInit(0, 2, path("zero-rate.wav")), 7);
    EXPECT_FALSE(encoder.isRunning());
    EXPECT_EQ(u32At(test::readAll(path("first.wav")), 42), 400u) << "closed with its header";
    EXPECT_EQ(encoder.Encoder_EncoderInit(44100, 0, path("no-channels.wav")), 7);

    // A compressed destination record is refused with the same code 7 as a bad rate or channel
    // count.
    const QByteArray adpcm = record({2, 0, 2, 0, 0x44, 0xAC, 0, 0, 0, 0, 0, 0, 0, 8, 4, 0, 0, 0});
    EncoderWAV compressed;
    compressed.SetFormat(adpcm.constData(), adpcm.size(), QStringLiteral("ADPCM"),
                         QStringLiteral("Microsoft ADPCM"));
    EXPECT_EQ(compressed.Encoder_EncoderInit(44100, 2, path("adpcm.wav")), 7);

    // A folder that does not exist makes Init return 2 and leaves nothing running.
    EXPECT_EQ(encoder.Encoder_EncoderInit(44100, 2, path("missing/folder.wav")), 2);
    EXPECT_FALSE(encoder.isRunning());

    // None of the refused set-ups creates its file.
    for (const char* name : {"zero-rate.wav", "no-channels.wav", "adpcm.wav"})
        EXPECT_FALSE(QFile::exists(path(name))) << name;
}

TEST_F(EncoderWAVTest, MisuseGivesResultCodesAndChangesNothing)
{
    EncoderWAV encoder;
    qint32 used = -1;
    // 176401 bytes, one more than the 176400 passed in a single call elsewhere, is refused with 8
    // and nothing is written, so the file stays at its 46-byte header.
    const QByteArray big(176401, '\0');
    EXPECT_EQ(encoder.Encoder_Encode(big.constData(), 4, used), 2) << "no file open";
    EXPECT_EQ(used, 0);
    EXPECT_EQ(encoder.Encoder_EncoderClose(), 2);

    ASSERT_EQ(encoder.Encoder_EncoderInit(44100, 2, path()), 0);
    EXPECT_EQ(encoder.Encoder_Encode(big.constData(), big.size(), used), 8);
    EXPECT_EQ(QFile(path()).size(), 46);
    // Only whole frames are taken; the rest is not carried over.
    EXPECT_EQ(encoder.Encoder_Encode(big.constData(), 7, used), 0);
    // 7 bytes hold one 4-byte stereo frame; used reports 4, so the caller learns how much went in.
    EXPECT_EQ(used, 4);
    EXPECT_EQ(encoder.Encoder_EncoderClose(), 0);
    EXPECT_EQ(encoder.Encoder_EncoderClose(), 2);
    // The 46 header bytes plus the single 4-byte frame.
    EXPECT_EQ(QFile(path()).size(), 50);
}

TEST_F(EncoderWAVTest, HeaderChoiceAndMetricsFollowTheRunningState)
{
    EncoderWAV encoder;
    // Metrics answer -1 whenever nothing is open.
    EXPECT_EQ(encoder.Encoder_EncoderMetrics(0), -1);
    EXPECT_EQ(encoder.Encoder_EncoderMetrics(1), -1);
    ASSERT_EQ(encoder.Encoder_EncoderInit(22050, 1, path()), 0);
    // After Init at 22050 Hz mono, metric 1 equals 22050 × 2.
    EXPECT_EQ(encoder.Encoder_EncoderMetrics(0), 2);
    EXPECT_EQ(encoder.Encoder_EncoderMetrics(1), 44100);
    EXPECT_EQ(encoder.Encoder_EncoderMetrics(2), 0);
    // The header choice is locked while the encoder runs: the attempt throws Failure 90 and
    // WriteHeader stays true.
    try {
        encoder.setWriteHeader(false);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), 90);
        EXPECT_EQ(failure.description(), QStringLiteral("Encoder already running!"));
    }
    EXPECT_TRUE(encoder.WriteHeader());
    encoder.Encoder_EncoderClose();
    // Once the encoder is closed, the choice can change again.
    encoder.setWriteHeader(false);
    EXPECT_FALSE(encoder.WriteHeader());
    EXPECT_EQ(encoder.Encoder_EncoderMetrics(0), -1);
    EXPECT_EQ(encoder.Encoder_Description(), QStringLiteral("Wave ACM Encoder"));
    EXPECT_EQ(encoder.Encoder_Extension(), QStringLiteral("wav"));
    // Init at 22050 Hz mono leaves the format names at their defaults, which describe 44100 Hz
    // stereo PCM.
    EXPECT_EQ(encoder.FormatID(), QStringLiteral("44.100 kHz 16 Bit Stereo"));
    EXPECT_EQ(encoder.FormatTag(), QStringLiteral("PCM"));
}

TEST(EncoderWAV, PcmFormatRecordsAndTheirNames)
{
    struct Case
    {
        int rate;
        int channels;
        const char* id;
        const char* tag;
        const char* expectedId;
        const char* expectedTag;
        quint16 blockAlign;
        quint32 bytesPerSecond;
    };
    // An empty id and tag make names generated from rate and channels, while given ones are kept
    // as they are; bytes per second is rate × block align, for example 48000 × 2 = 96000.
    const Case cases[] = {
        {44100, 2, "", "", "44.1 16 Bit stereo", "PCM", 4, 176400},
        {48000, 1, "", "", "48 16 Bit mono", "PCM", 2, 96000},
        {11025, 2, "", "", "11 16 Bit stereo", "PCM", 4, 44100},
        {8000, 1, "Phone", "Linear", "Phone", "Linear", 2, 16000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        EncoderWAV encoder;
        encoder.SetPCMFormat(c.rate, qint16(c.channels), QString::fromLatin1(c.id),
                             QString::fromLatin1(c.tag));
        EXPECT_EQ(encoder.FormatID(), QString::fromLatin1(c.expectedId));
        EXPECT_EQ(encoder.FormatTag(), QString::fromLatin1(c.expectedTag));
        const QByteArray format = encoder.destinationFormat();
        // Offsets follow the 18-byte WAVE format record: channels at 2, rate at 4, bytes per
        // second at 8, block align at 12 and bits at 14.
        ASSERT_EQ(format.size(), 18);
        EXPECT_EQ(u16At(format, 0), 1);
        EXPECT_EQ(u16At(format, 2), c.channels);
        EXPECT_EQ(u32At(format, 4), quint32(c.rate));
        EXPECT_EQ(u32At(format, 8), c.bytesPerSecond);
        EXPECT_EQ(u16At(format, 12), c.blockAlign);
        EXPECT_EQ(u16At(format, 14), 16);
        EXPECT_EQ(u16At(format, 16), 0);
    }
}

TEST(EncoderWAV, UnreadableFormatRecordChangesNothing)
{
    EncoderWAV encoder;
    const QByteArray before = encoder.destinationFormat();
    const QByteArray shortRecord(10, '\1');
    // A null pointer and a record shorter than 18 bytes are both ignored whole, names included.
    encoder.SetFormat(nullptr, 18, QStringLiteral("x"), QStringLiteral("y"));
    encoder.SetFormat(shortRecord.constData(), shortRecord.size(), QStringLiteral("x"),
                      QStringLiteral("y"));
    EXPECT_EQ(encoder.destinationFormat(), before);
    EXPECT_EQ(encoder.FormatID(), QStringLiteral("44.100 kHz 16 Bit Stereo"));
}

// Another PCM destination is converted: the file has its rate and channels, the exact length
// for the time recorded, and the same tone.
TEST_F(EncoderWAVTest, OtherPcmDestinationsAreConverted)
{
    struct Case
    {
        const char* name;
        int rate;
        int channels;
        int bits;
    };
    const Case cases[] = {
        {"22050 mono", 22050, 1, 16},
        {"48000 stereo", 48000, 2, 16},
        {"8000 stereo 8 bit", 8000, 2, 8},
    };
    const int seconds = 2;
    // Two seconds of a 1000 Hz tone at amplitude 16000, 44100 Hz stereo, serve as the same source
    // for every destination.
    const QByteArray input = sineBytes(44100 * seconds, 2, 1000, 44100, 16000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // formatChoices lists candidate records for a 44100 Hz stereo source; the loop keeps the
        // last record whose rate (offset 4), channels (2) and bits (14) all match.
        const auto choices = EncoderWAV::formatChoices(44100, 2);
        QByteArray format;
        for (const auto& choice : choices) {
            if (u32At(choice.first, 4) == quint32(c.rate) && u16At(choice.first, 2) == c.channels &&
                u16At(choice.first, 14) == c.bits)
                format = choice.first;
        }
        ASSERT_FALSE(format.isEmpty());
        EncoderWAV encoder;
        encoder.SetFormat(format.constData(), format.size(), QStringLiteral("x"),
                          QStringLiteral("PCM"));
        ASSERT_EQ(encoder.Encoder_EncoderInit(44100, 2, path()), 0);
        encodeAll(encoder, input);
        ASSERT_EQ(encoder.Encoder_EncoderClose(), 0);

        const QByteArray file = test::readAll(path());
        const int blockAlign = c.channels * c.bits / 8;
        // The header carries the chosen record at bytes 20 to 37 and the data size at 42; for 8000
        // Hz stereo 8-bit that is 8000 × 2 × 2 = 32000 bytes.
        EXPECT_EQ(file.mid(20, 18), format);
        ASSERT_EQ(u32At(file, 42), quint32(c.rate * seconds * blockAlign));
        ASSERT_EQ(file.size(), 46 + c.rate * seconds * blockAlign);

        // Count rising zero crossings of the first channel over the second half.
        int crossings = 0;
        int peak = 0;
        double previous = 0;
        const int frames = c.rate * seconds;
        for (int i = frames / 2; i < frames; ++i) {
            const char* frame = file.constData() + 46 + i * blockAlign;
            // 8-bit samples are unsigned around 128, so they are shifted and scaled by 256 to
            // compare with the 16-bit peak of 16000.
            const double value =
                c.bits == 8
                    ? (double(uchar(frame[0])) - 128.0) * 256.0
                    : double(qFromLittleEndian<qint16>(reinterpret_cast<const uchar*>(frame)));
            if (previous < 0 && value >= 0)
                ++crossings;
            previous = value;
            peak = qMax(peak, int(std::abs(value)));
        }
        // One second of a 1000 Hz tone has 1000 rising crossings; ±2 allows for where the half
        // starts.
        EXPECT_NEAR(crossings, 1000 * seconds / 2, 2);
        EXPECT_NEAR(peak, 16000, 600);
    }
}

TEST_F(EncoderWAVTest, FullDiskReportsWriteFailure)
{
    EncoderWAV encoder;
    // Opening /dev/full succeeds but every write to it fails with no space left on the device, so
    // Init returns 0 and the failure shows up only later.
    ASSERT_EQ(encoder.Encoder_EncoderInit(44100, 2, QStringLiteral("/dev/full")), 0);
    const QByteArray buffer = sineBytes(2560, 2, 440, 44100, 8000);
    qint32 used = -1;
    // The buffer counts as used even though the write failed, and code 10 reports the failure.
    EXPECT_EQ(encoder.Encoder_Encode(buffer.constData(), buffer.size(), used), 10);
    EXPECT_EQ(used, buffer.size());
    // Neither could the header be written: the close says so too.
    EXPECT_EQ(encoder.Encoder_EncoderClose(), 10);
    EXPECT_FALSE(encoder.isRunning());
}

// When the disk fills up in the middle of a buffer, the file keeps what went in and its
// header tells exactly that much.
TEST_F(EncoderWAVTest, FileCutShortByAWriteFailureHasAMatchingHeader)
{
    // 46 + 10240 + 5001 = 15287 bytes: the header, the first buffer and 5001 bytes of the second.
    const qint64 limit = 46 + 10240 + 5001;
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    // With SIGXFSZ ignored, a write past the limit fails instead of ending the process.
    auto* const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = before;
    limited.rlim_cur = rlim_t(limit);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

    EncoderWAV encoder;
    const int init = encoder.Encoder_EncoderInit(44100, 2, path());
    const QByteArray audio = sineBytes(2560 * 2, 2, 440, 44100, 8000);
    qint32 used = 0;
    const int first = encoder.Encoder_Encode(audio.constData(), 10240, used);
    const int second = encoder.Encoder_Encode(audio.constData() + 10240, 10240, used);
    const int third = encoder.Encoder_Encode(audio.constData(), 10240, used);
    // All results are stored first and checked only after the limit and the handler are restored,
    // so reading the file and reporting run without the limit.
    const int close = encoder.Encoder_EncoderClose();

    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(init, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 10);
    EXPECT_EQ(third, 10);
    // Close returns 0: the header sizes are written over bytes already in the file, which keeps it
    // within the limit.
    EXPECT_EQ(close, 0);
    const QByteArray file = test::readAll(path());
    ASSERT_EQ(file.size(), limit);
    EXPECT_EQ(u32At(file, 4), quint32(limit - 8));
    // The data size of 15241 includes the 5001 bytes of the cut buffer, even though that is not a
    // whole number of frames.
    EXPECT_EQ(u32At(file, 42), quint32(10240 + 5001));
    EXPECT_TRUE(file.mid(46) == audio.left(10240 + 5001));
}
