#pragma once

#include "core/longoperation.h"
#include "core/wavheader.h"
#include "mp3/partplan.h"
#include "mp3/runencoder.h"

#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace korvo {

struct PartEncoder;
class WorkFolder;

// Below this length, and on one core, the MP3 is made by one encoder.
constexpr std::chrono::seconds kShortestParted{60};
// More encoders than this gain little: the joins and the feeding start to count.
constexpr int kMostEncoderParts = 8;
// No stretch is shorter than this.
constexpr std::chrono::seconds kShortestPart{5};

// RunEncoder over all cores. The WAV is cut into at most parts stretches, in the pauses after
// the piece ends given, one lame per stretch runs at once, fed through a pipe, and their files
// are joined into one MP3 stream. The encoders start while the WAV is still being written: the
// first on what is there, the others as the sound reaches their stretches, which are cut from
// the length the text is expected to give, so that encoding works beside the renderers on
// every core. One part, or a WAV shorter than kShortestParted, goes through RunEncoder. The
// result, the progress (the share of all the sound the encoders have taken), the stop request,
// the time limit and the files left behind follow RunEncoder's rules; no part file remains
// once the object is gone.
class ParallelEncoder
{
public:
    ParallelEncoder(EncoderJob job, int parts);
    ~ParallelEncoder();

    ParallelEncoder(const ParallelEncoder&) = delete;
    ParallelEncoder& operator=(const ParallelEncoder&) = delete;

    // The WAV file has been created in this format and is being written: the first stretch's
    // encoder starts on what is there. Nothing happens for one part, or without lame.
    void startEarly(int sampleRate, int channels, int bits);
    // The WAV file has grown: its pieces end at pieceEnds (sample frames, ascending), which is
    // share (0..1) of the text. The encoders are fed, and the next stretch starts once the
    // sound has reached it.
    void soundAdded(const std::vector<qint64>& pieceEnds = {}, double share = 0);
    // The WAV file is complete: encodes the rest and joins the parts. pieceEnds are sample
    // frames, ascending.
    EncoderResult finish(const std::vector<qint64>& pieceEnds, std::chrono::milliseconds timeLimit,
                         const EncoderHooks& hooks = {});

    const QString& wavPath() const;

private:
    // How the parts' encoders ended.
    struct PartsRun
    {
        WaitResult waited = WaitResult::Done;
        bool interrupted = false;
        PartEncoder* failedPart = nullptr;
    };

    EncoderResult oneEncoder(std::chrono::milliseconds timeLimit, const EncoderHooks& hooks);
    bool prepareParts();
    PartEncoder& addPart(qint64 begin, qint64 end);
    void stopAll();
    // Reads where the sound starts, once the renderer has written the header.
    bool readDataOffset();
    // Starts the next stretches whose start the sound has reached: the stretch being encoded
    // last keeps an equal share of what is still to encode with those not started yet. The
    // WAV holds written frames of the expected ones (all of them when complete).
    void cutAhead(const std::vector<qint64>& pieceEnds, qint64 written, qint64 expected,
                  bool complete);
    // The stretches of the finished WAV, whose layout is read into layout; nothing when one
    // encoder is the better way.
    std::optional<PartPlan> plan(const std::vector<qint64>& pieceEnds, WavLayout& layout);
    // Gives every stretch of the plan its encoder and waits until all are done, one fails, a
    // stop is asked for or the time limit passes; every encoder has ended afterwards.
    PartsRun run(const PartPlan& plan, const WavLayout& layout, std::chrono::milliseconds timeLimit,
                 const EncoderHooks& hooks);
    // Joins the parts' files into output and moves it over target. Nothing when the parts do
    // not fit together.
    std::optional<EncoderResult> join(const PartPlan& plan, const QString& output,
                                      const QString& target);

    EncoderJob m_job;
    int m_parts;
    QString m_program;
    WavLayout m_format; // as announced; the file's own header decides
    Mp3Grid m_grid;
    std::unique_ptr<WorkFolder> m_folder;
    std::vector<std::unique_ptr<PartEncoder>> m_encoders;
    // Where the stretches meet, in sample frames.
    std::vector<qint64> m_cuts;
    bool m_earlyTried = false;
};

// A whole WAV file through ParallelEncoder.
EncoderResult RunParallelEncoder(const EncoderJob& job, int parts,
                                 const std::vector<qint64>& pieceEnds,
                                 std::chrono::milliseconds timeLimit,
                                 const EncoderHooks& hooks = {});

} // namespace korvo
