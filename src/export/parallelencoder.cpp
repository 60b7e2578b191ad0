#include "export/parallelencoder.h"

#include "core/longoperation.h"
#include "export/lameprogress.h"
#include "export/mp3frames.h"
#include "export/mp3join.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

namespace korvo {

namespace {

constexpr int kQuietLevel = 328;         // about 1 % of full scale
constexpr int kShortestPauseMs = 20;
constexpr int kSearchRadius = 3;         // candidate slots on either side of a cut
constexpr int kWarmUpFrames = 3;         // frames an encoder needs before its sound counts
constexpr int kTailFrames = 4;           // frames an encoder runs on past its last slot
constexpr qint64 kFeedChunk = 256 * 1024;
constexpr int kEncoderReadSize = 1024;
constexpr int kProbeLimitMs = 10000;

quint32 little32(QByteArrayView bytes, qsizetype at)
{
    return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
           quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
}

quint16 little16(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) | quint8(bytes[at + 1]) << 8);
}

void putLittle(QByteArray& bytes, quint32 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char(value >> (8 * i)));
}

// The canonical 44-byte header for frames sample frames of layout.
QByteArray wavHeader(const WavLayout& layout, qint64 frames)
{
    const quint32 dataSize = quint32(frames * layout.blockAlign);
    QByteArray header("RIFF");
    putLittle(header, 36 + dataSize, 4);
    header.append("WAVEfmt ");
    putLittle(header, 16, 4);
    putLittle(header, 1, 2);
    putLittle(header, quint32(layout.channels), 2);
    putLittle(header, quint32(layout.sampleRate), 4);
    putLittle(header, quint32(layout.sampleRate * layout.blockAlign), 4);
    putLittle(header, quint32(layout.blockAlign), 2);
    putLittle(header, quint32(layout.bits), 2);
    header.append("data");
    putLittle(header, dataSize, 4);
    return header;
}

// What lame makes of this format at this quality: it may choose a lower sample rate.
bool probeGrid(const QString& program, const QString& quality, const WavLayout& layout,
               Mp3Grid& grid)
{
    QProcess probe;
    probe.start(program, {QStringLiteral("--silent"), quality, QStringLiteral("-"),
                          QStringLiteral("-")});
    if (!probe.waitForStarted(kProbeLimitMs))
        return false;
    const qint64 frames = 4 * 1152;
    QByteArray input = wavHeader(layout, frames);
    input.append(QByteArray(frames * layout.blockAlign, layout.bits == 8 ? char(0x80) : '\0'));
    probe.write(input);
    probe.closeWriteChannel();
    if (!probe.waitForFinished(kProbeLimitMs)) {
        probe.kill();
        probe.waitForFinished(-1);
        return false;
    }
    const QByteArray output = probe.readAllStandardOutput();
    for (qsizetype at = 0; at + 4 <= output.size(); ++at) {
        if (const std::optional<mp3::FrameHeader> header =
                mp3::parseHeader(QByteArrayView(output).sliced(at))) {
            grid.outputRate = header->sampleRate;
            grid.frameSamples = header->samples;
            return true;
        }
    }
    return false;
}

// One lame and the stretch of the WAV it is fed.
struct PartEncoder
{
    QProcess process;
    QString mp3Path;
    QByteArray header;
    QByteArrayView sound;
    qint64 queued = 0; // header and sound bytes handed to the pipe
    bool closed = false;
    LameProgress output;

    qint64 total() const
    {
        return header.size() + sound.size();
    }
    qint64 taken() const
    {
        return queued - process.bytesToWrite();
    }
    bool failed() const
    {
        return process.state() == QProcess::NotRunning &&
               (process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);
    }
    // Keeps the pipe full without holding the whole stretch in memory twice.
    void feed()
    {
        while (!closed && process.bytesToWrite() < kFeedChunk) {
            if (queued >= total()) {
                process.closeWriteChannel();
                closed = true;
                break;
            }
            if (queued < header.size()) {
                process.write(header);
                queued = header.size();
                continue;
            }
            const qint64 from = queued - header.size();
            const qint64 size = std::min(kFeedChunk, sound.size() - from);
            process.write(sound.data() + from, size);
            queued += size;
        }
    }
    void readOutput()
    {
        output.feed(process.readAll());
    }
};

QString failureOf(PartEncoder& encoder, const QString& wavPath, const QString& target)
{
    encoder.readOutput();
    encoder.output.finish();
    QStringList said = encoder.output.messages();
    said.replaceInStrings(encoder.mp3Path, target);
    if (encoder.process.exitStatus() == QProcess::CrashExit)
        return QStringLiteral("lame ended unexpectedly while encoding %1.")
            .arg(QDir::toNativeSeparators(wavPath));
    if (!said.isEmpty())
        return said.join(QLatin1Char('\n'));
    return QStringLiteral("lame failed with exit code %1.").arg(encoder.process.exitCode());
}

} // namespace

bool readWavLayout(QByteArrayView bytes, WavLayout& layout, QString& problem)
{
    layout = WavLayout();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.sliced(8, 4) != "WAVE") {
        problem = QStringLiteral("This is not a WAV file.");
        return false;
    }
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArrayView id = bytes.sliced(at, 4);
        const qint64 size = little32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            const int tag = little16(bytes, body);
            layout.channels = little16(bytes, body + 2);
            layout.sampleRate = int(little32(bytes, body + 4));
            layout.blockAlign = little16(bytes, body + 12);
            layout.bits = little16(bytes, body + 14);
            haveFormat = (tag == 1 || tag == 0xFFFE) && (layout.bits == 8 || layout.bits == 16) &&
                         layout.channels >= 1 && layout.channels <= 2 &&
                         layout.blockAlign == layout.channels * layout.bits / 8 &&
                         layout.sampleRate > 0;
        } else if (id == "data") {
            if (!haveFormat)
                break;
            layout.dataOffset = body;
            const qint64 present = std::min<qint64>(size, bytes.size() - body);
            layout.frames = present / layout.blockAlign;
            return true;
        }
        at = body + size + (size & 1);
    }
    problem = QStringLiteral("The WAV file holds no 8-bit or 16-bit PCM sound.");
    return false;
}

int PcmView::level(qint64 frame) const
{
    const uchar* sample = m_data + frame * m_layout.blockAlign;
    int loudest = 0;
    for (int channel = 0; channel < m_layout.channels; ++channel) {
        int value = 0;
        if (m_layout.bits == 8) {
            value = (int(sample[channel]) - 128) * 256;
        } else {
            qint16 word;
            std::memcpy(&word, sample + 2 * channel, 2);
            value = word;
        }
        loudest = std::max(loudest, std::abs(value));
    }
    return loudest;
}

qint64 pauseMiddle(const PcmView& pcm, qint64 around)
{
    const WavLayout& layout = pcm.layout();
    const qint64 block = std::max(1, layout.sampleRate / 200);
    const qint64 shortest = (qint64(layout.sampleRate) * kShortestPauseMs / 1000 + block - 1) / block;
    const qint64 from = std::max<qint64>(0, around - layout.sampleRate);
    const qint64 to = std::min<qint64>(layout.frames, around + layout.sampleRate);
    const auto quiet = [&](qint64 start) {
        const qint64 end = std::min(start + block, to);
        for (qint64 frame = start; frame < end; ++frame) {
            if (pcm.level(frame) > kQuietLevel)
                return false;
        }
        return true;
    };
    qint64 best = around;
    qint64 bestDistance = LLONG_MAX;
    qint64 runStart = -1;
    for (qint64 start = from;; start += block) {
        const bool inside = start < to;
        if (inside && quiet(start)) {
            if (runStart < 0)
                runStart = start;
            continue;
        }
        if (runStart >= 0) {
            const qint64 runEnd = std::min(start, to);
            if ((runEnd - runStart + block - 1) / block >= shortest) {
                const qint64 distance =
                    around < runStart ? runStart - around : around > runEnd ? around - runEnd : 0;
                if (distance < bestDistance) {
                    bestDistance = distance;
                    best = (runStart + runEnd) / 2;
                }
            }
            runStart = -1;
        }
        if (!inside)
            break;
    }
    return best;
}

std::vector<qint64> chooseCuts(const PcmView& pcm, int parts, const std::vector<qint64>& pieceEnds,
                               qint64 minimumPart)
{
    const qint64 frames = pcm.layout().frames;
    std::vector<qint64> cuts;
    qint64 previous = 0;
    for (int i = 1; i < parts; ++i) {
        const qint64 share = frames * i / parts;
        qint64 near = share;
        const auto after = std::lower_bound(pieceEnds.begin(), pieceEnds.end(), share);
        if (after != pieceEnds.end())
            near = *after;
        if (after != pieceEnds.begin() &&
            (after == pieceEnds.end() || share - *(after - 1) < *after - share))
            near = *(after - 1);
        const qint64 cut = pauseMiddle(pcm, near);
        if (cut - previous >= minimumPart && frames - cut >= minimumPart) {
            cuts.push_back(cut);
            previous = cut;
        }
    }
    return cuts;
}

PartPlan planParts(qint64 frames, int inputRate, const Mp3Grid& grid,
                   const std::vector<qint64>& cuts)
{
    const qint64 in = inputRate;
    const qint64 out = grid.outputRate;
    const qint64 frameSamples = grid.frameSamples;
    const qint64 delay = grid.decoderDelay;
    // Parts start where the encoder's frames of the part line up with those of the whole:
    // a multiple of step input samples is a whole number of output frames.
    const qint64 step = in * frameSamples / std::gcd(out, in * frameSamples);
    const qint64 warmUp = (delay + frameSamples - 1) / frameSamples + kWarmUpFrames;

    PartPlan plan;
    plan.parts.push_back({0, frames, 0});
    for (const qint64 cut : cuts) {
        const qint64 preferred =
            std::llround((double(cut) * out / in + double(delay)) / double(frameSamples));
        std::vector<qint64> candidates{preferred};
        for (int d = 1; d <= kSearchRadius; ++d) {
            candidates.push_back(preferred + d);
            candidates.push_back(preferred - d);
        }
        plan.joinSlots.push_back(candidates);

        const qint64 lastSlotEnd = (preferred + kSearchRadius + kTailFrames) * frameSamples - delay;
        plan.parts.back().end =
            std::min(frames, (lastSlotEnd * in + out - 1) / out + 1);
        const qint64 firstSlot = std::max<qint64>(0, preferred - kSearchRadius - warmUp);
        const qint64 begin = firstSlot * frameSamples * in / out / step * step;
        plan.parts.push_back({begin, frames, begin * out / (in * frameSamples)});
    }
    return plan;
}

EncoderResult RunParallelEncoder(const EncoderJob& job, int parts,
                                 const std::vector<qint64>& pieceEnds,
                                 std::chrono::milliseconds timeLimit, const EncoderHooks& hooks)
{
    const auto oneEncoder = [&] {
        return RunEncoder(job, kEncoderReadSize, timeLimit, hooks);
    };
    if (parts <= 1 || !encoderQualityProblem(job.quality).isEmpty())
        return oneEncoder();
    const QString program = findLameProgram();
    if (program.isEmpty())
        return oneEncoder();

    // Anything unusual about the WAV file is for lame to report.
    QFile wav(job.wavPath);
    if (!wav.open(QIODevice::ReadOnly))
        return oneEncoder();
    const uchar* mapped = wav.map(0, wav.size());
    if (!mapped)
        return oneEncoder();
    const QByteArrayView bytes(mapped, wav.size());
    WavLayout layout;
    QString problem;
    Mp3Grid grid;
    if (!readWavLayout(bytes, layout, problem) ||
        layout.frames < qint64(layout.sampleRate) * kShortestParted.count() ||
        !probeGrid(program, job.quality, layout, grid))
        return oneEncoder();
    const PcmView pcm(mapped + layout.dataOffset, layout);
    const std::vector<qint64> cuts =
        chooseCuts(pcm, std::min(parts, 8), pieceEnds, qint64(layout.sampleRate) * 5);
    if (cuts.empty())
        return oneEncoder();
    const PartPlan plan = planParts(layout.frames, layout.sampleRate, grid, cuts);

    if (hooks.shouldStop && hooks.shouldStop())
        return {false, kEncoderStopped};
    const QString target = QFileInfo(job.mp3Path).absoluteFilePath();
    const QString output = reserveEncoderOutput(target, problem);
    if (output.isEmpty())
        return {false, problem};
    QTemporaryDir partFolder(QFileInfo(target).absoluteDir().filePath(
        QStringLiteral(".korvo-parts-XXXXXX")));
    if (!partFolder.isValid()) {
        QFile::remove(output);
        return {false, QStringLiteral("Cannot write into the folder %1: %2")
                           .arg(QDir::toNativeSeparators(QFileInfo(target).absolutePath()),
                                partFolder.errorString())};
    }

    std::vector<std::unique_ptr<PartEncoder>> encoders;
    qint64 allBytes = 0;
    int shownPercent = -1;
    const auto showProgress = [&] {
        qint64 taken = 0;
        for (const auto& encoder : encoders)
            taken += encoder->taken();
        const int percent = allBytes > 0 ? int(taken * 100 / allBytes) : 100;
        if (percent != shownPercent && hooks.showProgress) {
            shownPercent = percent;
            hooks.showProgress(percent, QStringLiteral("%1% [mp3]").arg(percent));
        }
    };
    EventWait wait;
    bool started = true;
    for (size_t i = 0; i < plan.parts.size() && started; ++i) {
        const EncoderPart& part = plan.parts[i];
        auto encoder = std::make_unique<PartEncoder>();
        PartEncoder* self = encoder.get();
        self->mp3Path = partFolder.filePath(QStringLiteral("part-%1.mp3").arg(i + 1));
        self->header = wavHeader(layout, part.end - part.begin);
        self->sound = bytes.sliced(layout.dataOffset + part.begin * layout.blockAlign,
                                   (part.end - part.begin) * layout.blockAlign);
        allBytes += self->total();
        prepareEncoderProcess(self->process);
        QObject::connect(&self->process, &QProcess::bytesWritten, &self->process,
                         [self, &showProgress] {
                             self->feed();
                             showProgress();
                         });
        QObject::connect(&self->process, &QProcess::readyRead, &self->process,
                         [self] { self->readOutput(); });
        wait.wakeOn(&self->process, &QProcess::finished);
        self->process.start(program, {job.quality, QStringLiteral("-"), self->mp3Path});
        started = self->process.waitForStarted(-1);
        if (started)
            self->feed();
        encoders.push_back(std::move(encoder));
    }

    QTimer stopCheck;
    if (hooks.shouldStop) {
        wait.wakeOn(&stopCheck, &QTimer::timeout);
        stopCheck.start(kEncoderStopCheckInterval);
    }
    const auto stopAsked = [&] {
        return hooks.shouldStop && hooks.shouldStop();
    };
    const auto anyFailed = [&] {
        return std::any_of(encoders.begin(), encoders.end(),
                           [](const auto& encoder) { return encoder->failed(); });
    };
    const auto allDone = [&] {
        return std::all_of(encoders.begin(), encoders.end(), [](const auto& encoder) {
            return encoder->process.state() == QProcess::NotRunning;
        });
    };
    WaitResult waited = WaitResult::Done;
    if (started)
        waited = wait.until([&] { return stopAsked() || anyFailed() || allDone(); },
                            timeLimit.count() > 0
                                ? int(std::min<qint64>(timeLimit.count(), INT_MAX))
                                : -1);
    stopCheck.stop();
    const bool interrupted = !allDone();
    PartEncoder* failedPart = nullptr;
    for (const auto& encoder : encoders) {
        if (!failedPart && encoder->failed())
            failedPart = encoder.get();
    }
    for (const auto& encoder : encoders) {
        QObject::disconnect(&encoder->process, nullptr, nullptr, nullptr);
        if (encoder->process.state() != QProcess::NotRunning) {
            encoder->process.kill();
            encoder->process.waitForFinished(-1);
        }
    }
    if (hooks.hideProgress)
        hooks.hideProgress();

    EncoderResult result;
    if (!started) {
        result.status = kEncoderNotFound;
    } else if (failedPart) {
        result.status = failureOf(*failedPart, job.wavPath, target);
    } else if (interrupted) {
        result.status = waited == WaitResult::TimedOut ? kEncoderTimeout : kEncoderStopped;
    } else {
        std::vector<std::unique_ptr<QFile>> files;
        std::vector<Mp3Part> joined;
        for (size_t i = 0; i < encoders.size(); ++i) {
            files.push_back(std::make_unique<QFile>(encoders[i]->mp3Path));
            QFile& file = *files.back();
            const uchar* partBytes =
                file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
            joined.push_back({partBytes ? QByteArrayView(partBytes, file.size()) : QByteArrayView(),
                              plan.parts[i].firstSlot});
        }
        QFile out(output);
        bool joinedWell = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                          joinMp3Parts(joined, plan.joinSlots, out, problem) && out.flush();
        out.close();
        if (!joinedWell && out.error() != QFileDevice::NoError) {
            result.status = QStringLiteral("Cannot write %1: %2")
                                .arg(QDir::toNativeSeparators(target), out.errorString());
        } else if (!joinedWell) {
            // Parts that cannot be joined are made again as one.
            QFile::remove(output);
            files.clear();
            partFolder.remove();
            return oneEncoder();
        } else if (replaceEncoderTarget(output, target, problem)) {
            result.succeeded = true;
            const QStringList said = encoders.back()->output.messages();
            result.status = said.isEmpty() ? QString() : said.last();
            return result;
        } else {
            result.status = problem;
        }
    }
    QFile::remove(output);
    return result;
}

} // namespace korvo
