#pragma once

#include "core/wavheader.h"

#include <QString>
#include <QtGlobal>

#include <vector>

namespace korvo {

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

// What lame (program) makes of this format at this quality, learnt from a little silence:
// it may choose a lower sample rate. False when lame does not answer.
bool probeMp3Grid(const QString& program, const QString& quality, const WavLayout& layout,
                  Mp3Grid& grid);

// The header in front of a stretch of sound fed to lame: the one the renderer writes.
QByteArray partWavHeader(const WavLayout& layout, qint64 dataBytes);

} // namespace korvo
