/*
 * Encodes a WAV file to MP3 with several lame processes at once, each fed its own stretch of the
 * file, and joins their outputs into one MP3. An early encoder can start while the renderer is
 * still writing: startEarly probes lame's frame grid, and soundAdded feeds the growing file from a
 * handle of its own. finish maps the complete WAV and chooses cuts near pauses close to the given
 * piece ends (chooseCuts, pauseMiddle). It then plans overlapping parts lined up on the MP3 frame
 * grid (planParts), runs them all, waits, and joins them at chosen slots. Whenever splitting
 * cannot be done, the job falls back to a single RunEncoder.
 */
#include "export/parallelencoder.h"

#include "core/longoperation.h"
#include "export/lameprogress.h"
#include "export/mp3frames.h"
#include "export/mp3join.h"
#include "speech/speechaudioformat.h"
#include "speech/speechfilestream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

namespace korvo {

namespace {

constexpr int kQuietLevel = 328; // about 1 % of full scale
// A quiet stretch must last at least this long to be a place to cut.
constexpr int kShortestPauseMs = 20;
constexpr int kSearchRadius = 3; // candidate slots on either side of a cut
constexpr int kWarmUpFrames = 3; // frames an encoder needs before its sound counts
constexpr int kTailFrames = 4;   // frames an encoder runs on past its last slot
// At most about this many bytes wait in an encoder's pipe; each read from the WAV is no larger.
constexpr qint64 kFeedChunk = 256 * 1024;
constexpr int kEncoderReadSize = 1024;
// Limit for the probe to start, and again to finish.
constexpr int kProbeLimitMs = 10000;

// Unaligned little-endian reads; callers check the bounds first.
quint32 little32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

quint16 little16(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

// The header the renderer writes, for dataBytes of layout's sound (more than a header can
// state: "up to the end"). Empty for a format the renderer does not write.
QByteArray wavHeader(const WavLayout& layout, qint64 dataBytes)
{
    // The header comes from the first SpeechAudioFormat type with the same rate, channels and
    // bits.
    for (int type = SpeechAudioFormat::kFirstType; type <= SpeechAudioFormat::kLastType; ++type) {
        const SpeechAudioFormat format(type);
        if (format.sampleRate() == layout.sampleRate && format.channels() == layout.channels &&
            format.bitsPerSample() == layout.bits)
            return SpeechFileStream::waveHeader(format, dataBytes);
    }
    return {};
}

// What lame makes of this format at this quality: it may choose a lower sample rate.
bool probeGrid(const QString& program, const QString& quality, const WavLayout& layout,
               Mp3Grid& grid)
{
    // 4 × 1152 sample frames of silence: 0x80 for unsigned 8-bit samples, 0 for 16-bit ones.
    const qint64 frames = 4 * 1152;
    QByteArray input = wavHeader(layout, frames * layout.blockAlign);
    if (input.isEmpty())
        return false;
    QProcess probe;
    probe.start(program,
                {QStringLiteral("--silent"), quality, QStringLiteral("-"), QStringLiteral("-")});
    if (!probe.waitForStarted(kProbeLimitMs))
        return false;
    input.append(QByteArray(frames * layout.blockAlign, layout.bits == 8 ? char(0x80) : '\0'));
    probe.write(input);
    probe.closeWriteChannel();
    // A probe that does not finish is killed and waited for, so no process outlives the call.
    if (!probe.waitForFinished(kProbeLimitMs)) {
        probe.kill();
        probe.waitForFinished(-1);
        return false;
    }
    const QByteArray output = probe.readAllStandardOutput();
    // The output is scanned byte by byte for the first place that parses as a frame header; its
    // rate and samples per frame become the grid. The decoder delay is not set here.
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

} // namespace

// One lame and the stretch of the WAV it is fed, read from the file on a handle of its own.
struct PartEncoder
{
    QProcess process;
    QString mp3Path;
    QByteArray header;
    QFile source;
    int blockAlign = 1;
    qint64 dataOffset = -1; // -1: the file's header has not been read yet
    qint64 from = 0;        // sound bytes, from the start of the data
    qint64 to = -1;         // -1: as far as the file has grown
    qint64 queued = 0;      // header and sound bytes handed to the pipe
    bool closed = false;
    LameProgress output;

    // Sound bytes queued, not counting the header.
    qint64 soundQueued() const
    {
        return std::max<qint64>(0, queued - header.size());
    }
    // The whole input of this lame, header included; it is meaningful only once `to` is set.
    qint64 total() const
    {
        return header.size() + (to - from);
    }
    // Bytes lame has taken: those queued minus those still buffered in QProcess.
    qint64 taken() const
    {
        return queued - process.bytesToWrite();
    }
    // A process that is still running is never failed, and neither is one that exited normally
    // with code 0.
    bool failed() const
    {
        return process.state() == QProcess::NotRunning &&
               (process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);
    }
    // Keeps the pipe full without holding the whole stretch in memory.
    void feed()
    {
        // Each pass writes at most one chunk. The loop stops once 256 KiB are waiting and runs
        // again on the next bytesWritten signal.
        while (!closed && process.state() != QProcess::NotRunning &&
               process.bytesToWrite() < kFeedChunk) {
            if (queued < header.size()) {
                process.write(header);
                queued = header.size();
                continue;
            }
            // The sound waits until soundAdded or finish has set where the data starts.
            if (dataOffset < 0)
                return;
            const qint64 at = from + soundQueued();
            // With an unknown end, only whole blocks in the file so far are used: a file of
            // 1,000,046 bytes with data at 44 and 4-byte blocks gives 1,000,000.
            const qint64 limit =
                to >= 0 ? to : (source.size() - dataOffset) / blockAlign * blockAlign;
            if (at >= limit) {
                // The input is closed only at a known end; at the current end of a growing file
                // the encoder just waits for more.
                if (to >= 0) {
                    process.closeWriteChannel();
                    closed = true;
                }
                return;
            }
            // The position is set from what was queued each time, so the handle's own position
            // does not matter.
            if (!source.seek(dataOffset + at))
                return;
            const QByteArray chunk = source.read(std::min(kFeedChunk, limit - at));
            if (chunk.isEmpty())
                return;
            process.write(chunk);
            queued += chunk.size();
        }
    }
    void readOutput()
    {
        output.feed(process.readAll());
    }
    void stop()
    {
        // All signals are cut first, so no slot, such as feed or finish's progress lambda, runs
        // during or after the kill.
        QObject::disconnect(&process, nullptr, nullptr, nullptr);
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
        }
    }
};

namespace {

QString failureOf(PartEncoder& encoder, const QString& wavPath, const QString& target)
{
    // The remaining output is read and finished before its messages are taken. The part's
    // temporary path is replaced with the target, so the messages name the user's file.
    encoder.readOutput();
    encoder.output.finish();
    QStringList said = encoder.output.messages();
    said.replaceInStrings(encoder.mp3Path, target);
    return encoderFailure(encoder.process, said, wavPath);
}

} // namespace

bool readWavLayout(QByteArrayView bytes, WavLayout& layout, QString& problem)
{
    // The layout is reset first, so a failure leaves no stale fields.
    layout = WavLayout();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.sliced(8, 4) != "WAVE") {
        problem = QStringLiteral("This is not a WAV file.");
        return false;
    }
    bool haveFormat = false;
    qsizetype at = 12;
    // Chunks are walked from byte 12, and each body is padded to an even length.
    while (at + 8 <= bytes.size()) {
        const QByteArrayView id = bytes.sliced(at, 4);
        const qint64 size = little32(bytes, at + 4);
        const qsizetype body = at + 8;
        // A format chunk counts only for tag 1 or 0xFFFE, 8 or 16 bits, one or two channels and a
        // matching block size; a later format chunk replaces an earlier one.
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
            // A data chunk before a usable format ends the search with a failure.
            if (!haveFormat)
                break;
            layout.dataOffset = body;
            // Frames are counted from the bytes actually present, so a header that claims more
            // still works: a size of 1000 with 600 bytes present and 4-byte blocks gives 150
            // frames.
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
    // The loudest absolute value over the channels. Unsigned 8-bit samples are scaled to the
    // 16-bit range, so 0 gives 32768 and 128 gives 0.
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
    // Blocks of 1/200 s, at least one frame each: 220 frames at 44,100 Hz. 20 ms is 882 frames,
    // which rounds up to 5 blocks.
    const qint64 block = std::max(1, layout.sampleRate / 200);
    const qint64 shortest =
        (qint64(layout.sampleRate) * kShortestPauseMs / 1000 + block - 1) / block;
    // The search runs one second either side of around, clipped to the sound.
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
    // One pass past the window end (inside false) closes a quiet run that reaches it.
    for (qint64 start = from;; start += block) {
        const bool inside = start < to;
        if (inside && quiet(start)) {
            if (runStart < 0)
                runStart = start;
            continue;
        }
        if (runStart >= 0) {
            const qint64 runEnd = std::min(start, to);
            // A run counts only if it covers enough blocks; its last block may be cut short at the
            // window end.
            if ((runEnd - runStart + block - 1) / block >= shortest) {
                // The distance is zero when around lies inside the run; the strict comparison
                // keeps the earlier of two equally near runs.
                const qint64 distance = around < runStart ? runStart - around
                                        : around > runEnd ? around - runEnd
                                                          : 0;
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
    // Without a long enough pause, around itself is returned.
    return best;
}

std::vector<qint64> chooseCuts(const PcmView& pcm, const std::vector<qint64>& shares,
                               const std::vector<qint64>& pieceEnds, qint64 minimumPart)
{
    const qint64 frames = pcm.layout().frames;
    std::vector<qint64> cuts;
    qint64 previous = 0;
    // Each share first moves to the nearest piece end, and pieceEnds must be ascending for
    // lower_bound. When two ends are equally near, the later one wins; with no piece ends the
    // share is used as it is.
    for (const qint64 share : shares) {
        qint64 near = share;
        const auto after = std::lower_bound(pieceEnds.begin(), pieceEnds.end(), share);
        if (after != pieceEnds.end())
            near = *after;
        if (after != pieceEnds.begin() &&
            (after == pieceEnds.end() || share - *(after - 1) < *after - share))
            near = *(after - 1);
        const qint64 cut = pauseMiddle(pcm, near);
        // A cut is kept only if it leaves at least minimumPart frames after the last kept cut and
        // before the end. Others are dropped, which gives fewer parts, and a cut at or before the
        // previous one is never kept.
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
    // The frames the decoder delay spans, rounded up, plus the warm-up frames.
    const qint64 warmUp = (delay + frameSamples - 1) / frameSamples + kWarmUpFrames;

    PartPlan plan;
    plan.parts.push_back({0, frames, 0});
    for (const qint64 cut : cuts) {
        // The output frame in which the cut lands, counting the decoder delay.
        const qint64 preferred =
            std::llround((double(cut) * out / in + double(delay)) / double(frameSamples));
        // The candidate slots for joinMp3Parts in order: preferred, +1, -1, and so on up to ±3,
        // one list per cut.
        std::vector<qint64> candidates{preferred};
        for (int d = 1; d <= kSearchRadius; ++d) {
            candidates.push_back(preferred + d);
            candidates.push_back(preferred - d);
        }
        plan.joinSlots.push_back(candidates);

        // The previous part now runs through the farthest candidate plus the tail frames,
        // converted back to input frames, rounded up, plus one, and capped at the file end. With
        // equal rates, 1152-sample frames, a delay of 0 and a cut at 441,000, preferred is 383 and
        // the end is 449,281.
        const qint64 lastSlotEnd = (preferred + kSearchRadius + kTailFrames) * frameSamples - delay;
        plan.parts.back().end = std::min(frames, (lastSlotEnd * in + out - 1) / out + 1);
        // The next part starts warm-up frames before the earliest candidate, rounded down to a
        // multiple of step: slot 377, frame 434,304 in the same example.
        const qint64 firstSlot = std::max<qint64>(0, preferred - kSearchRadius - warmUp);
        const qint64 begin = firstSlot * frameSamples * in / out / step * step;
        // Each new part runs to the end until the next cut shortens it, so neighbouring parts
        // overlap around each cut.
        plan.parts.push_back({begin, frames, begin * out / (in * frameSamples)});
    }
    return plan;
}

// The part count is clamped to 1..kMostEncoderParts.
ParallelEncoder::ParallelEncoder(EncoderJob job, int parts)
    : m_job(std::move(job)), m_parts(std::clamp(parts, 1, kMostEncoderParts))
{
}

ParallelEncoder::~ParallelEncoder()
{
    stopAll();
}

void ParallelEncoder::stopAll()
{
    // Every encoder is killed and discarded, the early one included.
    for (const auto& encoder : m_encoders)
        encoder->stop();
    m_encoders.clear();
}

bool ParallelEncoder::prepareParts()
{
    // After the first call, the answer is only whether the folder could be made.
    if (m_folder)
        return m_folder->isValid();
    // A single part, a quality problem or no lame program means the single-encoder path.
    if (m_parts <= 1 || !encoderQualityProblem(m_job.quality).isEmpty())
        return false;
    m_program = findLameProgram();
    if (m_program.isEmpty())
        return false;
    const QString target = QFileInfo(m_job.mp3Path).absoluteFilePath();
    // The parts go in a temporary folder beside the target, which is removed when the
    // QTemporaryDir is destroyed.
    m_folder = std::make_unique<QTemporaryDir>(
        QFileInfo(target).absoluteDir().filePath(QStringLiteral(".korvo-parts-XXXXXX")));
    return m_folder->isValid();
}

PartEncoder& ParallelEncoder::addPart(qint64 begin, qint64 end)
{
    auto encoder = std::make_unique<PartEncoder>();
    PartEncoder* self = encoder.get();
    // Parts are numbered from 1 in the order they are made.
    self->mp3Path = m_folder->filePath(QStringLiteral("part-%1.mp3").arg(m_encoders.size() + 1));
    self->blockAlign = m_format.blockAlign;
    self->from = begin * m_format.blockAlign;
    self->to = end < 0 ? -1 : end * m_format.blockAlign;
    // A stretch whose end is not known yet says "up to the end": lame reads to the end of its
    // input either way.
    self->header = wavHeader(m_format, end < 0 ? std::numeric_limits<qint64>::max()
                                               : (end - begin) * m_format.blockAlign);
    self->source.setFileName(m_job.wavPath);
    prepareEncoderProcess(self->process);
    // With the process as context, these connections end with it.
    QObject::connect(&self->process, &QProcess::bytesWritten, &self->process,
                     [self] { self->feed(); });
    QObject::connect(&self->process, &QProcess::readyRead, &self->process,
                     [self] { self->readOutput(); });
    // If the WAV cannot be opened the process is never started, but the part is still kept.
    if (self->source.open(QIODevice::ReadOnly))
        self->process.start(m_program, {m_job.quality, QStringLiteral("-"), self->mp3Path});
    m_encoders.push_back(std::move(encoder));
    return *self;
}

void ParallelEncoder::startEarly(int sampleRate, int channels, int bits)
{
    // Tried at most once per object, even when it fails.
    if (m_earlyTried)
        return;
    m_earlyTried = true;
    if (!prepareParts())
        return;
    m_format.sampleRate = sampleRate;
    m_format.channels = channels;
    m_format.bits = bits;
    // The block size is derived here; the renderer's own header is read later, in soundAdded.
    m_format.blockAlign = channels * bits / 8;
    if (!probeGrid(m_program, m_job.quality, m_format, m_grid))
        return;
    // An unknown end: the early encoder follows the file as it grows.
    addPart(0, -1);
    soundAdded();
}

void ParallelEncoder::soundAdded()
{
    if (m_encoders.empty())
        return;
    PartEncoder& early = *m_encoders.front();
    // Until the header can be parsed, each call returns and tries again next time.
    if (early.dataOffset < 0) {
        // The renderer has written the header by now; it tells where the sound starts.
        early.source.seek(0);
        WavLayout layout;
        QString problem;
        if (!readWavLayout(early.source.read(4096), layout, problem))
            return;
        // The renderer wrote another format than startEarly was told, so the early encoder is
        // dropped; later calls do nothing, as m_encoders is then empty.
        if (layout.sampleRate != m_format.sampleRate || layout.channels != m_format.channels ||
            layout.bits != m_format.bits) {
            stopAll();
            return;
        }
        early.dataOffset = layout.dataOffset;
    }
    early.feed();
}

EncoderResult ParallelEncoder::oneEncoder(std::chrono::milliseconds timeLimit,
                                          const EncoderHooks& hooks)
{
    stopAll();
    return RunEncoder(m_job, kEncoderReadSize, timeLimit, hooks);
}

EncoderResult ParallelEncoder::finish(const std::vector<qint64>& pieceEnds,
                                      std::chrono::milliseconds timeLimit,
                                      const EncoderHooks& hooks)
{
    if (!prepareParts())
        return oneEncoder(timeLimit, hooks);
    // Anything unusual about the WAV file is for lame to report.
    QFile wav(m_job.wavPath);
    // The whole WAV is mapped for the pause search; a failure falls back to the single encoder.
    const uchar* mapped = wav.open(QIODevice::ReadOnly) ? wav.map(0, wav.size()) : nullptr;
    if (!mapped)
        return oneEncoder(timeLimit, hooks);
    const QByteArrayView bytes(mapped, wav.size());
    WavLayout layout;
    QString problem;
    // Fewer frames than kShortestParted seconds are not worth splitting.
    if (!readWavLayout(bytes, layout, problem) ||
        layout.frames < qint64(layout.sampleRate) * kShortestParted.count())
        return oneEncoder(timeLimit, hooks);
    const bool sameFormat = layout.sampleRate == m_format.sampleRate &&
                            layout.channels == m_format.channels && layout.bits == m_format.bits;
    // The early encoder's format was wrong: it is dropped and the grid is probed again for the
    // real format.
    if (!sameFormat) {
        stopAll();
        m_format = layout;
        m_grid = Mp3Grid();
    }
    if (m_grid.outputRate == 0 && !probeGrid(m_program, m_job.quality, m_format, m_grid))
        return oneEncoder(timeLimit, hooks);

    // The early encoder has a head start: the others share what is left with it.
    PartEncoder* early = m_encoders.empty() ? nullptr : m_encoders.front().get();
    // The early encoder is fed all it can take first, so fed counts every frame it has.
    if (early)
        soundAdded();
    const qint64 fed = early ? early->soundQueued() / layout.blockAlign : 0;
    std::vector<qint64> shares;
    // The frames left over are split evenly: 1,000,000 frames, 100,000 fed and 3 parts give shares
    // at 400,000 and 700,000.
    for (int i = 1; i < m_parts; ++i)
        shares.push_back(fed + (layout.frames - fed) * i / m_parts);
    // A cut may move a second towards the pause: the early encoder must not pass its end.
    if (early)
        shares.front() = std::max(shares.front(), fed + qint64(layout.sampleRate) * 2);
    const PcmView pcm(mapped + layout.dataOffset, layout);
    const std::vector<qint64> cuts =
        chooseCuts(pcm, shares, pieceEnds, qint64(layout.sampleRate) * 5);
    // Without cuts, the early encoder, if there is one, does the whole file as a single part.
    if (cuts.empty() && !early)
        return oneEncoder(timeLimit, hooks);
    const PartPlan plan = planParts(layout.frames, layout.sampleRate, m_grid, cuts);
    if (early && plan.parts.front().end < fed) {
        // It has gone past its stretch: it starts again like the others.
        stopAll();
        early = nullptr;
    }

    if (hooks.shouldStop && hooks.shouldStop())
        return {false, kEncoderStopped};
    const QString target = QFileInfo(m_job.mp3Path).absoluteFilePath();
    // The path the joined file is written to, or empty with problem set.
    const QString output = reserveEncoderOutput(target, problem);
    if (output.isEmpty()) {
        stopAll();
        return {false, problem};
    }

    for (size_t i = 0; i < plan.parts.size(); ++i) {
        PartEncoder& part =
            (i == 0 && early) ? *early : addPart(plan.parts[i].begin, plan.parts[i].end);
        // Every part, the early one too, gets its end and data offset now, so feed can close its
        // input.
        part.to = plan.parts[i].end * layout.blockAlign;
        part.dataOffset = layout.dataOffset;
    }
    qint64 allBytes = 0;
    for (const auto& encoder : m_encoders)
        allBytes += encoder->total();
    int shownPercent = -1;
    // Progress is the bytes taken by all processes against all their input; only a changed
    // percentage is reported.
    const auto showProgress = [&] {
        qint64 taken = 0;
        for (const auto& encoder : m_encoders)
            taken += encoder->taken();
        const int percent = allBytes > 0 ? int(std::min<qint64>(100, taken * 100 / allBytes)) : 100;
        if (percent != shownPercent && hooks.showProgress) {
            shownPercent = percent;
            hooks.showProgress(percent, QStringLiteral("%1% [mp3]").arg(percent));
        }
    };

    EventWait wait;
    for (const auto& encoder : m_encoders) {
        // The wait wakes on each process's end and, below, on the stop-check timer.
        wait.wakeOn(&encoder->process, &QProcess::finished);
        QObject::connect(&encoder->process, &QProcess::bytesWritten, &encoder->process,
                         showProgress);
        encoder->feed();
    }
    showProgress();
    QTimer stopCheck;
    if (hooks.shouldStop) {
        wait.wakeOn(&stopCheck, &QTimer::timeout);
        stopCheck.start(kEncoderStopCheckInterval);
    }
    const auto stopAsked = [&] {
        return hooks.shouldStop && hooks.shouldStop();
    };
    const auto anyFailed = [&] {
        return std::any_of(m_encoders.begin(), m_encoders.end(),
                           [](const auto& encoder) { return encoder->failed(); });
    };
    const auto allDone = [&] {
        return std::all_of(m_encoders.begin(), m_encoders.end(), [](const auto& encoder) {
            return encoder->process.state() == QProcess::NotRunning;
        });
    };
    const WaitResult waited =
        wait.until([&] { return stopAsked() || anyFailed() || allDone(); },
                   timeLimit.count() > 0 ? int(std::min<qint64>(timeLimit.count(), INT_MAX)) : -1);
    stopCheck.stop();
    // Checked before the stops below, which end every process.
    const bool interrupted = !allDone();
    PartEncoder* failedPart = nullptr;
    for (const auto& encoder : m_encoders) {
        // The first failed part in part order is reported.
        if (!failedPart && encoder->failed())
            failedPart = encoder.get();
    }
    for (const auto& encoder : m_encoders)
        encoder->stop();
    if (hooks.hideProgress)
        hooks.hideProgress();

    EncoderResult result;
    // A failure wins over an interruption, and an interruption over any result.
    if (failedPart) {
        result.status = failureOf(*failedPart, m_job.wavPath, target);
    } else if (interrupted) {
        result.status = waited == WaitResult::TimedOut ? kEncoderTimeout : kEncoderStopped;
    } else if (m_encoders.size() == 1) {
        // The early encoder did it all: its file is the MP3.
        if (replaceEncoderTarget(m_encoders.front()->mp3Path, target, problem))
            result.succeeded = true;
        else
            result.status = problem;
    } else {
        // The QFile objects stay open and in place until the join ends, because the views point
        // into their mappings. A part that cannot be mapped gives an empty view.
        std::vector<std::unique_ptr<QFile>> files;
        std::vector<Mp3Part> parts;
        for (size_t i = 0; i < m_encoders.size(); ++i) {
            files.push_back(std::make_unique<QFile>(m_encoders[i]->mp3Path));
            QFile& file = *files.back();
            const uchar* partBytes =
                file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
            parts.push_back({partBytes ? QByteArrayView(partBytes, file.size()) : QByteArrayView(),
                             plan.parts[i].firstSlot});
        }
        QFile out(output);
        const bool joined = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                            joinMp3Parts(parts, plan.joinSlots, out, problem) && out.flush();
        out.close();
        // A write error is reported; any other join failure is encoded again as one.
        if (!joined && out.error() != QFileDevice::NoError) {
            result.status = QStringLiteral("Cannot write %1: %2")
                                .arg(QDir::toNativeSeparators(target), out.errorString());
        } else if (!joined) {
            // Parts that cannot be joined are made again as one.
            QFile::remove(output);
            return oneEncoder(timeLimit, hooks);
        } else if (replaceEncoderTarget(output, target, problem)) {
            result.succeeded = true;
        } else {
            result.status = problem;
        }
    }
    if (result.succeeded) {
        // On success, the status is the last message of the last part's lame.
        const QStringList said = m_encoders.back()->output.messages();
        result.status = said.isEmpty() ? QString() : said.last();
    }
    // Whatever is left at the reserved output path is removed.
    QFile::remove(output);
    stopAll();
    return result;
}

EncoderResult RunParallelEncoder(const EncoderJob& job, int parts,
                                 const std::vector<qint64>& pieceEnds,
                                 std::chrono::milliseconds timeLimit, const EncoderHooks& hooks)
{
    // Without startEarly, finish plans and starts every part itself.
    ParallelEncoder encoder(job, parts);
    return encoder.finish(pieceEnds, timeLimit, hooks);
}

} // namespace korvo
