/*
 * Tests SpeechFileStream, which writes engine samples given at 22050 Hz into a RIFF/WAVE file in
 * the format set through Format() before Open. The helpers read the finished file back: WaveFile
 * reads header fields, expectValidWave checks the header against the format, and channelSamples,
 * signChanges and middlePeak check length, pitch and loudness. Seek(0,1) is read as the running
 * count of data bytes, and flush(), Close() or destruction completes the file. Further tests cover
 * reopening, refused paths, a full device, a file-size limit hit mid-write, and the header written
 * for sizes that do not fit in 32 bits.
 */
#include "core/failure.h"
#include "speech/speechfilestream.h"
#include "support/qtprinters.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

#include <sys/resource.h>

using namespace korvo;

namespace {

// The input rate passed with every writeSamples call; all sample counts in these tests are at this
// rate.
constexpr int kEngineRate = 22050;

// The whole file in memory, with little-endian readers at byte offsets of the 44-byte header.
struct WaveFile
{
    QByteArray bytes;

    quint32 u32(int at) const
    {
        return qFromLittleEndian<quint32>(bytes.constData() + at);
    }
    quint16 u16(int at) const
    {
        return qFromLittleEndian<quint16>(bytes.constData() + at);
    }
    QByteArray data() const
    {
        // Audio starts at byte 44, and its length is the data size field at 40, so any pad byte is
        // left out.
        return bytes.mid(44, u32(40));
    }
};

WaveFile readWave(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // If the open fails, readAll gives an empty array, and the later size check in expectValidWave
    // then fails.
    return {file.readAll()};
}

// A complete RIFF/WAVE PCM header of the format whose sizes match the file.
void expectValidWave(const WaveFile& wave, const SpeechAudioFormat& format)
{
    // Stops here, so that no field is read past the end of a short file.
    ASSERT_GE(wave.bytes.size(), 44);
    const quint32 dataSize = wave.u32(40);
    // RIFF chunks are even in length. An odd data size is followed by one pad byte that the file
    // holds but dataSize excludes, e.g. 3 bytes of data make a 48-byte file.
    const qint64 pad = dataSize % 2;
    EXPECT_EQ(wave.bytes.left(4), QByteArray("RIFF"));
    // The RIFF size counts everything after the "RIFF" tag and this size field.
    EXPECT_EQ(wave.u32(4), quint32(wave.bytes.size() - 8));
    EXPECT_EQ(wave.bytes.mid(8, 8), QByteArray("WAVEfmt "));
    // A 16-byte fmt chunk with format tag 1, which is PCM.
    EXPECT_EQ(wave.u32(16), 16u);
    EXPECT_EQ(wave.u16(20), 1u);
    EXPECT_EQ(wave.u16(22), quint16(format.channels()));
    EXPECT_EQ(wave.u32(24), quint32(format.sampleRate()));
    EXPECT_EQ(wave.u32(28), quint32(format.AvgBytesPerSec()));
    EXPECT_EQ(wave.u16(32), quint16(format.blockAlign()));
    EXPECT_EQ(wave.u16(34), quint16(format.bitsPerSample()));
    EXPECT_EQ(wave.bytes.mid(36, 4), QByteArray("data"));
    EXPECT_EQ(qint64(dataSize) + 44 + pad, wave.bytes.size());
    // Only whole frames may be written.
    EXPECT_EQ(dataSize % format.blockAlign(), 0u);
}

// The samples of one channel, as signed values (8-bit data re-centred on 0).
QVector<int> channelSamples(const WaveFile& wave, const SpeechAudioFormat& format, int channel)
{
    const QByteArray data = wave.data();
    QVector<int> samples;
    // The channel's byte offset within a frame: for 16-bit stereo, channel 1 starts at byte 2 and
    // the step is the blockAlign of 4.
    for (int at = channel * format.bitsPerSample() / 8; at < data.size();
         at += format.blockAlign()) {
        // 8-bit WAV samples are unsigned, with silence at 128.
        if (format.bitsPerSample() == 8)
            samples.append(int(uchar(data[at])) - 128);
        else
            samples.append(qFromLittleEndian<qint16>(data.constData() + at));
    }
    return samples;
}

QVector<qint16> sine(int count, double frequency, int rate, double amplitude)
{
    QVector<qint16> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = qint16(std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

void writeInChunks(SpeechFileStream& stream, const QVector<qint16>& samples, qsizetype chunk)
{
    // All chunks are full-sized except the last, which qMin shortens.
    for (qsizetype done = 0; done < samples.size(); done += chunk)
        stream.writeSamples(samples.constData() + done, qMin(chunk, samples.size() - done),
                            kEngineRate);
}

// A 440 Hz tone crosses zero about 880 times a second.
int signChanges(const QVector<int>& samples)
{
    int changes = 0;
    for (int i = 1; i < samples.size(); ++i)
        changes += (samples[i - 1] < 0) != (samples[i] < 0);
    return changes;
}

int middlePeak(const QVector<int>& samples)
{
    int peak = 0;
    // Uses only the middle 80%, keeping the first and last tenth out of the measured peak.
    for (int i = samples.size() / 10; i < samples.size() * 9 / 10; ++i)
        peak = qMax(peak, std::abs(samples[i]));
    return peak;
}

qint64 expectedFrames(qint64 engineSamples, int rate)
{
    // For example, 5000 samples at 44100 give 10000 frames, and 1000 samples at 48000 give
    // 2176.87, rounded to 2177.
    return std::llround(double(engineSamples) * rate / kEngineRate);
}

class SpeechFileStreamTest : public ::testing::Test
{
protected:
    QString path(const char* name) const
    {
        return m_folder.filePath(QString::fromLatin1(name));
    }

    // Each test gets its own fresh QTemporaryDir, which is removed with its contents when the
    // fixture is destroyed.
    QTemporaryDir m_folder;
};

} // namespace

// One second of a 440 Hz tone from the engine, through every format: a correct header, one
// second of audio, the tone's pitch and loudness kept, both channels alike.
TEST_F(SpeechFileStreamTest, EveryFormatHoldsOneSecondOfTheTone)
{
    const QVector<qint16> tone = sine(kEngineRate, 440, kEngineRate, 16000);
    // Every type reuses the same name, and each Open overwrites the file.
    for (int type = 4; type <= 39; ++type) {
        SCOPED_TRACE(type);
        const QString file = path("tone.wav");
        SpeechFileStream stream;
        // Set before Open, because an open file keeps the format it was opened with.
        stream.Format().setType(type);
        const SpeechAudioFormat format = stream.Format();
        stream.Open(file);
        writeInChunks(stream, tone, 3000);
        stream.flush();
        // Read after flush, so the held-back resampler output is included; the value counts data
        // bytes only, without the header.
        const qint64 written = stream.Seek(0, 1);
        stream.Close();

        const WaveFile wave = readWave(file);
        expectValidWave(wave, format);
        EXPECT_EQ(wave.u32(40), quint32(written));
        const qint64 frames = written / format.blockAlign();
        // Within two frames of one second at the target rate.
        EXPECT_LE(std::abs(frames - format.sampleRate()), 2);

        const QVector<int> left = channelSamples(wave, format, 0);
        const double fullScale = format.bitsPerSample() == 8 ? 128 : 32768;
        // 16000 of 32768 is about 0.49 of full scale, and 8-bit output must come to the same
        // fraction of 128.
        EXPECT_NEAR(middlePeak(left) / fullScale, 16000 / 32768.0, 0.02);
        EXPECT_NEAR(signChanges(left), 880, 4);
        if (format.channels() == 2) {
            // Stereo output repeats the mono signal in both channels.
            EXPECT_EQ(channelSamples(wave, format, 1), left);
        }
    }
}

TEST_F(SpeechFileStreamTest, SilenceIsZeroOrOneHundredTwentyEight)
{
    const QVector<qint16> silence(3001, 0);
    // Types 4, 5 and 20 are 8-bit (mono, stereo and 22050 Hz mono); 22 is 16-bit mono and 39 is
    // 16-bit stereo.
    for (int type : {4, 5, 20, 22, 39}) {
        SCOPED_TRACE(type);
        const QString file = path("silence.wav");
        {
            // Destroyed at the end of the block without Close, which must still leave a finished
            // file.
            SpeechFileStream stream;
            stream.Format().setType(type);
            stream.Open(file);
            writeInChunks(stream, silence, 1000);
        }
        const SpeechAudioFormat format(type);
        const WaveFile wave = readWave(file);
        expectValidWave(wave, format);
        // Silence is 0 in 16-bit data and 128 in 8-bit data.
        const char level = format.bitsPerSample() == 8 ? char(128) : char(0);
        EXPECT_EQ(wave.data(), QByteArray(wave.data().size(), level));
    }
}

// Event positions and subtitle timing read Seek as each piece starts and ends: it must be
// the exact running length, in whole frames, however the pieces were cut, also before the
// resampler's held-back part is flushed.
TEST_F(SpeechFileStreamTest, SeekAfterEachPieceIsTheRunningLength)
{
    // Sizes such as 1, 7 and 2 make each running total round differently.
    const int pieces[] = {1, 999, 4410, 22050, 7, 12345, 2};
    for (int type : {4, 23, 39}) {
        SCOPED_TRACE(type);
        SpeechFileStream stream;
        stream.Format().setType(type);
        const SpeechAudioFormat format = stream.Format();
        stream.Open(path("pieces.wav"));
        EXPECT_EQ(stream.Seek(0, 1), 0);
        qint64 total = 0;
        for (int piece : pieces) {
            const QVector<qint16> tone = sine(piece, 300, kEngineRate, 8000);
            writeInChunks(stream, tone, 4096);
            total += piece;
            const qint64 position = stream.Seek(0, 1);
            // At 8000 Hz the first piece gives round(1*8000/22050) = 0 frames and position 0. For
            // type 23 the rate matches the engine, so the frame count equals total, times 4 bytes.
            EXPECT_EQ(position, expectedFrames(total, format.sampleRate()) * format.blockAlign())
                << "after " << total;
            // flush must not move the position, since Seek already counted the held-back part.
            stream.flush();
            EXPECT_EQ(stream.Seek(0, 1), position);
            // Origin 2 (end) gives the same value, because writing only appends.
            EXPECT_EQ(stream.Seek(0, 2), position);
        }
        // Any other offset, and origin 0, are refused with Failure.
        EXPECT_THROW(stream.Seek(10, 1), Failure);
        EXPECT_THROW(stream.Seek(0, 0), Failure);
        stream.Close();
        const WaveFile wave = readWave(path("pieces.wav"));
        expectValidWave(wave, format);
        // After Close, Seek still reports the final length, and the header's data size matches it.
        EXPECT_EQ(wave.u32(40), quint32(stream.Seek(0, 1)));
    }
}

// A rendering that fails part-way only destroys its stream: the file must still be whole,
// with the audio handed in so far (the resampler's held-back part too).
TEST_F(SpeechFileStreamTest, StreamDestroyedPartWayLeavesACompleteFile)
{
    const QString file = path("partial.wav");
    const QVector<qint16> tone = sine(5000, 440, kEngineRate, 12000);
    {
        SpeechFileStream stream;
        stream.Format().setType(35); // 44.1 kHz 16 bit stereo
        stream.Open(file);
        // Neither flush nor Close is called; destruction has to write the held-back tail and the
        // sizes.
        writeInChunks(stream, tone, 2048);
    }
    const SpeechAudioFormat format(35);
    const WaveFile wave = readWave(file);
    expectValidWave(wave, format);
    // 5000 samples at 44100 give 10000 frames of 4 bytes each.
    EXPECT_EQ(wave.u32(40), quint32(expectedFrames(5000, 44100) * 4));

    // An odd count of 8-bit mono bytes gets the pad byte that keeps chunks even.
    {
        SpeechFileStream stream;
        stream.Format().setType(20);
        stream.Open(file);
        // Type 20 is 22050 Hz 8-bit mono, so 3 samples make 3 bytes, plus a pad byte, giving
        // 44+3+1 = 48.
        stream.writeSamples(tone.constData(), 3, kEngineRate);
    }
    const WaveFile odd = readWave(file);
    expectValidWave(odd, SpeechAudioFormat(20));
    EXPECT_EQ(odd.u32(40), 3u);
    EXPECT_EQ(odd.bytes.size(), 48);
}

TEST_F(SpeechFileStreamTest, CloseIsIdempotentAndReopeningCompletesTheFirstFile)
{
    SpeechFileStream stream;
    // Opened with the default type 22 (22050 Hz 16-bit mono).
    stream.Open(path("first.wav"));
    const QVector<qint16> tone = sine(1000, 440, kEngineRate, 12000);
    stream.writeSamples(tone.constData(), tone.size(), kEngineRate);
    // The open file keeps its format; the change is for the next file.
    stream.Format().setType(39);
    // Still written as type 22, so first.wav gets 2 × 1000 samples × 2 bytes = 4000 bytes.
    stream.writeSamples(tone.constData(), tone.size(), kEngineRate);
    // Opening another path completes first.wav and starts second.wav at position 0, now in type
    // 39.
    stream.Open(path("second.wav"));
    EXPECT_EQ(stream.Seek(0, 1), 0);
    stream.writeSamples(tone.constData(), tone.size(), kEngineRate);
    stream.Close();
    // A second Close has no further effect.
    stream.Close();
    EXPECT_FALSE(stream.isOpen());
    // Writing after Close throws instead of writing.
    EXPECT_THROW(stream.writeSamples(tone.constData(), tone.size(), kEngineRate), Failure);

    const WaveFile first = readWave(path("first.wav"));
    expectValidWave(first, SpeechAudioFormat(22));
    EXPECT_EQ(first.u32(40), 4000u);
    const WaveFile second = readWave(path("second.wav"));
    expectValidWave(second, SpeechAudioFormat(39));
    // 1000 samples at 48000 give 2177 frames, times 4 bytes = 8708.
    EXPECT_EQ(second.u32(40), quint32(expectedFrames(1000, 48000) * 4));
}

TEST_F(SpeechFileStreamTest, OpenOverwritesOnlyItsTarget)
{
    const QString target = path("target.wav");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();

    SpeechFileStream stream;
    // Open truncates the 100000-byte file, so a stream closed with no audio leaves the 44-byte
    // header alone.
    stream.Open(target);
    stream.Close();
    EXPECT_EQ(QFileInfo(target).size(), 44);

    // A folder given as the path is refused and left as it was.
    ASSERT_TRUE(QDir(m_folder.path()).mkdir(QStringLiteral("folder")));
    QFile inside(path("folder/keep.txt"));
    ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    inside.write("keep");
    inside.close();

    struct Case
    {
        QString path;
        int mode;
        const char* reason;
    };
    // Each description must contain the path in native separators and a reason: the system's text
    // for a missing folder, the word folder for a directory, the refused mode, or a missing name.
    const Case failures[] = {
        {path("missing/out.wav"), 3, "No such file or directory"},
        {path("folder"), 3, "folder"},
        {path("mode.wav"), 2, "mode 2"},
        {QString(), 3, "no file name"},
    };
    for (const Case& failure : failures) {
        SCOPED_TRACE(failure.path.toStdString());
        try {
            stream.Open(failure.path, failure.mode);
            ADD_FAILURE() << "opened";
        } catch (const Failure& error) {
            EXPECT_TRUE(error.description().contains(QDir::toNativeSeparators(failure.path)))
                << error.description().toStdString();
            EXPECT_TRUE(error.description().contains(QString::fromLatin1(failure.reason)))
                << error.description().toStdString();
        }
        // A failed Open leaves the stream closed.
        EXPECT_FALSE(stream.isOpen());
    }
    // The refused mode creates no file.
    EXPECT_FALSE(QFileInfo::exists(path("mode.wav")));
    EXPECT_TRUE(QFileInfo(path("folder")).isDir());
    EXPECT_EQ(QFileInfo(path("folder/keep.txt")).size(), 4);
}

TEST_F(SpeechFileStreamTest, AFullDiskIsReportedWithItsReason)
{
    // /dev/full accepts opening but fails every write with ENOSPC; the test expects Open itself to
    // throw with that text.
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full";
    SpeechFileStream stream;
    try {
        stream.Open(QStringLiteral("/dev/full"));
        ADD_FAILURE() << "opened";
    } catch (const Failure& error) {
        EXPECT_TRUE(error.description().contains(QStringLiteral("/dev/full")));
        EXPECT_TRUE(error.description().contains(QStringLiteral("No space left on device")))
            << error.description().toStdString();
    }
    EXPECT_FALSE(stream.isOpen());
}

// Limits the size of files this process writes, as a disk that fills up would.
class FileSizeLimit
{
public:
    // Saves the old limit, then ignores SIGXFSZ, so that exceeding the limit makes the write fail
    // with EFBIG ("File too large") instead of ending the process.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        // setrlimit can fail, e.g. when asked to exceed the hard limit; active() reports whether
        // the limit is in force.
        m_active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Restores the old limit and the old signal handler.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool active() const
    {
        return m_active;
    }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
    bool m_active = false;
};

// A disk that fills up part-way: the failure gives the reason, and the file stays a valid
// WAV of the whole frames that fitted; whether the samples come in small chunks through the
// buffer or in one long stretch written as it lies.
TEST_F(SpeechFileStreamTest, AWriteFailurePartWayLeavesAValidShorterFile)
{
    const QString file = path("full.wav");
    const QVector<qint16> tone = sine(kEngineRate * 3, 440, kEngineRate, 8000);
    // First in 4096-sample chunks, then as the whole tone in one call.
    for (const qsizetype chunk : {qsizetype(4096), tone.size()}) {
        SCOPED_TRACE(chunk);
        QString reason;
        qint64 position = -1;
        {
            // 100001 bytes hold 44 header bytes and 99957 data bytes; 16-bit mono frames are 2
            // bytes, so 49978 whole frames fit, i.e. 99956 bytes = 100001-44-1.
            const FileSizeLimit limit(100001);
            ASSERT_TRUE(limit.active());
            // Locals are destroyed in reverse order, so the stream finishes its file while the
            // limit still holds.
            SpeechFileStream stream;
            stream.Open(file);
            try {
                writeInChunks(stream, tone, chunk);
                stream.flush();
                ADD_FAILURE() << "the limit was not hit";
            } catch (const Failure& failure) {
                reason = failure.description();
            }
            // After the failure, Seek reports only the bytes that fitted.
            position = stream.Seek(0, 1);
        }
        EXPECT_TRUE(reason.contains(QStringLiteral("File too large"))) << reason.toStdString();
        EXPECT_TRUE(reason.contains(file)) << reason.toStdString();
        EXPECT_EQ(position, 100001 - 44 - 1);
        const WaveFile wave = readWave(file);
        expectValidWave(wave, SpeechAudioFormat(22));
        EXPECT_EQ(wave.u32(40), quint32(position));
    }
}

// waveHeader builds the 44-byte header for a given data size without any file.
TEST(SpeechFileStreamHeader, SizesBeyondFourGigabytesAreMarkedUnknown)
{
    const SpeechAudioFormat format(39);
    const QByteArray small = SpeechFileStream::waveHeader(format, 4000);
    // The RIFF size is the data size plus 36.
    EXPECT_EQ(qFromLittleEndian<quint32>(small.constData() + 4), 4036u);
    EXPECT_EQ(qFromLittleEndian<quint32>(small.constData() + 40), 4000u);

    // The largest size that fits; one byte more would need a pad byte beyond 32 bits.
    const qint64 largest = 0xFFFFFFFFLL - 37;
    // largest is 4294967258, which is even and needs no pad, so the RIFF size is 4294967258+36 =
    // 0xFFFFFFFE.
    const QByteArray edge = SpeechFileStream::waveHeader(SpeechAudioFormat(4), largest);
    EXPECT_EQ(qFromLittleEndian<quint32>(edge.constData() + 4), 0xFFFFFFFEu);
    EXPECT_EQ(qFromLittleEndian<quint32>(edge.constData() + 40), quint32(largest));
    // One byte more is odd; with its pad byte the RIFF size would pass 32 bits, so the data size
    // is marked 0xFFFFFFFF.
    const QByteArray over = SpeechFileStream::waveHeader(SpeechAudioFormat(4), largest + 1);
    EXPECT_EQ(qFromLittleEndian<quint32>(over.constData() + 40), 0xFFFFFFFFu);

    // 6000000000 does not fit, so both size fields are 0xFFFFFFFF.
    const QByteArray huge = SpeechFileStream::waveHeader(format, 6'000'000'000LL);
    EXPECT_EQ(qFromLittleEndian<quint32>(huge.constData() + 4), 0xFFFFFFFFu);
    EXPECT_EQ(qFromLittleEndian<quint32>(huge.constData() + 40), 0xFFFFFFFFu);
}
