#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

class QIODevice;

namespace korvo {

// One encoder's MP3 file for a stretch of a longer sound. The stretches overlap, and each
// starts on the joined stream's frame grid: its first audio frame decodes to frame slot
// firstSlot of the whole.
struct Mp3Part
{
    QByteArrayView bytes;
    qint64 firstSlot = 0;
};

// Joins the parts into one MP3 stream on out (seekable, written from its start). Between
// part i and part i + 1 the stream switches at the first slot of joinSlots[i] (candidates,
// best first) where the later part's bit reservoir can be carried over: the earlier part
// gives the frames before that slot, the later one the frames from it on. The first part's
// information frame heads the result, its counts, seek table, padding and checksums made to
// describe the whole; the parts' own information frames are dropped. False with a reason
// when the parts do not fit together (format, delay, or no candidate slot fits).
bool joinMp3Parts(const std::vector<Mp3Part>& parts,
                  const std::vector<std::vector<qint64>>& joinSlots, QIODevice& out,
                  QString& problem);

} // namespace korvo
