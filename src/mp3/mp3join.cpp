/*
 * Joins MP3 parts that were encoded with overlap into one stream, without re-encoding.
 * joinMp3Parts parses every part and refuses parts whose format or encoder delay differs from the
 * first. For each join it picks the first candidate slot where carryOver can place the later
 * part's bit reservoir at the end of the earlier part's last frame, raising that frame's bitrate
 * index if needed. Frame sizes are gathered first. Then a zeroed placeholder for the information
 * frame is written, the frames follow with a running crc16, and infoFrameFor overwrites the
 * placeholder at offset 0. Each part's Run carries its frame range and last-frame change from
 * joining to writing.
 */
#include "mp3/mp3join.h"

#include "mp3/mp3frames.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace korvo {

namespace {

using mp3::Frame;
using mp3::Stream;

// The frames one part gives, and what changes in its last one so that the next part's
// reservoir is there when the next part starts.
struct Run
{
    // Index into parts and streams.
    int part = 0;
    // The first frame index this part gives: set by the join before it, and 0 for the first part.
    qsizetype first = 0;
    qsizetype end = 0;         // one past the last frame
    int lastBitrateIndex = -1; // -1: the last frame keeps its header
    int lastDataUsed = 0;      // bytes of the last payload holding the part's own data
    QByteArray carried;        // the next part's reservoir, at the end of the last payload
};

// The reservoir a part's frame k reaches back into: the last mainDataBegin bytes of the
// payloads before it. Empty and false when it reaches before the part's first frame.
bool reservoirBefore(QByteArrayView bytes, const Stream& stream, qsizetype k, QByteArray& out)
{
    // E.g. frame k has mainDataBegin 300 and the payload before it is 200 bytes: all 200 come from
    // frame k - 1 and the last 100 from frame k - 2's payload. They are prepended so the bytes
    // stay in stream order.
    int wanted = stream.frames[k].mainDataBegin;
    out.clear();
    for (qsizetype i = k - 1; wanted > 0 && i >= 0; --i) {
        const Frame& frame = stream.frames[i];
        const int take = std::min(wanted, frame.header.payloadSize());
        const qsizetype payloadEnd = frame.offset + frame.header.size;
        // A payload ends where its frame ends, so the reservoir bytes are the tail of each
        // payload.
        out.prepend(bytes.sliced(payloadEnd - take, take).toByteArray());
        wanted -= take;
    }
    // k = 0 with a nonzero pointer, or too few payload bytes before k, leaves wanted above 0.
    return wanted == 0;
}

// Fits the reservoir of the next part's frame kB into the last frame the run gives.
bool carryOver(QByteArrayView nextBytes, const Stream& next, qsizetype kB, const Stream& own,
               Run& run)
{
    if (!reservoirBefore(nextBytes, next, kB, run.carried))
        return false;
    const Frame& last = own.frames[run.end - 1];
    // Where its own data ends, counted from its payload's start.
    run.lastDataUsed = std::max(0, last.mainDataSize - last.mainDataBegin);
    // The carried bytes go last in the frame. The next part's frame kB reaches back exactly
    // carried.size() payload bytes, so it finds them directly before its own payload.
    const int needed = run.lastDataUsed + int(run.carried.size());
    run.lastBitrateIndex = -1;
    if (last.header.payloadSize() >= needed)
        return true;
    // Tries larger bitrate indices up to 14. E.g. when 450 bytes are needed and the payload is
    // 381, it takes the first index whose frame, less header and side info, holds 450. It fails
    // when even index 14 is too small.
    for (int index = last.header.bitrateIndex + 1; index < 15; ++index) {
        if (mp3::frameSizeFor(last.header, index) - last.header.payloadOffset() >= needed) {
            run.lastBitrateIndex = index;
            return true;
        }
    }
    return false;
}

// The information frame of the first part, rewritten for the joined stream.
QByteArray infoFrameFor(QByteArrayView firstBytes, const mp3::InfoFrame& info,
                        const std::vector<qint64>& frameSizes, int padding, quint16 musicCrc)
{
    // Starts from the first part's own information frame, so its size, header and any fields not
    // rewritten here are kept.
    QByteArray frame = firstBytes.sliced(info.offset, info.header.size).toByteArray();
    char* data = frame.data();
    const qint64 frames = qint64(frameSizes.size());
    // The byte count covers the information frame itself plus every audio frame.
    qint64 total = frame.size();
    for (const qint64 size : frameSizes)
        total += size;
    qsizetype at = info.xingOffset + 8;
    if (info.flags & mp3::xing::kFramesFlag) {
        qToBigEndian<quint32>(quint32(frames), data + at);
        at += 4;
    }
    if (info.flags & mp3::xing::kBytesFlag) {
        qToBigEndian<quint32>(quint32(total), data + at);
        at += 4;
    }
    if (info.flags & mp3::xing::kTocFlag) {
        // Entry i: where the frame at i % of the playing time starts, in 256ths of the file.
        qint64 offset = frame.size();
        qint64 frameIndex = 0;
        for (int i = 0; i < mp3::xing::kTocEntries; ++i) {
            const qint64 wanted = frames * i / mp3::xing::kTocEntries;
            for (; frameIndex < wanted; ++frameIndex)
                offset += frameSizes[size_t(frameIndex)];
            // Clamped to 255, because each entry is one byte.
            data[at + i] = char(std::min<qint64>(255, offset * 256 / total));
        }
    }
    if (info.lameOffset >= 0) {
        char* lame = data + info.lameOffset;
        // Each part measured its own loudness; none of them speaks for the whole.
        std::memset(lame + mp3::lame::kPeak, 0, 4 + 2 + 2);
        // The delay is the first part's, which every part was checked to share; the padding comes
        // from the caller.
        const int delay = info.encoderDelay;
        lame[mp3::lame::kDelays] = char(delay >> 4);
        // Repacks the two 12-bit values into three bytes, the same way parseStream unpacks them.
        lame[mp3::lame::kDelays + 1] = char((delay & 0xF) << 4 | (padding >> 8));
        lame[mp3::lame::kDelays + 2] = char(padding & 0xFF);
        qToBigEndian<quint32>(quint32(total), lame + mp3::lame::kMusicLength);
        qToBigEndian<quint16>(musicCrc, lame + mp3::lame::kMusicCrc);
        // The tag CRC covers the whole frame up to its own field, so it is computed after every
        // other field is written.
        const qsizetype checked = info.lameOffset + mp3::lame::kTagCrc;
        qToBigEndian<quint16>(mp3::crc16(QByteArrayView(data, checked)), lame + mp3::lame::kTagCrc);
    }
    return frame;
}

} // namespace

bool joinMp3Parts(const std::vector<Mp3Part>& parts,
                  const std::vector<std::vector<qint64>>& joinSlots, QIODevice& out,
                  QString& problem)
{
    // One list of candidate slots is needed for each pair of neighbouring parts.
    if (parts.empty() || joinSlots.size() != parts.size() - 1) {
        problem = QStringLiteral("The MP3 parts and their joins do not match.");
        return false;
    }
    std::vector<Stream> streams(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        // A part with only an information frame is refused too: it has no audio frames to give.
        if (!mp3::parseStream(parts[i].bytes, streams[i]) || streams[i].frames.empty()) {
            problem =
                QStringLiteral("Part %1 of the MP3 file is not a layer III stream.").arg(i + 1);
            return false;
        }
        const Stream& first = streams.front();
        const mp3::FrameHeader& a = first.frames.front().header;
        const mp3::FrameHeader& b = streams[i].frames.front().header;
        const int delay = first.info ? first.info->encoderDelay : -1;
        const int ownDelay = streams[i].info ? streams[i].info->encoderDelay : -1;
        // Each part is compared with the first. Encoder delays must match, or both parts must lack
        // one, because only the first part's delay is written. Parts with CRC-protected frames are
        // refused.
        if (a.version != b.version || a.sampleRate != b.sampleRate || a.mono != b.mono ||
            delay != ownDelay || b.crc) {
            problem = QStringLiteral("Part %1 of the MP3 file has another format.").arg(i + 1);
            return false;
        }
    }

    std::vector<Run> runs(parts.size());
    for (size_t i = 0; i < parts.size(); ++i) {
        runs[i].part = int(i);
        runs[i].end = qsizetype(streams[i].frames.size());
    }
    // Joins go left to right: each join fixes the later part's first frame, and that frame bounds
    // the next join.
    for (size_t j = 0; j + 1 < parts.size(); ++j) {
        Run& earlier = runs[j];
        Run& later = runs[j + 1];
        bool joined = false;
        for (const qint64 candidate : joinSlots[j]) {
            // Slots are frame numbers in the whole stream; e.g. candidate 1000 with firstSlots 0
            // and 950 gives kA 1000 and kB 50.
            const qint64 kA = candidate - parts[j].firstSlot;
            const qint64 kB = candidate - parts[j + 1].firstSlot;
            // The earlier part must still give at least one frame after its own first, and kB must
            // be one of the later part's frames.
            if (kA <= earlier.first || kA > qint64(streams[j].frames.size()) || kB < 0 ||
                kB >= qint64(streams[j + 1].frames.size()))
                continue;
            // carryOver reads the last frame through end, so end is set before the call; a failing
            // candidate leaves it for the next candidate to overwrite.
            earlier.end = qsizetype(kA);
            if (carryOver(parts[j + 1].bytes, streams[j + 1], qsizetype(kB), streams[j], earlier)) {
                later.first = qsizetype(kB);
                joined = true;
                break;
            }
        }
        if (!joined) {
            problem =
                QStringLiteral("The MP3 parts %1 and %2 cannot be joined.").arg(j + 1).arg(j + 2);
            return false;
        }
    }

    // Sizes first: the information frame at the start needs them.
    std::vector<qint64> frameSizes;
    for (const Run& run : runs) {
        const Stream& stream = streams[size_t(run.part)];
        for (qsizetype k = run.first; k < run.end; ++k) {
            // Only a last frame with a raised bitrate changes size; it gets frameSizeFor's size,
            // without padding.
            const bool changed = k == run.end - 1 && run.lastBitrateIndex >= 0;
            frameSizes.push_back(
                changed ? mp3::frameSizeFor(stream.frames[size_t(k)].header, run.lastBitrateIndex)
                        : stream.frames[size_t(k)].header.size);
        }
    }

    const Stream& head = streams.front();
    // Zero bytes the size of the information frame keep the audio at its final offsets until the
    // real frame can be written.
    const QByteArray placeholder =
        head.info ? QByteArray(head.info->header.size, '\0') : QByteArray();
    bool written = out.seek(0) && out.write(placeholder) == placeholder.size();
    quint16 musicCrc = 0;
    // The music CRC runs over the audio bytes in write order, chained from one call to the next.
    // written stays false after the first failed write.
    const auto write = [&](QByteArrayView bytes) {
        musicCrc = mp3::crc16(bytes, musicCrc);
        written = written && out.write(bytes.data(), bytes.size()) == bytes.size();
    };
    for (const Run& run : runs) {
        const QByteArrayView bytes = parts[size_t(run.part)].bytes;
        const Stream& stream = streams[size_t(run.part)];
        // The last part's run neither carries bytes nor changes its last frame, so all its frames
        // are copied as they are.
        const bool carries = !run.carried.isEmpty() || run.lastBitrateIndex >= 0;
        const qsizetype plainEnd = carries ? run.end - 1 : run.end;
        if (plainEnd > run.first) {
            const qsizetype from = stream.frames[size_t(run.first)].offset;
            const Frame& lastPlain = stream.frames[size_t(plainEnd - 1)];
            // The frames lie back to back in the part, so the unchanged ones go out as one slice.
            write(bytes.sliced(from, lastPlain.offset + lastPlain.header.size - from));
        }
        if (!carries)
            continue;
        const Frame& last = stream.frames[size_t(run.end - 1)];
        const int size = run.lastBitrateIndex >= 0
                             ? mp3::frameSizeFor(last.header, run.lastBitrateIndex)
                             : last.header.size;
        QByteArray frame(size, '\0');
        const int payloadAt = last.header.payloadOffset();
        // Copies the header, side info and the frame's own main data; the rest stays zero until
        // the carried bytes fill the tail.
        std::memcpy(frame.data(), bytes.data() + last.offset, size_t(payloadAt + run.lastDataUsed));
        if (run.lastBitrateIndex >= 0)
            mp3::setBitrateIndex(frame.data(), run.lastBitrateIndex);
        std::memcpy(frame.data() + size - run.carried.size(), run.carried.constData(),
                    size_t(run.carried.size()));
        write(frame);
    }
    if (head.info) {
        // The padding at the stream's end is the last part's.
        const int padding = streams.back().info ? streams.back().info->encoderPadding : 0;
        const QByteArray info =
            infoFrameFor(parts.front().bytes, *head.info, frameSizes, padding, musicCrc);
        // Rewinds and overwrites the placeholder once the sizes and the CRC are final.
        written = written && out.seek(0) && out.write(info) == info.size();
    }
    if (!written) {
        problem = out.errorString();
        return false;
    }
    return true;
}

} // namespace korvo
