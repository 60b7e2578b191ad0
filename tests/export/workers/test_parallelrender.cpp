#include "core/failure.h"
#include "export/exportvoice.h"
#include "export/lrcwriter.h"
#include "export/renderers.h"
#include "export/subtitles/subtitlepath.h"
#include "export/workers/renderprotocol.h"
#include "platform/combinedengine.h"
#include "speech/speechvoice.h"
#include "support/exportfakes.h"
#include "support/fakesoundsystem.h"
#include "support/recordingdialogs.h"
#include "support/testfiles.h"
#include "support/workerprocesses.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <set>

using namespace korvo;

namespace {

using Renderer = bool (*)(ExportContext&, const ExportRequest&, const QString&);

// A few minutes of speech: English and Chinese lines in turn, some lines holding both.
QString bilingualText()
{
    static const char* const lines[] = {
        "The morning train left the station a little after seven.",
        "早上的火车七点多一点离开了车站。",
        "Rain fell on the roofs of the old town all afternoon!",
        "整个下午，雨都落在老城的屋顶上。",
        "She wrote the new words on small cards, 然后大声读出来。",
        "没有人想到这座桥会在夏天之前开通？ Nobody did.",
    };
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QString::fromUtf8(lines[i % 6]) + QStringLiteral("\r\n");
    return text;
}

// What an export left behind, and what it said.
struct Outcome
{
    bool succeeded = false;
    QByteArray wav;
    QByteArray lrc;
    // The audio bytes after each piece, as the export reported them.
    std::vector<qint64> pieceEnds;
    // The render workers seen while it ran.
    std::set<qint64> workers;
    QList<test::RecordingDialogs::Shown> shown;
};

// Real espeak-ng voices (the sound card faked), the main one at the reading's rate and volume.
class ParallelRendering : public ::testing::Test
{
protected:
    ParallelRendering()
    {
        main.setRate(1);
        main.setVolume(80);
    }

    // Renders the job with renderers speaking at once; onPiece is told each piece's end.
    Outcome render(Renderer renderer, const ExportRequest& job, int renderers,
                   const std::function<void(qint64 end, size_t piece)>& onPiece = {},
                   const std::function<bool()>& stop = {})
    {
        test::RecordingDialogs dialogs;
        test::RecordingProgress progress;
        ExportContext context(mainVoice, progress);
        context.newVoice = [this] {
            return std::make_unique<SpeechExportVoice>(
                std::make_unique<SpeechVoice>(CombinedEngine::instance(), sound));
        };
        context.renderWorkers = renderers;
        context.shortestParallelText = 0;
        context.shouldStop = stop;
        Outcome outcome;
        context.pieceEnded = [&](qint64 end, double) {
            outcome.pieceEnds.push_back(end);
            for (const qint64 worker : test::renderWorkerProcesses())
                outcome.workers.insert(worker);
            if (onPiece)
                onPiece(end, outcome.pieceEnds.size());
        };
        const QString wav = folder.filePath(QStringLiteral("talk.wav"));
        QFile::remove(wav);
        QFile::remove(subtitlePath(wav, SubtitleKind::Lrc));
        outcome.succeeded = renderer(context, job, wav);
        outcome.wav = test::readAll(wav);
        outcome.lrc = test::readAll(subtitlePath(wav, SubtitleKind::Lrc));
        outcome.shown = dialogs.shown;
        // Every worker is gone once the export has returned.
        EXPECT_TRUE(test::renderWorkerProcesses().empty());
        return outcome;
    }

    static ExportRequest job(qint16 wavFormat)
    {
        ExportRequest job;
        job.text = bilingualText();
        job.voiceName = QStringLiteral("EN_US_English");
        job.pitchValue = 3;
        job.settings.wavFormat = wavFormat;
        job.settings.exportLrc = -1;
        job.settings.twoVoices = 1;
        job.settings.voice1Name = QStringLiteral("EN_US_English");
        job.settings.voice2Name = QStringLiteral("CN_Mandarin");
        job.settings.voice1Rate = -2;
        job.settings.voice2Rate = 3;
        return job;
    }

    test::FakeSoundSystem sound;
    SpeechVoice main{CombinedEngine::instance(), sound};
    SpeechExportVoice mainVoice{main};
    QTemporaryDir folder;
};

// The data part of a WAV file's bytes, checked to be what its header says.
QByteArray waveData(const QByteArray& wav)
{
    EXPECT_GE(wav.size(), 44);
    const quint32 dataSize = qFromLittleEndian<quint32>(wav.constData() + 40);
    EXPECT_EQ(qint64(dataSize) + 44 + (dataSize & 1), wav.size());
    EXPECT_EQ(qFromLittleEndian<quint32>(wav.constData() + 4), quint32(wav.size() - 8));
    return wav.mid(44, dataSize);
}

// An LRC file's lines without their time tags.
QList<QByteArray> lrcLines(const QByteArray& lrc)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : lrc.split('\n'))
        lines.append(line.mid(line.indexOf(']') + 1));
    return lines;
}

} // namespace

// However many workers speak it, the WAV data, their format conversion and the subtitles'
// times are the same as one worker gives, for every renderer, with the pitch, the voices and
// their rates changing from piece to piece; spoken here, the same pieces come out.
TEST_F(ParallelRendering, WorkersGiveTheFileAndSubtitlesOfOneProcess)
{
    const struct
    {
        const char* name;
        Renderer renderer;
        qint16 wavFormat;
        const char* voice1;
        const char* voice2; // both parts in one voice object at two rates when equal to voice 1
        qint16 leftRight;
    } cases[] = {
        {"one voice with LRC, resampled to 48 kHz stereo", WriteLrcOneVoice, 35, "EN_US_English",
         "CN_Mandarin", 0},
        {"two voices with LRC, top-down, 22 kHz", WriteLrcTwoVoices, 18, "EN_US_English",
         "CN_Mandarin", 0},
        {"two voices with LRC, left-right, one voice object", WriteLrcTwoVoices, 31,
         "EN_US_English", "EN_US_English", 1},
        {"one voice, 11 kHz 8-bit", RenderOneVoice, 4, "EN_US_English", "CN_Mandarin", 0},
        {"two voices, left-right, 16 kHz", RenderTwoVoices, 14, "EN_US_English", "CN_Mandarin", 1},
        // flite's voices, Han characters read by espeak-ng among their words.
        {"flite, one voice with LRC, 48 kHz stereo", WriteLrcOneVoice, 35, "EN_US_Flite_Slt",
         "CN_Mandarin", 0},
        {"flite and espeak-ng, top-down, 16 kHz", RenderTwoVoices, 14, "EN_US_Flite_Rms",
         "CN_Mandarin", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExportRequest job = this->job(c.wavFormat);
        job.voiceName = job.settings.voice1Name = QString::fromLatin1(c.voice1);
        job.settings.voice2Name = QString::fromLatin1(c.voice2);
        job.settings.leftRightLayout = c.leftRight;
        const Outcome one = render(c.renderer, job, 1);
        ASSERT_TRUE(one.succeeded) << one.shown.value(0).text.toStdString();
        EXPECT_EQ(one.workers.size(), size_t(1));
        const QByteArray data = waveData(one.wav);
        // A few minutes of sound.
        const int bytesPerSecond = qFromLittleEndian<quint32>(one.wav.constData() + 28);
        EXPECT_GT(data.size(), bytesPerSecond * 60);

        for (const int workers : {2, 3}) {
            SCOPED_TRACE(workers);
            const Outcome more = render(c.renderer, job, workers);
            ASSERT_TRUE(more.succeeded) << more.shown.value(0).text.toStdString();
            EXPECT_GE(more.workers.size(), size_t(2));
            EXPECT_TRUE(waveData(more.wav) == data);
            EXPECT_EQ(more.wav.left(44), one.wav.left(44));
            EXPECT_EQ(more.lrc, one.lrc);
            EXPECT_EQ(more.pieceEnds, one.pieceEnds);
            EXPECT_TRUE(more.shown.isEmpty());
        }

        // Spoken here the pieces are the same, each as long give or take a little (espeak-ng's
        // pitch flutter and wave go on from whatever it spoke before, and so does the pause
        // after a piece's last sentence).
        const Outcome here = render(c.renderer, job, 0);
        ASSERT_TRUE(here.succeeded);
        EXPECT_TRUE(here.workers.empty());
        ASSERT_EQ(here.pieceEnds.size(), one.pieceEnds.size());
        for (size_t i = 1; i < here.pieceEnds.size(); ++i)
            EXPECT_NEAR(double(here.pieceEnds[i] - here.pieceEnds[i - 1]),
                        double(one.pieceEnds[i] - one.pieceEnds[i - 1]), bytesPerSecond * 0.1)
                << "piece " << i;
        EXPECT_EQ(lrcLines(here.lrc), lrcLines(one.lrc));
    }
}

// Workers killed part-way fail the export with the renderer's message, a stop request ends
// it quietly; either way the workers are gone and the WAV is valid and holds whole pieces as
// one process would have made them.
TEST_F(ParallelRendering, AKilledWorkerOrAStopLeavesAValidFileOfWholePieces)
{
    // Long enough that every worker still has batches to speak when the first pieces are in.
    ExportRequest job = this->job(35);
    job.text = job.text.repeated(4);
    const Outcome reference = render(WriteLrcOneVoice, job, 2);
    ASSERT_TRUE(reference.succeeded);
    const QByteArray referenceData = waveData(reference.wav);

    const struct
    {
        const char* name;
        bool kill; // else a stop request
    } cases[] = {{"the workers killed", true}, {"a stop request", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool stopping = false;
        const Outcome cut = render(
            WriteLrcOneVoice, job, 2,
            [&](qint64, size_t piece) {
                if (piece != 3)
                    return;
                if (!c.kill) {
                    stopping = true;
                    return;
                }
                // Every worker: one still starting on a busy machine would be passed over as
                // one that could not start, and the export would go on without it.
                const std::vector<qint64> workers = test::renderWorkerProcesses();
                ASSERT_FALSE(workers.empty());
                for (const qint64 worker : workers)
                    ::kill(pid_t(worker), SIGKILL);
            },
            [&] { return stopping; });

        EXPECT_FALSE(cut.succeeded);
        if (c.kill) {
            ASSERT_EQ(cut.shown.size(), 1);
            EXPECT_EQ(cut.shown[0].icon, Dialogs::Icon::Critical);
            EXPECT_TRUE(cut.shown[0].text.contains(QLatin1String("speech renderer")))
                << cut.shown[0].text.toStdString();
        } else {
            EXPECT_TRUE(cut.shown.isEmpty());
            EXPECT_EQ(cut.pieceEnds.size(), size_t(3));
        }
        EXPECT_GE(cut.pieceEnds.size(), size_t(3));
        const QByteArray data = waveData(cut.wav);
        EXPECT_EQ(qint64(data.size()), cut.pieceEnds.back());
        EXPECT_TRUE(referenceData.startsWith(data));
        EXPECT_TRUE(cut.lrc.isEmpty() || cut.lrc == "<unreadable>");
    }
}

// The program that holds a parallel export until it is ended.
TEST(RenderWorkers, NoWorkerOutlivesItsProgram)
{
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGKILL");
        QProcess holder;
        holder.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        holder.start(QStringLiteral(KORVO_RENDER_HOLDER), {});
        ASSERT_TRUE(holder.waitForReadyRead(60000));
        const QList<QByteArray> workers = holder.readLine().trimmed().split(' ');
        ASSERT_EQ(workers.size(), 2) << workers.join(' ').toStdString();
        ::kill(pid_t(holder.processId()), signal);
        EXPECT_TRUE(holder.waitForFinished(20000));
        for (const QByteArray& worker : workers) {
            ASSERT_GT(worker.toLongLong(), 0);
            EXPECT_TRUE(test::processEnds(worker.toLongLong(), 20000)) << worker.toStdString();
        }
    }
}

// What a worker says is believed only when it is the protocol.
TEST(RenderProtocol, MessagesComeBackAsSentAndDamageIsRefused)
{
    RenderEnd end;
    end.piece = 7;
    end.failureNumber = 42;
    end.failure = QStringLiteral("odd");
    const QByteArray frame = renderFrame(end);
    ASSERT_EQ(renderFrameLength(frame.constData()), quint32(frame.size() - kRenderFrameHeader));
    const QByteArray payload = frame.mid(kRenderFrameHeader);
    const std::optional<RenderEnd> back = readRenderEnd(payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->piece, 7u);
    EXPECT_EQ(back->failureNumber, 42);
    EXPECT_EQ(back->failure, end.failure);

    const QByteArray head = renderSoundHead({9, 22050}, 3);
    ASSERT_EQ(head.size(), kRenderFrameHeader + kRenderSoundHead);
    EXPECT_EQ(renderFrameLength(head.constData()), quint32(kRenderSoundHead + 3 * 2));
    const std::optional<RenderSound> sound =
        readRenderSoundHead(head.constData() + kRenderFrameHeader);
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->piece, 9u);
    EXPECT_EQ(sound->sampleRate, 22050);

    RenderBatch batch;
    batch.firstPiece = 12;
    batch.pieces.append({{QStringLiteral("korvo\\espeak-ng\\CN_Mandarin"), -3, 70},
                         QStringLiteral("<pitch middle='2'/>你好")});
    batch.pieces.append({{QStringLiteral("korvo\\espeak-ng\\EN_US_English"), 0, 100}, QString()});
    const std::optional<RenderBatch> asked =
        readRenderBatch(renderFrame(batch).mid(kRenderFrameHeader));
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->firstPiece, 12u);
    ASSERT_EQ(asked->pieces.size(), 2);
    EXPECT_EQ(asked->pieces[0].voice.voiceId, batch.pieces[0].voice.voiceId);
    EXPECT_EQ(asked->pieces[0].voice.rate, -3);
    EXPECT_EQ(asked->pieces[0].voice.volume, 70);
    EXPECT_EQ(asked->pieces[0].text, batch.pieces[0].text);
    EXPECT_TRUE(asked->pieces[1].text.isEmpty());

    EXPECT_FALSE(readRenderEnd(payload.chopped(1)));
    EXPECT_FALSE(readRenderEnd(payload + 'x'));
    EXPECT_FALSE(readRenderHello(payload));
    EXPECT_FALSE(readRenderBatch(payload));
    EXPECT_FALSE(readRenderSoundHead(payload.constData()));
    EXPECT_FALSE(readRenderSoundHead(renderSoundHead({9, 0}, 3).constData() + kRenderFrameHeader));
    EXPECT_FALSE(renderFrameLength("[===")); // what a test program prints first
    EXPECT_FALSE(renderFrameLength(QByteArray(4, '\0').constData()));
}
