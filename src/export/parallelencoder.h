#pragma once

#include "export/runencoder.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace korvo {

// A WAV file's PCM data: where it is and how it is laid out.
struct WavLayout
{
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    int blockAlign = 0;
    qint64 dataOffset = 0;
    qint64 frames = 0; // sample frames in the data
};

// Reads the RIFF header of a PCM WAV file; false with a reason for anything else.
bool readWavLayout(QByteArrayView bytes, WavLayout& layout, QString& problem);

// The sample frames of a WAV file's data, read for where the sound pauses.
class PcmView
{
public:
    PcmView(const uchar* data, const WavLayout& layout) : m_data(data), m_layout(layout) {}
    // The loudest channel of a sample frame, 0..32768.
    int level(qint64 frame) const;
    const WavLayout& layout() const
    {
        return m_layout;
    }

private:
    const uchar* m_data;
    WavLayout m_layout;
};

// The middle of the pause at or nearest to around (within a second): a stretch of at least
// 20 ms without sound. around itself when there is no pause near.
qint64 pauseMiddle(const PcmView& pcm, qint64 around);

// The cuts nearest to shares (sample frames, ascending), each in the pause after the nearest
// piece end, every part at least minimumPart frames long. pieceEnds are sample frames,
// ascending.
std::vector<qint64> chooseCuts(const PcmView& pcm, const std::vector<qint64>& shares,
                               const std::vector<qint64>& pieceEnds, qint64 minimumPart);

// The encoders' stretches and where their MP3 files join.
struct EncoderPart
{
    qint64 begin = 0; // sample frames of the WAV
    qint64 end = 0;
    qint64 firstSlot = 0; // the MP3 frame its first audio frame becomes in the whole
};
struct PartPlan
{
    std::vector<EncoderPart> parts;
    std::vector<std::vector<qint64>> joinSlots; // candidates per join, best first
};

// The MP3 side of a plan: the encoder's output rate, its samples per frame, and how many
// samples a decoder puts before the sound (encoder delay plus decoder delay).
struct Mp3Grid
{
    int outputRate = 0;
    int frameSamples = 0;
    int decoderDelay = 1105; // lame's 576 and the decoder's 529
};

// Parts that overlap each cut by a few frames, each starting on the MP3 frame grid, so that
// any of the candidate slots around the cut can take the later part's frames.
PartPlan planParts(qint64 frames, int inputRate, const Mp3Grid& grid,
                   const std::vector<qint64>& cuts);

// Below this length, and on one core, the MP3 is made by one encoder.
constexpr std::chrono::seconds kShortestParted{60};
// More encoders than this gain little: the joins and the feeding start to count.
constexpr int kMostEncoderParts = 8;

struct PartEncoder;

// RunEncoder over all cores. The WAV is cut into at most parts stretches, in the pauses after
// the piece ends given, one lame per stretch runs at once, fed through a pipe, and their files
// are joined into one MP3 stream. The first stretch's encoder may start while the WAV is still
// being written, so that it works beside the renderer. One part, or a WAV shorter than
// kShortestParted, goes through RunEncoder. The result, the progress (the share of all the
// sound the encoders have taken), the stop request, the time limit and the files left behind
// follow RunEncoder's rules; no part file remains once the object is gone.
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
    // The WAV file has grown.
    void soundAdded();
    // The WAV file is complete: encodes the rest and joins the parts. pieceEnds are sample
    // frames, ascending.
    EncoderResult finish(const std::vector<qint64>& pieceEnds, std::chrono::milliseconds timeLimit,
                         const EncoderHooks& hooks = {});

    const QString& wavPath() const
    {
        return m_job.wavPath;
    }

private:
    EncoderResult oneEncoder(std::chrono::milliseconds timeLimit, const EncoderHooks& hooks);
    bool prepareParts();
    PartEncoder& addPart(qint64 begin, qint64 end);
    void stopAll();

    EncoderJob m_job;
    int m_parts;
    QString m_program;
    WavLayout m_format; // as announced; the file's own header decides
    Mp3Grid m_grid;
    std::unique_ptr<QTemporaryDir> m_folder;
    std::vector<std::unique_ptr<PartEncoder>> m_encoders;
    bool m_earlyTried = false;
};

// A whole WAV file through ParallelEncoder.
EncoderResult RunParallelEncoder(const EncoderJob& job, int parts,
                                 const std::vector<qint64>& pieceEnds,
                                 std::chrono::milliseconds timeLimit,
                                 const EncoderHooks& hooks = {});

} // namespace korvo
