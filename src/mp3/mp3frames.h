#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <vector>

namespace korvo::mp3 {

// One MPEG audio layer III frame header.
struct FrameHeader
{
    int version = 0; // 1: MPEG-1, 2: MPEG-2, 3: MPEG-2.5
    int sampleRate = 0;
    int bitrateIndex = 0;
    bool crc = false;
    bool padding = false;
    bool mono = false;
    int size = 0;              // the whole frame in bytes
    int samples = 0;           // per channel
    int sideInfoSize = 0;      // after the 4 header bytes (and the CRC, when there is one)
    int mainDataBeginBits = 0; // width of the reservoir pointer

    // The first byte of the main data area, from the frame's start.
    int payloadOffset() const
    {
        return 4 + (crc ? 2 : 0) + sideInfoSize;
    }
    int payloadSize() const
    {
        return size - payloadOffset();
    }
};

// A layer III header at bytes (at least 4 of them); none for anything else, free format
// included.
std::optional<FrameHeader> parseHeader(QByteArrayView bytes);
// The frame size this header would have with another bitrate index and no padding byte.
int frameSizeFor(const FrameHeader& header, int bitrateIndex);
// bytes[0..3] with another bitrate index and no padding.
void setBitrateIndex(char* header, int bitrateIndex);

// An audio frame's place in its file and its use of the bit reservoir.
struct Frame
{
    qsizetype offset = 0;
    FrameHeader header;
    int mainDataBegin = 0; // bytes before its payload where its main data starts
    int mainDataSize = 0;  // bytes its main data takes (the last one possibly in part)
};

// The encoder's information frame: counts, seek table and the encoder's own fields.
struct InfoFrame
{
    qsizetype offset = 0;
    FrameHeader header;
    qsizetype xingOffset = 0; // "Xing" or "Info", from the frame's start
    quint32 flags = 0;
    // From the LAME extension, when there is one.
    qsizetype lameOffset = -1;
    int encoderDelay = -1;
    int encoderPadding = -1;
};

// An MP3 file as a row of frames: ID3 tags around them are left out.
struct Stream
{
    std::optional<InfoFrame> info;
    std::vector<Frame> frames; // the audio frames
    qsizetype end = 0;         // where the last frame ends
};

// Reads the frames of an MP3 file. False when anything but a whole row of layer III frames
// of one format lies between the tags.
bool parseStream(QByteArrayView bytes, Stream& stream);

// The CRC-16 (polynomial 0x8005, reflected) the LAME extension uses for its checks.
quint16 crc16(QByteArrayView bytes, quint16 crc = 0);

// Offsets of the fields of a Xing/Info frame from the start of "Xing".
namespace xing {
constexpr quint32 kFramesFlag = 0x1;
constexpr quint32 kBytesFlag = 0x2;
constexpr quint32 kTocFlag = 0x4;
constexpr quint32 kScaleFlag = 0x8;
constexpr int kTocEntries = 100;
} // namespace xing

// Offsets inside the LAME extension, from its "LAME" string.
namespace lame {
constexpr int kPeak = 11;
constexpr int kRadioGain = 15;
constexpr int kAudiophileGain = 17;
constexpr int kDelays = 21;
constexpr int kMusicLength = 28;
constexpr int kMusicCrc = 32;
constexpr int kTagCrc = 34;
constexpr int kSize = 36;
} // namespace lame

} // namespace korvo::mp3
