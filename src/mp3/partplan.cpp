/*
 * Plans how a WAV is split among encoders so that their MP3 files can be joined frame for frame.
 * probeMp3Grid runs lame on a little silence to learn the output sample rate and samples per frame
 * it chooses. planParts then makes each part run past its cut, so that neighbours overlap by a few
 * MP3 frames, and starts each later part on an input sample that falls on the whole file's frame
 * grid. The candidate slots around each cut leave the choice of the exact joining frame to a later
 * step.
 */
#include "mp3/partplan.h"

#include "mp3/mp3frames.h"

#include <QByteArrayView>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace korvo {

namespace {

constexpr int kSearchRadius = 3; // candidate slots on either side of a cut
constexpr int kWarmUpFrames = 3; // frames an encoder needs before its sound counts
constexpr int kTailFrames = 4;   // frames an encoder runs on past its last slot
// The limit both for lame starting and for lame finishing in the probe.
constexpr int kProbeLimitMs = 10000;

} // namespace

QByteArray partWavHeader(const WavLayout& layout, qint64 dataBytes)
{
    // Every part gets the same plain format record and pad byte, so each looks to lame like a
    // complete WAV of dataBytes sound bytes.
    return wavHeader(pcmFormatRecord(layout.sampleRate, qint16(layout.channels), layout.bits,
                                     FormatRecordSize::Plain),
                     dataBytes, WavPadByte::Present);
}

bool probeMp3Grid(const QString& program, const QString& quality, const WavLayout& layout,
                  Mp3Grid& grid)
{
    const qint64 frames = 4 * 1152;
    QByteArray input = partWavHeader(layout, frames * layout.blockAlign);
    QProcess probe;
    probe.start(program,
                {QStringLiteral("--silent"), quality, QStringLiteral("-"), QStringLiteral("-")});
    if (!probe.waitForStarted(kProbeLimitMs))
        return false;
    // Silence is 0x80 for unsigned 8-bit samples and zero bytes otherwise.
    input.append(QByteArray(frames * layout.blockAlign, layout.bits == 8 ? char(0x80) : '\0'));
    probe.write(input);
    // Closing lame's input lets it see the end and finish.
    probe.closeWriteChannel();
    // A lame that does not finish is killed and reaped, and the probe fails.
    if (!probe.waitForFinished(kProbeLimitMs)) {
        probe.kill();
        probe.waitForFinished(-1);
        return false;
    }
    const QByteArray output = probe.readAllStandardOutput();
    // Scans byte by byte for the first spot that parses as a frame header, skipping any output
    // before it.
    for (qsizetype at = 0; at + 4 <= output.size(); ++at) {
        if (const std::optional<mp3::FrameHeader> header =
                mp3::parseHeader(QByteArrayView(output).sliced(at))) {
            // Only the rate and the samples per frame are learnt; decoderDelay keeps its value.
            grid.outputRate = header->sampleRate;
            grid.frameSamples = header->samples;
            return true;
        }
    }
    return false;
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
    // Frames covering the delay, rounded up, plus kWarmUpFrames: delay 1105 with 1152 samples per
    // frame gives 1 + 3 = 4.
    const qint64 warmUp = (delay + frameSamples - 1) / frameSamples + kWarmUpFrames;

    PartPlan plan;
    // The first part starts at 0 and runs to the end until a cut trims it.
    plan.parts.push_back({0, frames, 0});
    for (const qint64 cut : cuts) {
        // The whole file's frame in which the sound at cut lands once delay is added: at 44100
        // both sides, 1152 per frame and delay 1105, cut 441000 gives 383.77, rounded to 384.
        const qint64 preferred =
            std::llround((double(cut) * out / in + double(delay)) / double(frameSamples));
        // Order preferred, +1, -1, +2, -2, +3, -3, so nearer slots come first.
        std::vector<qint64> candidates{preferred};
        for (int d = 1; d <= kSearchRadius; ++d) {
            candidates.push_back(preferred + d);
            candidates.push_back(preferred - d);
        }
        plan.joinSlots.push_back(candidates);

        // The earlier part runs kTailFrames past the last candidate, back in input samples rounded
        // up plus one: (384 + 3 + 4) * 1152 - 1105 = 449327 gives end 449328, capped at frames.
        const qint64 lastSlotEnd = (preferred + kSearchRadius + kTailFrames) * frameSamples - delay;
        plan.parts.back().end = std::min(frames, (lastSlotEnd * in + out - 1) / out + 1);
        // The later part starts warmUp frames before the first candidate, so its encoder has
        // settled by any slot chosen; never before frame 0.
        const qint64 firstSlot = std::max<qint64>(0, preferred - kSearchRadius - warmUp);
        // Rounded down to a multiple of step so the part's frames line up with the whole's: 384 -
        // 3 - 4 = 377, and 377 * 1152 = 434304 is already a multiple.
        const qint64 begin = firstSlot * frameSamples * in / out / step * step;
        // 434304 input samples are frame 377 of the whole, well before the earlier part's end
        // 449328, which gives the overlap.
        plan.parts.push_back({begin, frames, begin * out / (in * frameSamples)});
    }
    return plan;
}

} // namespace korvo
