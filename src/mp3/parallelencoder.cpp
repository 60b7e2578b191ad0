/*
 * Encodes one WAV file to MP3 with several lame processes, each over a stretch of the file, then
 * joins their files. Encoding may begin while the WAV is still being written: startEarly starts
 * one open-ended encoder, and each soundAdded call lets cutAhead close the last stretch at a cut
 * from chooseCuts and open the next one, keeping the cuts in m_cuts. finish then plans the rest
 * from the complete file. It runs every encoder until all end, one fails, time runs out or a stop
 * is asked, and joins the parts with joinMp3Parts. It falls back to a single RunEncoder when parts
 * cannot be planned or joined.
 */
#include "mp3/parallelencoder.h"

#include "core/workfolder.h"
#include "mp3/mp3join.h"
#include "mp3/partencoder.h"
#include "mp3/pausefinder.h"
#include "mp3/pcmview.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <limits>

namespace korvo {

namespace {

// The read size passed to the single-encoder fallback.
constexpr int kEncoderReadSize = 1024;

// Data offset and frame count are left out: only the sample format decides whether early work can
// continue.
bool sameFormat(const WavLayout& a, const WavLayout& b)
{
    return a.sampleRate == b.sampleRate && a.channels == b.channels && a.bits == b.bits;
}

} // namespace

ParallelEncoder::ParallelEncoder(EncoderJob job, int parts)
    : m_job(std::move(job)), m_parts(std::clamp(parts, 1, kMostEncoderParts))
{
}

ParallelEncoder::~ParallelEncoder()
{
    // Stops any lame process still running before the encoders are freed.
    stopAll();
}

const QString& ParallelEncoder::wavPath() const
{
    return m_job.wavPath;
}

void ParallelEncoder::stopAll()
{
    for (const auto& encoder : m_encoders)
        encoder->stop();
    // Clearing the cuts along with the encoders lets planning start again from the first part.
    m_encoders.clear();
    m_cuts.clear();
}

bool ParallelEncoder::prepareParts()
{
    // The folder is set up once; later calls only report whether it could be made.
    if (m_folder)
        return m_folder->isValid();
    // A single part, a quality setting with a problem or no lame program leaves the work to the
    // single encoder.
    if (m_parts <= 1 || !encoderQualityProblem(m_job.quality).isEmpty())
        return false;
    m_program = findLameProgram();
    if (m_program.isEmpty())
        return false;
    const QString target = QFileInfo(m_job.mp3Path).absoluteFilePath();
    // The folder sits beside the target file, where the joined file later replaces the target.
    m_folder = std::make_unique<WorkFolder>(QFileInfo(target).absolutePath(),
                                            QLatin1String(WorkFolder::kPartsPrefix));
    return m_folder->isValid();
}

PartEncoder& ParallelEncoder::addPart(qint64 begin, qint64 end)
{
    auto encoder = std::make_unique<PartEncoder>();
    // The PartEncoder lives on the heap, so the reference returned stays valid when m_encoders
    // grows.
    PartEncoder* self = encoder.get();
    // Files are numbered by position, so file i + 1 belongs to plan part i.
    self->mp3Path = m_folder->filePath(QStringLiteral("part-%1.mp3").arg(m_encoders.size() + 1));
    self->blockAlign = m_format.blockAlign;
    // Stretches are given in sample frames, encoders count bytes; e.g. frames 44100..88200 of
    // 16-bit stereo (blockAlign 4) become bytes 176400..352800.
    self->from = begin * m_format.blockAlign;
    self->to = end < 0 ? -1 : end * m_format.blockAlign;
    // A stretch whose end is not known yet says "up to the end": lame reads to the end of its
    // input either way.
    self->header = partWavHeader(m_format, end < 0 ? std::numeric_limits<qint64>::max()
                                                   : (end - begin) * m_format.blockAlign);
    self->source.setFileName(m_job.wavPath);
    // lame's output is read as it arrives, for progress and for its messages.
    QObject::connect(&self->process, &QProcess::readyRead, &self->process,
                     [self] { self->readOutput(); });
    if (self->source.open(QIODevice::ReadOnly))
        self->start(m_program, {m_job.quality, QStringLiteral("-"), self->mp3Path});
    m_encoders.push_back(std::move(encoder));
    return *self;
}

void ParallelEncoder::startEarly(int sampleRate, int channels, int bits)
{
    // Tried only once per object, whatever the outcome.
    if (m_earlyTried)
        return;
    m_earlyTried = true;
    if (!prepareParts())
        return;
    m_format.sampleRate = sampleRate;
    m_format.channels = channels;
    m_format.bits = bits;
    // E.g. 2 channels of 16 bits make 4 bytes per sample frame.
    m_format.blockAlign = channels * bits / 8;
    // Without a frame grid no part can be placed on it, so no early encoder is started.
    if (!probeMp3Grid(m_program, m_job.quality, m_format, m_grid))
        return;
    // An open-ended first stretch starting at frame 0.
    addPart(0, -1);
    soundAdded();
}

bool ParallelEncoder::readDataOffset()
{
    // Once the offset is known it is not read again.
    if (m_encoders.empty())
        return false;
    PartEncoder& first = *m_encoders.front();
    if (first.dataOffset >= 0)
        return true;
    // The renderer has written the header by now; it tells where the sound starts.
    first.source.seek(0);
    WavLayout layout;
    QString problem;
    if (!readWavLayout(first.source.read(4096), layout, problem))
        return false;
    // The WAV's real format differs from the one startEarly was given, so the early encoders were
    // fed wrong input and are dropped.
    if (!sameFormat(layout, m_format)) {
        stopAll();
        return false;
    }
    // Every part reads the same file, so they all share the data offset.
    for (const auto& encoder : m_encoders)
        encoder->dataOffset = layout.dataOffset;
    return true;
}

void ParallelEncoder::soundAdded(const std::vector<qint64>& pieceEnds, double share)
{
    if (!readDataOffset())
        return;
    PartEncoder& first = *m_encoders.front();
    // Sample frames written so far, counted from the first encoder's source file size.
    const qint64 written = (first.source.size() - first.dataOffset) / m_format.blockAlign;
    // E.g. 441000 frames at share 0.25 mean 1764000 frames are expected in all; a share above 1
    // counts as 1.
    if (share > 0 && !pieceEnds.empty())
        cutAhead(pieceEnds, written, qint64(double(written) / std::min(share, 1.0)), false);
    for (const auto& encoder : m_encoders)
        encoder->feed();
}

void ParallelEncoder::cutAhead(const std::vector<qint64>& pieceEnds, qint64 written,
                               qint64 expected, bool complete)
{
    const qint64 rate = m_format.sampleRate;
    const qint64 shortest = rate * kShortestPart.count();
    // Each pass closes the last open stretch and opens one more, until m_parts encoders exist.
    while (!m_encoders.empty() && int(m_encoders.size()) < m_parts) {
        PartEncoder& open = *m_encoders.back();
        const qint64 openStart = m_cuts.empty() ? 0 : m_cuts.back();
        // How far the open encoder has been fed, in sample frames, and never less than its own
        // start.
        const qint64 reached =
            std::max(openStart, (open.from + open.soundQueued()) / m_format.blockAlign);
        const qint64 waiting = m_parts - qint64(m_encoders.size());
        // Splits what is left evenly between the open stretch and those still to come; e.g.
        // reached 100000, expected 1000000 and 3 waiting give 100000 + 900000 / 4 = 325000.
        const qint64 target = reached + (expected - reached) / (waiting + 1);
        // Both sides of the cut must be at least kShortestPart long, or no cut is made now.
        if (target - openStart < shortest || expected - target < shortest)
            return;
        // The pause after the piece that ends there must be written too.
        if (!complete && written < target + shortest)
            return;
        QFile wav(m_job.wavPath);
        const qint64 bytes = open.dataOffset + written * m_format.blockAlign;
        // Only the part written so far is mapped, since the file may still grow.
        const uchar* mapped = wav.open(QIODevice::ReadOnly) ? wav.map(0, bytes) : nullptr;
        if (!mapped)
            return;
        WavLayout layout = m_format;
        layout.frames = written;
        const std::vector<qint64> cuts =
            chooseCuts(PcmView(mapped + open.dataOffset, layout), {target}, pieceEnds, shortest);
        // The cut found is checked against the same lengths, because it may lie away from the
        // target.
        if (cuts.empty() || cuts.front() - openStart < shortest ||
            expected - cuts.front() < shortest)
            return;
        std::vector<qint64> all = m_cuts;
        all.push_back(cuts.front());
        // The new cut is planned together with the earlier ones, so that the open stretch's new
        // end and the next start follow the frame grid.
        const PartPlan plan = planParts(
            complete ? expected : std::numeric_limits<qint64>::max() / 4, int(rate), m_grid, all);
        // The open stretch is the second-to-last part of the plan; its end becomes the open
        // encoder's byte limit.
        const qint64 end = plan.parts[plan.parts.size() - 2].end * m_format.blockAlign;
        // Already fed past where it would end now: the cut comes too late for it.
        if (open.from + open.soundQueued() > end)
            return;
        // The cut is kept only now, after every check has passed.
        m_cuts = all;
        open.to = end;
        PartEncoder& next = addPart(plan.parts.back().begin, -1);
        // readDataOffset does not revisit encoders once the offset is known, so the new one copies
        // it here.
        next.dataOffset = open.dataOffset;
        next.feed();
    }
}

EncoderResult ParallelEncoder::oneEncoder(std::chrono::milliseconds timeLimit,
                                          const EncoderHooks& hooks)
{
    // The part encoders are stopped first, so only one lame process runs.
    stopAll();
    return RunEncoder(m_job, kEncoderReadSize, timeLimit, hooks);
}

std::optional<PartPlan> ParallelEncoder::plan(const std::vector<qint64>& pieceEnds,
                                              WavLayout& layout)
{
    if (!prepareParts())
        return std::nullopt;
    // Anything unusual about the WAV file is for lame to report.
    QFile wav(m_job.wavPath);
    const uchar* mapped = wav.open(QIODevice::ReadOnly) ? wav.map(0, wav.size()) : nullptr;
    if (!mapped)
        return std::nullopt;
    QString problem;
    // A file too short to split is left to one encoder, unless early cuts were already made.
    if (!readWavLayout(QByteArrayView(mapped, wav.size()), layout, problem) ||
        (m_cuts.empty() && layout.frames < qint64(layout.sampleRate) * kShortestParted.count()))
        return std::nullopt;
    // The early work assumed another format, so it and its grid are discarded.
    if (!sameFormat(layout, m_format)) {
        stopAll();
        m_cuts.clear();
        m_grid = Mp3Grid();
    }
    m_format = layout;
    // An output rate of 0 means no grid has been probed yet.
    if (m_grid.outputRate == 0 && !probeMp3Grid(m_program, m_job.quality, m_format, m_grid))
        return std::nullopt;

    // The encoders that started while the WAV was written keep their head start; the last of
    // them shares what is left with the others.
    const bool early = !m_encoders.empty();
    // Without early encoders, the first part starts now from frame 0.
    if (!early)
        addPart(0, -1);
    for (const auto& encoder : m_encoders)
        encoder->dataOffset = layout.dataOffset;
    // With the whole file known, written and expected both equal its length, and the cut need not
    // wait for more sound.
    cutAhead(pieceEnds, layout.frames, layout.frames, true);
    // No cut and no early encoder: the single encoder does the work.
    if (m_cuts.empty() && !early) {
        stopAll();
        return std::nullopt;
    }
    // With an early encoder but no cut, m_encoders holds one encoder, and join takes its file as
    // the MP3.
    return planParts(layout.frames, layout.sampleRate, m_grid, m_cuts);
}

ParallelEncoder::PartsRun ParallelEncoder::run(const PartPlan& plan, const WavLayout& layout,
                                               std::chrono::milliseconds timeLimit,
                                               const EncoderHooks& hooks)
{
    for (size_t i = 0; i < plan.parts.size(); ++i) {
        // Early encoders keep their place; the remaining parts are started with their planned
        // stretches.
        PartEncoder& part = i < m_encoders.size() ? *m_encoders[i]
                                                  : addPart(plan.parts[i].begin, plan.parts[i].end);
        // The plan now fixes every part's end, including the open early one's.
        part.to = plan.parts[i].end * layout.blockAlign;
        part.dataOffset = layout.dataOffset;
    }
    qint64 allBytes = 0;
    // The total bytes all encoders will take, for the progress percentage.
    for (const auto& encoder : m_encoders)
        allBytes += encoder->total();
    int shownPercent = -1;
    const auto showProgress = [&] {
        qint64 taken = 0;
        for (const auto& encoder : m_encoders)
            taken += encoder->taken();
        // E.g. 3 MB taken of 12 MB shows 25%; with no bytes at all it shows 100.
        const int percent = allBytes > 0 ? int(std::min<qint64>(100, taken * 100 / allBytes)) : 100;
        // Progress is shown only when the percentage changes.
        if (percent != shownPercent && hooks.showProgress) {
            shownPercent = percent;
            hooks.showProgress(percent, QStringLiteral("%1% [mp3]").arg(percent));
        }
    };

    EventWait wait;
    for (const auto& encoder : m_encoders) {
        wait.wakeOn(&encoder->process, &QProcess::finished);
        // Each feed timer tick also refreshes the progress.
        QObject::connect(&encoder->feedTimer, &QTimer::timeout, &encoder->process, showProgress);
        encoder->feed();
    }
    showProgress();
    QTimer stopCheck;
    // The stop callback is polled on a timer, and that timer also wakes the wait.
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
    PartsRun outcome;
    outcome.waited =
        wait.until([&] { return stopAsked() || anyFailed() || allDone(); },
                   timeLimit.count() > 0 ? int(std::min<qint64>(timeLimit.count(), INT_MAX)) : -1);
    stopCheck.stop();
    // Some process was still running when the wait ended: because of a stop, a failure or a
    // timeout.
    outcome.interrupted = !allDone();
    for (const auto& encoder : m_encoders) {
        // The first failed part, in order, is the one reported.
        if (!outcome.failedPart && encoder->failed())
            outcome.failedPart = encoder.get();
    }
    // Stops whatever still runs, on success too.
    for (const auto& encoder : m_encoders)
        encoder->stop();
    if (hooks.hideProgress)
        hooks.hideProgress();
    return outcome;
}

std::optional<EncoderResult> ParallelEncoder::join(const PartPlan& plan, const QString& output,
                                                   const QString& target)
{
    EncoderResult result;
    QString problem;
    // The early encoder did it all: its file is the MP3.
    if (m_encoders.size() == 1) {
        // Moves the single part's file onto the target.
        if (replaceEncoderTarget(m_encoders.front()->mp3Path, target, problem))
            result.succeeded = true;
        else
            result.status = problem;
        return result;
    }
    // The QFile objects are kept until the join ends, because the byte views point into their
    // mappings.
    std::vector<std::unique_ptr<QFile>> files;
    std::vector<Mp3Part> parts;
    for (size_t i = 0; i < m_encoders.size(); ++i) {
        files.push_back(std::make_unique<QFile>(m_encoders[i]->mp3Path));
        QFile& file = *files.back();
        const uchar* partBytes =
            file.open(QIODevice::ReadOnly) ? file.map(0, file.size()) : nullptr;
        // A file that cannot be mapped becomes an empty view, which joinMp3Parts refuses.
        parts.push_back({partBytes ? QByteArrayView(partBytes, file.size()) : QByteArrayView(),
                         plan.parts[i].firstSlot});
    }
    QFile out(output);
    const bool joined = out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                        joinMp3Parts(parts, plan.joinSlots, out, problem) && out.flush();
    out.close();
    // A write error is reported as a failure; any other join failure returns nothing, so the
    // caller encodes again with one encoder.
    if (!joined && out.error() != QFileDevice::NoError) {
        result.status = QStringLiteral("Cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(target), out.errorString());
    } else if (!joined) {
        return std::nullopt;
    } else if (replaceEncoderTarget(output, target, problem)) {
        result.succeeded = true;
    } else {
        result.status = problem;
    }
    return result;
}

EncoderResult ParallelEncoder::finish(const std::vector<qint64>& pieceEnds,
                                      std::chrono::milliseconds timeLimit,
                                      const EncoderHooks& hooks)
{
    WavLayout layout;
    const std::optional<PartPlan> parts = plan(pieceEnds, layout);
    // Planning refused: one encoder does it all.
    if (!parts)
        return oneEncoder(timeLimit, hooks);
    // The stop request is checked before any part runs.
    if (hooks.shouldStop && hooks.shouldStop())
        return {false, kEncoderStopped};
    const QString target = QFileInfo(m_job.mp3Path).absoluteFilePath();
    const QString output = m_folder->filePath(QStringLiteral("joined.mp3"));

    const PartsRun ran = run(*parts, layout, timeLimit, hooks);
    EncoderResult result;
    if (ran.failedPart) {
        result.status = ran.failedPart->failure(m_job.wavPath, target);
    } else if (ran.interrupted) {
        // Interrupted without a failed part: the wait's result tells a timeout from a stop.
        result.status = ran.waited == WaitResult::TimedOut ? kEncoderTimeout : kEncoderStopped;
    } else if (const std::optional<EncoderResult> joined = join(*parts, output, target)) {
        result = *joined;
    } else {
        // Parts that cannot be joined are made again as one.
        QFile::remove(output);
        return oneEncoder(timeLimit, hooks);
    }
    if (result.succeeded) {
        // On success, lame's last message from the last part becomes the status.
        const QStringList said = m_encoders.back()->output.messages();
        result.status = said.isEmpty() ? QString() : said.last();
    }
    // The joined file is removed whether or not it replaced the target.
    QFile::remove(output);
    stopAll();
    return result;
}

EncoderResult RunParallelEncoder(const EncoderJob& job, int parts,
                                 const std::vector<qint64>& pieceEnds,
                                 std::chrono::milliseconds timeLimit, const EncoderHooks& hooks)
{
    // A short-lived encoder, whose destructor stops any part still running.
    ParallelEncoder encoder(job, parts);
    return encoder.finish(pieceEnds, timeLimit, hooks);
}

} // namespace korvo
