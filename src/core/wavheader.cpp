/*
 * Builds and reads the headers of RIFF WAV files. pcmFormatRecord writes a little-endian PCM
 * format record. wavHeader wraps a record and a data length in the RIFF, fmt and data chunk
 * headers that come before the samples. readWavLayout walks the chunks of existing bytes to find
 * the format and the first sample. Reading accepts only 8- or 16-bit PCM with one or two channels.
 */
#include "core/wavheader.h"

#include <QtEndian>

#include <algorithm>

namespace korvo {

namespace {

constexpr quint16 kPcmTag = 1;
constexpr quint16 kExtensibleTag = 0xFFFE;
constexpr qint64 kLargestChunkSize = 0xFFFFFFFFLL;

void appendLittle32(QByteArray& bytes, quint32 value)
{
    char le[4];
    qToLittleEndian<quint32>(value, le);
    bytes.append(le, 4);
}

quint32 little32(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.data() + at);
}

quint16 little16(QByteArrayView bytes, qsizetype at)
{
    return qFromLittleEndian<quint16>(bytes.data() + at);
}

} // namespace

QByteArray pcmFormatRecord(qint32 sampleRate, qint16 channels, int bits, FormatRecordSize size)
{
    // With two channels at 16 bits the block align is 4, so 44100 Hz gives a byte rate of 176400.
    const int blockAlign = channels * bits / 8;
    // The enum's value sets the record's length. Bytes after the sixteen written here stay zero.
    QByteArray record(int(size), '\0');
    auto* bytes = reinterpret_cast<uchar*>(record.data());
    qToLittleEndian<quint16>(kPcmTag, bytes);
    qToLittleEndian<quint16>(quint16(channels), bytes + 2);
    qToLittleEndian<quint32>(quint32(sampleRate), bytes + 4);
    qToLittleEndian<quint32>(quint32(qint64(sampleRate) * blockAlign), bytes + 8);
    qToLittleEndian<quint16>(quint16(blockAlign), bytes + 12);
    qToLittleEndian<quint16>(quint16(bits), bytes + 14);
    return record;
}

qint64 wavHeaderSize(const QByteArray& formatRecord)
{
    // The 28 bytes are "RIFF", its size, "WAVEfmt ", the record size, "data" and its size:
    // 4+4+8+4+4+4.
    return 28 + formatRecord.size();
}

QByteArray wavHeader(const QByteArray& formatRecord, qint64 dataBytes, WavPadByte pad)
{
    dataBytes = std::max<qint64>(dataBytes, 0);
    const qint64 headerSize = wavHeaderSize(formatRecord);
    const qint64 padBytes = pad == WavPadByte::Present ? (dataBytes & 1) : 0;
    quint32 riffSize = 0xFFFFFFFFu;
    quint32 dataSize = 0xFFFFFFFFu;
    // With a 16-byte record the header is 44 bytes. 1001 data bytes with a pad then give a RIFF
    // size of 36+1001+1 = 1038 and a data size of 1001. If the total would not fit in 32 bits,
    // both sizes stay 0xFFFFFFFF.
    if (dataBytes <= kLargestChunkSize - (headerSize - 8) - padBytes) {
        riffSize = quint32(headerSize - 8 + dataBytes + padBytes);
        dataSize = quint32(dataBytes);
    }
    QByteArray header;
    header.reserve(int(headerSize));
    header.append("RIFF", 4);
    appendLittle32(header, riffSize);
    header.append("WAVEfmt ", 8);
    appendLittle32(header, quint32(formatRecord.size()));
    header.append(formatRecord);
    header.append("data", 4);
    appendLittle32(header, dataSize);
    return header;
}

bool readWavLayout(QByteArrayView bytes, WavLayout& layout, QString& problem)
{
    layout = WavLayout();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.sliced(8, 4) != "WAVE") {
        problem = QStringLiteral("This is not a WAV file.");
        return false;
    }
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArrayView id = bytes.sliced(at, 4);
        const qint64 size = little32(bytes, at + 4);
        const qsizetype body = at + 8;
        if (id == "fmt " && size >= 16 && body + 16 <= bytes.size()) {
            const int tag = little16(bytes, body);
            layout.channels = little16(bytes, body + 2);
            layout.sampleRate = int(little32(bytes, body + 4));
            layout.blockAlign = little16(bytes, body + 12);
            layout.bits = little16(bytes, body + 14);
            // A later fmt chunk overwrites the fields and the verdict. Because channels ≥ 1 and
            // bits is 8 or 16, blockAlign is never zero when the frame count divides by it.
            haveFormat = (tag == kPcmTag || tag == kExtensibleTag) &&
                         (layout.bits == 8 || layout.bits == 16) && layout.channels >= 1 &&
                         layout.channels <= 2 &&
                         layout.blockAlign == layout.channels * layout.bits / 8 &&
                         layout.sampleRate > 0;
        } else if (id == "data") {
            // A data chunk that comes before a valid fmt chunk ends the search with failure.
            if (!haveFormat)
                break;
            layout.dataOffset = body;
            // A data chunk cut short by the end of the bytes counts only the bytes present, in
            // whole frames.
            const qint64 present = std::min<qint64>(size, bytes.size() - body);
            layout.frames = present / layout.blockAlign;
            return true;
        }
        // Chunks with an odd size are followed by one pad byte, which is skipped.
        at = body + size + (size & 1);
    }
    problem = QStringLiteral("The WAV file holds no 8-bit or 16-bit PCM sound.");
    return false;
}

} // namespace korvo
