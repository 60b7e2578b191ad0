#pragma once

#include "export/runencoder.h"

#include <QtGlobal>

#include <chrono>
#include <vector>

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

// Where a WAV file's sound is cut for encoders running side by side.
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

// Up to parts - 1 cuts, each in the pause after the piece end nearest to an equal share of the
// sound, every part at least minimumPart frames long. pieceEnds are sample frames, ascending.
std::vector<qint64> chooseCuts(const PcmView& pcm, int parts, const std::vector<qint64>& pieceEnds,
                               qint64 minimumPart);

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
    int decoderDelay = 1105;
};

// Parts that overlap each cut by a few frames, each starting on the MP3 frame grid, so that
// any of the candidate slots around the cut can take the later part's frames.
PartPlan planParts(qint64 frames, int inputRate, const Mp3Grid& grid,
                   const std::vector<qint64>& cuts);

// Below this length, and on one core, the MP3 is made by one encoder.
constexpr std::chrono::seconds kShortestParted{60};

// RunEncoder over all cores: the WAV is cut into at most parts stretches (in the pauses
// after the piece ends given, in sample frames), one lame per stretch runs at once, fed
// through a pipe, and their files are joined into one MP3 stream. One part, or a WAV shorter
// than kShortestParted, goes through RunEncoder. The result, the progress (the share of all
// the sound the encoders have taken), the stop request, the time limit and the files left
// behind follow RunEncoder's rules; no part file remains.
EncoderResult RunParallelEncoder(const EncoderJob& job, int parts,
                                 const std::vector<qint64>& pieceEnds,
                                 std::chrono::milliseconds timeLimit,
                                 const EncoderHooks& hooks = {});

} // namespace korvo
