/*
 * Tests that a WAV split into parts, encoded by several lame processes and joined, plays back as
 * one MP3 stream that matches the WAV. Helpers read the first channel of a WAV, decode an MP3 back
 * with the lame command, find where sound starts and read the time tags of an LRC file.
 * encodeWhileWritten feeds a ParallelEncoder a WAV that grows a megabyte at a time. The
 * ParallelExport fixture runs the export driver with four encoder parts on a long spoken text. The
 * tests check the joined file's length, subtitle timing, silent pauses and information frame, then
 * a failing part, stop requests, time limits, and the refusal of parts that cannot be joined.
 */
#include "core/messages.h"
#include "export/exportdriver.h"
#include "mp3/mp3frames.h"
#include "mp3/mp3join.h"
#include "mp3/parallelencoder.h"
#include "support/exportfakes.h"
#include "support/realexporttest.h"
#include "support/testfiles.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

using namespace korvo;
using namespace std::chrono_literals;

namespace {

// The first channel of a PCM WAV file as 16-bit values, and its rate.
struct Sound
{
    // Sample rate in hertz from the WAV header; zero when the file could not be read.
    int rate = 0;
    // One value per frame, taken from the first channel only, on the 16-bit scale.
    std::vector<int> samples;
};

// On a header readWavLayout rejects, it records a test failure and returns an empty Sound, so
// callers go on with rate 0 and no samples instead of stopping.
Sound readSound(const QString& path)
{
    const QByteArray bytes = test::readAll(path);
    WavLayout layout;
    QString problem;
    Sound sound;
    if (!readWavLayout(bytes, layout, problem)) {
        ADD_FAILURE() << path.toStdString() << ": " << problem.toStdString();
        return sound;
    }
    sound.rate = layout.sampleRate;
    // Each frame spans blockAlign bytes and starts with the first channel's sample, so stepping by
    // blockAlign skips the other channels whatever their count.
    const uchar* data = reinterpret_cast<const uchar*>(bytes.constData()) + layout.dataOffset;
    for (qint64 i = 0; i < layout.frames; ++i) {
        const uchar* at = data + i * layout.blockAlign;
        if (layout.bits == 8) {
            // 8-bit WAV samples are unsigned around 128; subtracting 128 and multiplying by 256
            // moves them to the 16-bit scale, e.g. 255 becomes 32512 and 0 becomes -32768.
            sound.samples.push_back((int(at[0]) - 128) * 256);
        } else {
            // memcpy reads the two bytes without needing the address to be aligned for qint16.
            qint16 value;
            std::memcpy(&value, at, 2);
            sound.samples.push_back(value);
        }
    }
    return sound;
}

// lame's own decoder, which honours the encoder delay and padding the file states.
Sound decoded(const QString& mp3)
{
    // The decoded copy is written next to the MP3 and removed after reading, so later folder
    // listings see only the export's files.
    const QString wav = mp3 + QStringLiteral(".decoded.wav");
    QProcess decoder;
    decoder.start(QStringLiteral("lame"),
                  {QStringLiteral("--quiet"), QStringLiteral("--decode"), mp3, wav});
    // waitForFinished(-1) waits with no limit; failures are recorded with EXPECT, so the returned
    // Sound may be empty rather than the test stopping here.
    EXPECT_TRUE(decoder.waitForFinished(-1));
    EXPECT_EQ(decoder.exitCode(), 0) << decoder.readAllStandardError().toStdString();
    Sound sound = readSound(wav);
    QFile::remove(wav);
    return sound;
}

// Where the sound first rises above 3 % of full scale at or after from; -1 when it does not.
qint64 onsetAfter(const Sound& sound, qint64 from)
{
    // 1000 out of 32767 is the 3 % threshold; a negative from is treated as zero.
    for (qint64 i = std::max<qint64>(0, from); i < qint64(sound.samples.size()); ++i) {
        if (std::abs(sound.samples[size_t(i)]) > 1000)
            return i;
    }
    return -1;
}

// The LRC file's time tags, in seconds.
std::vector<double> lrcTimes(const QString& path)
{
    std::vector<double> times;
    // Matches tags like [01:23.45]: minutes times 60 plus seconds, plus the digits read as a
    // decimal after "0.", so [01:23.45] gives 60 + 23 + 0.45 = 83.45 s.
    static const QRegularExpression tag(QStringLiteral("\\[(\\d+):(\\d+)\\.(\\d+)\\]"));
    auto matches = tag.globalMatch(QString::fromUtf8(test::readAll(path)));
    while (matches.hasNext()) {
        const auto match = matches.next();
        times.push_back(match.captured(1).toInt() * 60 + match.captured(2).toInt() +
                        (QStringLiteral("0.") + match.captured(3)).toDouble());
    }
    return times;
}

// About three minutes of English speech in short sentences.
QString storyText()
{
    // Nine rounds of the six sentences make 54, each followed by a space that trimmed removes at
    // the end.
    static const char* const sentences[] = {
        "The morning train left the station a little after seven.",
        "Rain fell on the roofs of the old town all afternoon.",
        "She wrote the new words on small cards and read them aloud.",
        "Nobody expected the bridge to open before the summer.",
        "A cup of tea is the best answer to a cold evening.",
        "The children counted the boats in the harbour twice.",
    };
    QString text;
    for (int i = 0; i < 54; ++i)
        text += QString::fromLatin1(sentences[i % 6]) + u' ';
    return text.trimmed();
}

// Four encoders on a copy of wavPath that is written a megabyte at a time, as an export's
// renderer writes it: the first starts on what is there, the others as the sound reaches their
// stretches.
EncoderResult encodeWhileWritten(const QString& wavPath, const EncoderJob& job,
                                 const std::vector<qint64>& pieceEnds)
{
    const QByteArray whole = test::readAll(wavPath);
    WavLayout layout;
    QString problem;
    EXPECT_TRUE(readWavLayout(whole, layout, problem));
    // The job's WAV path, not wavPath, is written, so the encoders read this copy while it grows;
    // Unbuffered sends each write to the file at once.
    QFile growing(job.wavPath);
    EXPECT_TRUE(growing.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    // The header goes first, already stating the full data size, so startEarly can learn the
    // format before any sound is on disk.
    growing.write(whole.left(layout.dataOffset));
    ParallelEncoder encoder(job, 4);
    encoder.startEarly(layout.sampleRate, layout.channels, layout.bits);
    // Each round appends one chunk of 1 << 20 bytes of sound data after the header.
    for (qint64 at = layout.dataOffset; at < whole.size(); at += 1 << 20) {
        growing.write(whole.mid(at, 1 << 20));
        // written counts whole frames on disk so far, e.g. with dataOffset 44, blockAlign 2 and at
        // = 44: (44 + 1048576 - 44) / 2 = 524288.
        const qint64 written =
            (std::min<qint64>(at + (1 << 20), whole.size()) - layout.dataOffset) /
            layout.blockAlign;
        // Only piece ends whose sound is completely written are passed on, so no encoder is told
        // of a stretch that is not on disk yet.
        std::vector<qint64> ended;
        for (const qint64 end : pieceEnds) {
            if (end <= written)
                ended.push_back(end);
        }
        // The second argument is the share of all frames written so far, reaching 1 with the last
        // chunk.
        encoder.soundAdded(ended, double(written) / double(layout.frames));
        // Lets queued events, such as those of the encoders' processes, be handled between writes.
        QCoreApplication::processEvents();
    }
    growing.close();
    // finish receives every piece end and a one-hour time limit; its result is what the test
    // checks.
    return encoder.finish(pieceEnds, 1h);
}

// Real espeak-ng voices and real lame, with the export driver asked for four encoders.
class ParallelExport : public test::RealExportTest
{
protected:
    // Four encoder parts, the long story text and the LRC setting make every WAV export also write
    // talk.lrc, whose tags the tests use as piece ends.
    ParallelExport()
    {
        driver.setEncoderParts(4);
        host.settings.exportLrc = -1;
        host.text = storyText();
    }

    // The quality member is copied into the settings before each export, so a test can change it
    // first.
    void exportTo(const QString& name)
    {
        host.settings.mp3Quality = quality;
        driver.run(host.request(folder.filePath(name)));
    }
    // Files, folders and hidden entries sorted by name, so any part file or temporary folder left
    // behind would break the comparisons.
    QStringList entries() const
    {
        return QDir(folder.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

    QString quality = QStringLiteral("-V0");
};

} // namespace

// A spoken WAV cut into four parts: the joined MP3 decodes to the WAV's length, its subtitles
// match what is heard after every join, its pauses stay silent, and its information frame
// describes the whole file.
TEST_F(ParallelExport, PartsJoinIntoOneStreamAsLongAsTheWav)
{
    // Each case pairs a WAV format of the export with a lame quality switch, covering three MPEG
    // versions and one case where lame resamples.
    const struct
    {
        const char* name;
        qint16 wavFormat;
        const char* quality;
    } cases[] = {
        {"22 kHz 16-bit mono, MPEG-2", 18, "-V0"},
        {"44 kHz 16-bit stereo, MPEG-1", 31, "-V2"},
        {"11 kHz 8-bit mono, MPEG-2.5", 4, "-V5"},
        {"44 kHz resampled by lame to 22 kHz", 30, "-V9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.settings.wavFormat = c.wavFormat;
        // The WAV export also writes talk.lrc next to it.
        exportTo(QStringLiteral("talk.wav"));
        const QString wavPath = folder.filePath(QStringLiteral("talk.wav"));
        const Sound wav = readSound(wavPath);
        // More than 120 seconds of sound, so there is enough length to split among four encoders.
        ASSERT_GT(wav.samples.size(), size_t(wav.rate) * 120);
        // The subtitles start where pieces of speech start.
        const std::vector<double> times = lrcTimes(folder.filePath(QStringLiteral("talk.lrc")));
        ASSERT_GT(times.size(), size_t(40));
        // Tag times become frame positions at the WAV's rate, e.g. 12.5 s at 22050 Hz is 275625.
        std::vector<qint64> pieceEnds;
        for (const double time : times)
            pieceEnds.push_back(std::llround(time * wav.rate));

        // Each case is encoded twice: from the finished WAV, and from a copy that grows while the
        // encoders run.
        for (const bool whileWritten : {false, true}) {
            SCOPED_TRACE(whileWritten ? "encoders start while the WAV is written" : "whole WAV");
            const QString mp3Path = folder.filePath(QStringLiteral("talk.mp3"));
            // While written, the job reads growing.wav, so talk.wav stays as exported; the output
            // is talk.mp3 either way.
            const EncoderJob job{
                QString::fromLatin1(c.quality),
                whileWritten ? folder.filePath(QStringLiteral("growing.wav")) : wavPath, mp3Path};
            const EncoderResult result = whileWritten ? encodeWhileWritten(wavPath, job, pieceEnds)
                                                      : RunParallelEncoder(job, 4, pieceEnds, 1h);
            // growing.wav is removed before the listing check, so only the export's three files
            // are expected.
            QFile::remove(folder.filePath(QStringLiteral("growing.wav")));
            ASSERT_TRUE(result.succeeded) << result.status.toStdString();
            EXPECT_EQ(entries(),
                      QStringList({QStringLiteral("talk.lrc"), QStringLiteral("talk.mp3"),
                                   QStringLiteral("talk.wav")}));

            const QByteArray mp3 = test::readAll(mp3Path);
            mp3::Stream stream;
            // parseStream splits the file into frames and finds its information frame; a LAME tag
            // must be present because its fields are checked below.
            ASSERT_TRUE(mp3::parseStream(mp3, stream));
            ASSERT_TRUE(stream.info && stream.info->lameOffset > 0);
            const char* xing = mp3.constData() + stream.info->xingOffset;
            // Reads a big-endian 32-bit value at a byte offset from the start of the Xing header.
            const auto field = [&](int at) {
                return quint32(quint8(xing[at])) << 24 | quint32(quint8(xing[at + 1])) << 16 |
                       quint32(quint8(xing[at + 2])) << 8 | quint32(quint8(xing[at + 3]));
            };
            // Offsets 8 and 12 hold the frame count and byte count, which must describe the whole
            // joined file rather than one part.
            EXPECT_EQ(field(8), stream.frames.size());
            EXPECT_EQ(field(12), quint32(mp3.size()));
            // The 100-entry table of contents follows at offset 16; compared as unsigned bytes,
            // its entries must not decrease.
            const QByteArray toc(xing + 16, 100);
            EXPECT_TRUE(std::is_sorted(toc.begin(), toc.end(),
                                       [](char a, char b) { return quint8(a) < quint8(b); }));
            // One encoder would have stated its loudness there: this file was joined.
            const char* lame = mp3.constData() + stream.info->lameOffset;
            // Both radio gain bytes must be zero.
            EXPECT_EQ(QByteArray(lame + mp3::lame::kRadioGain, 2), QByteArray(2, '\0'));

            const Sound heard = decoded(mp3Path);
            // Converts WAV positions to decoded positions; in the case where lame resamples 44100
            // Hz to 22050 Hz it is 0.5.
            const double scale = double(heard.rate) / wav.rate;
            const qint64 frameSamples = stream.frames.front().header.samples;
            // Decoded and scaled WAV lengths may differ by at most six frames' samples, e.g. 6 ×
            // 576 = 3456 for MPEG-2 frames.
            EXPECT_LE(std::abs(qint64(heard.samples.size()) -
                               std::llround(double(wav.samples.size()) * scale)),
                      2 * frameSamples * 3);

            // Every subtitle leads to the same onset in both.
            for (const double time : times) {
                // Both searches start at the tag time in their own sound; a tag with no later
                // sound in the WAV is skipped, and the MP3's onset must lie within 30 ms of the
                // WAV's.
                const qint64 inWav = onsetAfter(wav, std::llround(time * wav.rate));
                const qint64 inMp3 = onsetAfter(heard, std::llround(time * heard.rate));
                if (inWav < 0)
                    continue;
                EXPECT_NEAR(double(inMp3) / heard.rate, double(inWav) / wav.rate, 0.030)
                    << "tag at " << time << " s";
            }

            // No click: wherever the WAV is silent for 100 ms, the MP3 is nearly so.
            const qint64 window = wav.rate / 10;
            int pauses = 0;
            int loudest = 0;
            double loudestAt = 0;
            for (qint64 start = 0; start + window <= qint64(wav.samples.size());
                 start += window / 2) {
                const auto begin = wav.samples.begin() + start;
                // A window counts as a pause only if every WAV sample in it stays within ±100.
                if (std::any_of(begin, begin + window, [](int v) { return std::abs(v) > 100; }))
                    continue;
                ++pauses;
                // Only the middle half of a pause is checked in the decoded sound, a quarter
                // window in from each end and scaled to its rate, so the edges of speech do not
                // count.
                const qint64 from = std::llround((start + window / 4) * scale);
                const qint64 to = std::min<qint64>(std::llround((start + 3 * window / 4) * scale),
                                                   qint64(heard.samples.size()));
                for (qint64 i = from; i < to; ++i) {
                    if (std::abs(heard.samples[size_t(i)]) > loudest) {
                        loudest = std::abs(heard.samples[size_t(i)]);
                        loudestAt = double(i) / heard.rate;
                    }
                }
            }
            // More than 40 pauses must have been checked, so the silence check covers many joins
            // and pauses.
            EXPECT_GT(pauses, 40);
            EXPECT_LE(loudest, 1000) << "at " << loudestAt << " s";
            // Removing the MP3 keeps the next encoding's listing and output independent of this
            // one.
            QFile::remove(mp3Path);
        }
    }

    // Through the export command.
    dialogs.shown.clear();
    // This export uses the last case's WAV format but the fixture's -V0 quality, and must show
    // exactly one dialog, whose text is messageText(17).
    exportTo(QStringLiteral("talk.mp3"));
    EXPECT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.value(0).text, messageText(17));
    const QByteArray mp3 = test::readAll(folder.filePath(QStringLiteral("talk.mp3")));
    mp3::Stream stream;
    ASSERT_TRUE(mp3::parseStream(mp3, stream));
    ASSERT_TRUE(stream.info && stream.info->lameOffset > 0);
    EXPECT_EQ(QByteArray(mp3.constData() + stream.info->lameOffset + mp3::lame::kRadioGain, 2),
              QByteArray(2, '\0'));
}

// One part's encoder fails: the export fails as with one encoder, keeps the WAV, and leaves
// neither part files nor a changed MP3 of the user's behind.
TEST_F(ParallelExport, AFailingPartFailsTheExportAndKeepsTheWav)
{
    // The script placed first on PATH fails only when its third argument ends in /part-2.mp3,
    // reading and discarding its input and writing to stderr; otherwise it runs the real lame with
    // the same arguments.
    const QString lame = QStandardPaths::findExecutable(QStringLiteral("lame"));
    ASSERT_FALSE(lame.isEmpty());
    QTemporaryDir bin;
    const QString wrapper = bin.filePath(QStringLiteral("lame"));
    test::writeAll(wrapper, QStringLiteral("#!/bin/sh\n"
                                           "case \"$3\" in */part-2.mp3)\n"
                                           "  cat >/dev/null; echo 'part two broke' >&2; exit 3;;\n"
                                           "esac\n"
                                           "exec '%1' \"$@\"\n")
                                .arg(lame)
                                .toUtf8());
    // The owner's execute bit lets the script run as a command.
    QFile::setPermissions(wrapper, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // While path lives, the script's folder comes before the inherited PATH.
    test::PathOverride path(bin.path().toLocal8Bit() + ':' + qgetenv("PATH"));
    host.settings.wavFormat = 18;
    // An existing talk.mp3 of the user's, which the failed export must leave unchanged.
    test::writeAll(folder.filePath(QStringLiteral("talk.mp3")), "the user's talk.mp3");

    exportTo(QStringLiteral("talk.mp3"));

    // Two dialogs: a critical one carrying the failing part's stderr text, then messageText(18).
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown[0].icon, Dialogs::Icon::Critical);
    EXPECT_TRUE(dialogs.shown[0].text.contains(QStringLiteral("part two broke")))
        << dialogs.shown[0].text.toStdString();
    EXPECT_EQ(dialogs.shown[1].text, messageText(18));
    EXPECT_EQ(entries(), QStringList({QStringLiteral("talk.lrc"), QStringLiteral("talk.mp3"),
                                      QStringLiteral("talk.wav")}));
    EXPECT_EQ(test::readAll(folder.filePath(QStringLiteral("talk.mp3"))), "the user's talk.mp3");
    // The kept WAV still holds more than 120 s of sound at 22050 Hz.
    EXPECT_GT(readSound(folder.filePath(QStringLiteral("talk.wav"))).samples.size(),
              size_t(22050) * 120);
}

// A close request or the time limit while the encoders run ends them all and leaves no file
// behind; the progress until then only grows.
TEST_F(ParallelExport, AStopEndsEveryEncoderAndLeavesNothing)
{
    host.settings.wavFormat = 18;
    // The WAV is exported once; both cases encode it and compare it with before afterwards.
    exportTo(QStringLiteral("talk.wav"));
    const QString wavPath = folder.filePath(QStringLiteral("talk.wav"));
    const QByteArray before = test::readAll(wavPath);
    const struct
    {
        const char* name;
        bool stop; // at 30 %
        std::chrono::milliseconds limit;
        QString status;
    } cases[] = {{"stop", true, 1h, kEncoderStopped}, {"time limit", false, 1ms, kEncoderTimeout}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> percents;
        bool hidden = false;
        EncoderHooks hooks;
        hooks.showProgress = [&](int percent, const QString&) {
            percents.push_back(percent);
        };
        hooks.hideProgress = [&] {
            hidden = true;
        };
        // Asks to stop once the reported progress reaches 30 %, and only in the stop case.
        hooks.shouldStop = [&] {
            return c.stop && !percents.empty() && percents.back() >= 30;
        };
        // No piece ends are given; the target talk.mp3 must not exist afterwards.
        const EncoderResult result = RunParallelEncoder(
            {QStringLiteral("-V0"), wavPath, folder.filePath(QStringLiteral("talk.mp3"))}, 4, {},
            c.limit, hooks);

        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(hidden);
        // Percents reported by the four encoders together must not decrease.
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
        EXPECT_EQ(entries(), QStringList({QStringLiteral("talk.lrc"), QStringLiteral("talk.wav")}));
        EXPECT_EQ(test::readAll(wavPath), before);
    }
}

// Parts that cannot make one stream are refused with a reason (the export then encodes the
// WAV in one piece).
TEST(Mp3Join, PartsThatDoNotFitAreRefused)
{
    QTemporaryDir folder;
    // Encodes a two-second tone at the given rate with a single encoder, so each part is real lame
    // output.
    const auto encoded = [&](int rate) {
        const QString wav = folder.filePath(QStringLiteral("tone.wav"));
        const QString mp3 = folder.filePath(QStringLiteral("tone%1.mp3").arg(rate));
        test::writeAll(wav, test::toneWav(2.0, rate));
        EXPECT_TRUE(RunEncoder({QStringLiteral("-V2"), wav, mp3}, 1024, 1h).succeeded);
        return test::readAll(mp3);
    };
    const QByteArray low = encoded(22050);
    const QByteArray high = encoded(44100);
    // Each case gives the parts, the join slots between them and a phrase the refusal must
    // contain.
    const struct
    {
        const char* name;
        std::vector<Mp3Part> parts;
        std::vector<std::vector<qint64>> joins;
        const char* reason;
    } cases[] = {
        {"other rates", {{low, 0}, {high, 10}}, {{20}}, "another format"},
        {"no MP3", {{low, 0}, {"RIFF and more", 10}}, {{20}}, "not a layer III stream"},
        {"slot outside the parts", {{low, 0}, {low, 10}}, {{500}}, "cannot be joined"},
        {"joins missing", {{low, 0}, {low, 10}}, {}, "do not match"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        QString problem;
        // joinMp3Parts writes into an in-memory buffer; it must return false and give its reason
        // in problem.
        EXPECT_FALSE(joinMp3Parts(c.parts, c.joins, out, problem));
        EXPECT_TRUE(problem.contains(QString::fromLatin1(c.reason))) << problem.toStdString();
    }
}
