/*
 * Parses MPEG layer III files into frames, and supplies the pieces a joiner uses to rewrite them.
 * parseStream skips an ID3v2 tag at the start and a 128-byte ID3v1 tag at the end, then walks from
 * header to header. parseHeader gives each frame's size and layout. The very first frame may be a
 * Xing/Info frame, from which the LAME delay and padding are read; every other frame goes through
 * readSideInfo for its reservoir pointer and main data length. frameSizeFor and setBitrateIndex
 * let a caller grow a frame by raising its bitrate index, and crc16 chains over pieces when each
 * result is passed back as crc.
 */
#include "mp3/mp3frames.h"

#include <QtEndian>

#include <array>

namespace korvo::mp3 {

namespace {

// Kilobits per second by bitrate index. parseHeader refuses index 15, so 15 entries cover every
// index it lets through.
constexpr std::array<int, 15> kBitratesMpeg1 = {0,   32,  40,  48,  56,  64,  80, 96,
                                                112, 128, 160, 192, 224, 256, 320};
constexpr std::array<int, 15> kBitratesMpeg2 = {0,  8,  16, 24,  32,  40,  48, 56,
                                                64, 80, 96, 112, 128, 144, 160};
// Rows by version (MPEG-1, 2, 2.5), columns by the header's sample rate index.
constexpr int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};

quint8 byteAt(QByteArrayView bytes, qsizetype i)
{
    return quint8(bytes[i]);
}

quint32 bigEndian32(QByteArrayView bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.data() + at);
}

// Reads the side information bit by bit, most significant first.
class BitReader
{
public:
    explicit BitReader(QByteArrayView bytes) : m_bytes(bytes) {}

    // Reads count bits across byte boundaries, most significant first; e.g. the bits 1, 0, 1 give
    // 5.
    int take(int count)
    {
        int value = 0;
        for (int i = 0; i < count; ++i, ++m_bit) {
            const int bit = (byteAt(m_bytes, m_bit / 8) >> (7 - m_bit % 8)) & 1;
            value = value << 1 | bit;
        }
        return value;
    }
    void skip(int count)
    {
        m_bit += count;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_bit = 0;
};

// The reservoir pointer and the main data length from the side information.
void readSideInfo(QByteArrayView sideInfo, const FrameHeader& header, Frame& frame)
{
    BitReader bits(sideInfo);
    const int channels = header.mono ? 1 : 2;
    const bool mpeg1 = header.version == 1;
    // The reservoir pointer is 9 bits in MPEG-1 and 8 otherwise, as parseHeader set
    // mainDataBeginBits.
    frame.mainDataBegin = bits.take(header.mainDataBeginBits);
    // Skips the private bits and, in MPEG-1 only, four scfsi bits per channel: MPEG-1 stereo skips
    // 3 + 8 = 11 bits.
    if (mpeg1)
        bits.skip((header.mono ? 5 : 3) + 4 * channels);
    else
        bits.skip(header.mono ? 1 : 2);
    const int granules = mpeg1 ? 2 : 1;
    qint64 mainDataBits = 0;
    for (int granule = 0; granule < granules; ++granule) {
        for (int channel = 0; channel < channels; ++channel) {
            mainDataBits += bits.take(12);
            // big_values, global_gain, scalefac_compress, the block fields (22 bits after
            // the window switching flag either way), then preflag (MPEG-1 only),
            // scalefac_scale and count1table_select.
            bits.skip(9 + 8 + (mpeg1 ? 4 : 9) + 1 + 22 + (mpeg1 ? 3 : 2));
        }
    }
    // The part2_3_length sums are in bits and are rounded up to whole bytes; e.g. 3001 bits give
    // 376 bytes.
    frame.mainDataSize = int((mainDataBits + 7) / 8);
}

// Each ID3v2 size byte carries 7 bits. E.g. size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so 267
// bytes with the 10-byte header and 277 with a footer. Returns 0 when there is no tag, so parsing
// starts at byte 0.
qsizetype id3v2Size(QByteArrayView bytes)
{
    if (bytes.size() < 10 || !bytes.startsWith("ID3"))
        return 0;
    qsizetype size = 0;
    for (int i = 6; i < 10; ++i)
        size = size << 7 | (byteAt(bytes, i) & 0x7F);
    const bool footer = byteAt(bytes, 5) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// The bitrate may change from frame to frame; only these fields must match across one stream.
bool sameFormat(const FrameHeader& a, const FrameHeader& b)
{
    return a.version == b.version && a.sampleRate == b.sampleRate && a.mono == b.mono;
}

} // namespace

std::optional<FrameHeader> parseHeader(QByteArrayView bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    const quint32 word = bigEndian32(bytes, 0);
    // Sync needs the top 11 bits all set.
    if ((word >> 21) != 0x7FF)
        return std::nullopt;
    const int versionBits = (word >> 19) & 3;
    const int layerBits = (word >> 17) & 3;
    const int bitrateIndex = (word >> 12) & 0xF;
    const int rateIndex = (word >> 10) & 3;
    // Rejects the reserved version, any layer but III, free format (index 0), index 15 and the
    // reserved sample rate.
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
        rateIndex == 3)
        return std::nullopt;
    FrameHeader header;
    // Version bits 3, 2 and 0 map to 1, 2 and 3.
    header.version = versionBits == 3 ? 1 : versionBits == 2 ? 2 : 3;
    header.sampleRate = kRates[header.version - 1][rateIndex];
    header.bitrateIndex = bitrateIndex;
    // The protection bit is 0 when a 16-bit CRC follows the header.
    header.crc = ((word >> 16) & 1) == 0;
    header.padding = (word >> 9) & 1;
    // Channel mode 3 is single channel; the other three modes carry two channels.
    header.mono = ((word >> 6) & 3) == 3;
    const bool mpeg1 = header.version == 1;
    header.samples = mpeg1 ? 1152 : 576;
    header.sideInfoSize = mpeg1 ? (header.mono ? 17 : 32) : (header.mono ? 9 : 17);
    header.mainDataBeginBits = mpeg1 ? 9 : 8;
    // E.g. MPEG-1 at 128 kbps and 44100 Hz: 144000 * 128 / 44100 = 417 bytes, or 418 with padding.
    header.size = frameSizeFor(header, bitrateIndex) + (header.padding ? 1 : 0);
    return header;
}

int frameSizeFor(const FrameHeader& header, int bitrateIndex)
{
    const bool mpeg1 = header.version == 1;
    const int kbps = (mpeg1 ? kBitratesMpeg1 : kBitratesMpeg2)[bitrateIndex];
    // MPEG-2 and 2.5 frames hold half the samples (576), hence half the factor.
    return (mpeg1 ? 144000 : 72000) * kbps / header.sampleRate;
}

void setBitrateIndex(char* header, int bitrateIndex)
{
    // The mask 0x0D keeps byte 2's sample rate bits and private bit. It clears the old bitrate
    // index and the padding bit, so the header matches the size frameSizeFor gives.
    header[2] = char((quint8(header[2]) & 0x0D) | (bitrateIndex << 4));
}

bool parseStream(QByteArrayView bytes, Stream& stream)
{
    stream = Stream();
    qsizetype position = id3v2Size(bytes);
    qsizetype end = bytes.size();
    // A trailing ID3v1 tag is cut off so that the frame walk stops before it.
    if (end - position >= 128 && bytes.sliced(end - 128, 3) == "TAG")
        end -= 128;
    while (position < end) {
        const std::optional<FrameHeader> header = parseHeader(bytes.sliced(position));
        // A byte run that is not a whole frame, or a frame too small for its own header and side
        // info, fails the whole stream; there is no resync.
        if (!header || position + header->size > end || header->size < header->payloadOffset())
            return false;
        const QByteArrayView frameBytes = bytes.sliced(position, header->size);
        // Frames are compared with the first audio frame, so an information frame takes no part in
        // this check.
        if (!stream.frames.empty() && !sameFormat(stream.frames.front().header, *header))
            return false;
        const qsizetype xingAt = header->payloadOffset();
        // Only the very first frame may be an information frame; a later "Xing" or "Info" frame is
        // read as audio.
        const bool first = stream.frames.empty() && !stream.info;
        if (first && header->size >= xingAt + 8 &&
            (frameBytes.sliced(xingAt, 4) == "Xing" || frameBytes.sliced(xingAt, 4) == "Info")) {
            InfoFrame info;
            info.offset = position;
            info.header = *header;
            info.xingOffset = xingAt;
            info.flags = bigEndian32(frameBytes, xingAt + 4);
            // Each optional field follows the flags only when its flag is set, in this order, so
            // the LAME extension's place depends on all four flags.
            qsizetype at = xingAt + 8;
            at += (info.flags & xing::kFramesFlag) ? 4 : 0;
            at += (info.flags & xing::kBytesFlag) ? 4 : 0;
            at += (info.flags & xing::kTocFlag) ? xing::kTocEntries : 0;
            at += (info.flags & xing::kScaleFlag) ? 4 : 0;
            if (at + lame::kSize <= header->size && frameBytes.sliced(at, 4) == "LAME") {
                info.lameOffset = at;
                const qsizetype delays = at + lame::kDelays;
                // Delay and padding are two 12-bit numbers packed into three bytes; e.g. 0x24 0x02
                // 0x40 give delay 0x240 = 576 and padding 0x240 = 576.
                info.encoderDelay =
                    byteAt(frameBytes, delays) << 4 | byteAt(frameBytes, delays + 1) >> 4;
                info.encoderPadding =
                    (byteAt(frameBytes, delays + 1) & 0xF) << 8 | byteAt(frameBytes, delays + 2);
            }
            stream.info = info;
        } else {
            Frame frame;
            frame.offset = position;
            frame.header = *header;
            // Side info starts after the 4 header bytes, plus 2 when there is a CRC.
            readSideInfo(frameBytes.sliced(4 + (header->crc ? 2 : 0), header->sideInfoSize),
                         *header, frame);
            stream.frames.push_back(frame);
        }
        position += header->size;
    }
    // On success the walk has stopped exactly at end, because each frame was checked to fit before
    // it.
    stream.end = position;
    return stream.info.has_value() || !stream.frames.empty();
}

quint16 crc16(QByteArrayView bytes, quint16 crc)
{
    // A whole book's frames go through it: eight bytes a step, each through its own table.
    static const std::array<std::array<quint16, 256>, 8> tables = [] {
        // Table 0 is the bytewise table for 0xA001. Table k gives a byte's effect when k more
        // bytes follow it in the block; it is built by passing table k-1's entry through one more
        // byte step.
        std::array<std::array<quint16, 256>, 8> entries{};
        for (int i = 0; i < 256; ++i) {
            quint16 value = quint16(i);
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? quint16((value >> 1) ^ 0xA001) : quint16(value >> 1);
            entries[0][size_t(i)] = value;
        }
        for (size_t k = 1; k < 8; ++k) {
            for (size_t i = 0; i < 256; ++i) {
                const quint16 before = entries[k - 1][i];
                entries[k][i] = quint16((before >> 8) ^ entries[0][before & 0xFF]);
            }
        }
        return entries;
    }();
    const auto* in = reinterpret_cast<const quint8*>(bytes.data());
    qsizetype left = bytes.size();
    for (; left >= 8; left -= 8, in += 8) {
        // The 16-bit CRC overlaps only the first two bytes of each block. Those bytes lie seven
        // and six bytes before the block's end, hence tables 7 and 6.
        const quint16 first = quint16(crc ^ (in[0] | (in[1] << 8)));
        crc = quint16(tables[7][first & 0xFF] ^ tables[6][first >> 8] ^ tables[5][in[2]] ^
                      tables[4][in[3]] ^ tables[3][in[4]] ^ tables[2][in[5]] ^ tables[1][in[6]] ^
                      tables[0][in[7]]);
    }
    // Fewer than 8 bytes remain: these go one byte at a time through table 0, which gives the same
    // CRC as the bytewise form.
    for (; left > 0; --left, ++in)
        crc = quint16((crc >> 8) ^ tables[0][(crc ^ *in) & 0xFF]);
    return crc;
}

} // namespace korvo::mp3
