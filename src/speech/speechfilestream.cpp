/*
 * Writes engine audio into a WAV file. Open creates the file and writes a header whose data size
 * is 0, or unknown on a sequential device. writeSamples resamples to the file's rate when the
 * rates differ; encode then packs samples into a fixed buffer through frameSpace and commitFrames,
 * and writeBuffer and writeOut pass that buffer to the file. m_dataBytes counts the audio bytes
 * meant for the file and m_writtenBytes those that reached it; publishPosition derives the
 * reported position from the first plus the resampler's held output. Close, which the destructor
 * also calls, drains the resampler and the buffer, then completeHeader writes the final sizes.
 */
#include "speech/speechfilestream.h"

#include "core/failure.h"
#include "core/wavheader.h"
#include "platform/resampler.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

namespace korvo {

namespace {

// Big enough to keep write calls rare, small enough to hold nothing of a long text.
constexpr qsizetype kBufferBytes = 128 * 1024;
// Engine chunks are resampled in slices of this many samples to bound the scratch buffer.
constexpr qsizetype kResampleSlice = 8192;

constexpr qint64 kUnknownSize = std::numeric_limits<qint64>::max();

qint16 toInt16(qint16 sample)
{
    return sample;
}

// qRound rather than std::lrint: lrint is a library call unless errno handling is off.
qint16 toInt16(float sample)
{
    // Float samples are scaled by 32768 and clamped, so 1.0 becomes 32767 and -1.0 becomes -32768.
    return qint16(qRound(std::clamp(sample * 32768.0f, -32768.0f, 32767.0f)));
}

// 8-bit WAV data is unsigned with 128 as silence.
uchar toUInt8(qint16 sample)
{
    // Adding 128 before the shift rounds to the nearest step. 0 gives 128 (silence), 32767 gives
    // 256, clamped to 255, and -32768 gives -128 + 128 = 0.
    return uchar(std::clamp(((int(sample) + 128) >> 8) + 128, 0, 255));
}

uchar toUInt8(float sample)
{
    // A float of 1.0 gives 127 + 128 = 255, and -1.0 gives 0.
    return uchar(qRound(std::clamp(sample * 128.0f, -128.0f, 127.0f)) + 128);
}

template <typename Sample>
void encodeFrames(const Sample* in, qsizetype frames, char* out, int bits, int channels)
{
    // The input always has one channel; stereo output writes each sample into both channels.
    if (bits == 16) {
        // The plain copy serves mono only; stereo falls through to the loop below.
        if constexpr (std::is_same_v<Sample, qint16> && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
            // The engine's own format: a plain copy.
            if (channels == 1) {
                std::memcpy(out, in, size_t(frames) * sizeof(qint16));
                return;
            }
        }
        if (channels == 1) {
            for (qsizetype i = 0; i < frames; ++i)
                qToLittleEndian<qint16>(toInt16(in[i]), out + 2 * i);
        } else {
            for (qsizetype i = 0; i < frames; ++i) {
                const qint16 value = toInt16(in[i]);
                qToLittleEndian<qint16>(value, out + 4 * i);
                qToLittleEndian<qint16>(value, out + 4 * i + 2);
            }
        }
    } else {
        auto* bytes = reinterpret_cast<uchar*>(out);
        if (channels == 1) {
            for (qsizetype i = 0; i < frames; ++i)
                bytes[i] = toUInt8(in[i]);
        } else {
            for (qsizetype i = 0; i < frames; ++i)
                bytes[2 * i] = bytes[2 * i + 1] = toUInt8(in[i]);
        }
    }
}

} // namespace

template <typename Sample> void SpeechFileStream::encode(const Sample* samples, qsizetype count)
{
    if constexpr (std::is_same_v<Sample, qint16> && Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        // The engine's own format in long stretches goes to the file from where it lies: a
        // copy through the buffer would cost as much as the write.
        const qsizetype bytes = count * qsizetype(sizeof(qint16));
        // The buffer is written first so that the audio already held in it stays ahead of these
        // samples.
        if (bytes >= kBufferBytes && m_fileFormat.bitsPerSample() == 16 &&
            m_fileFormat.channels() == 1) {
            writeBuffer();
            // Raised before writeOut: on a failure, writeOut sets m_dataBytes back from
            // m_writtenBytes.
            m_dataBytes += bytes;
            writeOut(reinterpret_cast<const char*>(samples), bytes);
            return;
        }
    }
    // frameSpace may grant fewer frames than asked when the buffer is nearly full, so the loop
    // goes on until every sample is encoded.
    while (count > 0) {
        qsizetype frames = 0;
        char* out = frameSpace(count, &frames);
        encodeFrames(samples, frames, out, m_fileFormat.bitsPerSample(), m_fileFormat.channels());
        commitFrames(frames);
        samples += frames;
        count -= frames;
    }
}

SpeechFileStream::SpeechFileStream() = default;

SpeechFileStream::~SpeechFileStream()
{
    try {
        Close();
    } catch (const std::exception&) {
        // The header is as complete as the disk allowed; nobody is left to tell.
    }
}

SpeechAudioFormat& SpeechFileStream::Format()
{
    return m_format;
}

bool SpeechFileStream::isOpen() const
{
    return m_file.isOpen();
}

void SpeechFileStream::fail(const QString& reason) const
{
    throw Failure(FailureNumber::kFileAccess,
                  QStringLiteral("Cannot write the WAV file \"%1\": %2.")
                      .arg(QDir::toNativeSeparators(m_path), reason));
}

void SpeechFileStream::checkOpen() const
{
    if (!isOpen())
        throw Failure(FailureNumber::kInvalidArgument,
                      QStringLiteral("The speech file stream is not open: open a file first."));
}

void SpeechFileStream::Open(const QString& path, int mode)
{
    const QString shownPath = QDir::toNativeSeparators(path);
    // Checked before Close, so asking for a wrong mode leaves a file that is already open
    // untouched.
    if (mode != kCreateForWrite)
        throw Failure(FailureNumber::kInvalidArgument,
                      QStringLiteral("Cannot open \"%1\" in mode %2: a speech file stream can "
                                     "only be created for writing (mode %3).")
                          .arg(shownPath)
                          .arg(mode)
                          .arg(kCreateForWrite));
    // Finishes any file still open. Its failure is thrown before the new file is touched.
    Close();
    if (path.isEmpty())
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot create the WAV file: no file name given."));
    // Refused before touching anything: QFile would also fail, but with a vaguer reason.
    if (QFileInfo(path).isDir())
        throw Failure(
            FailureNumber::kFileAccess,
            QStringLiteral("Cannot create the WAV file \"%1\": it is a folder.").arg(shownPath));

    m_file.setFileName(path);
    // Unbuffered, because the stream keeps its own buffer. Truncate empties an existing file.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw Failure(FailureNumber::kFileAccess,
                      QStringLiteral("Cannot create the WAV file \"%1\": %2.")
                          .arg(shownPath, m_file.errorString()));
    m_path = path;
    // The format is copied here, so a change through Format() affects only the next file.
    m_fileFormat = m_format;
    m_resampler.reset();
    m_resamplerPending = false;
    m_buffer.resize(kBufferBytes);
    m_buffered = 0;
    m_dataBytes = 0;
    m_writtenBytes = 0;
    publishPosition();

    // A pipe or device cannot go back to the header: its sizes say "up to the end".
    const QByteArray header = waveHeader(m_fileFormat, m_file.isSequential() ? kUnknownSize : 0);
    // On a short header write, the file is closed before the throw, so isOpen() is false
    // afterwards.
    if (m_file.write(header) != header.size()) {
        const QString reason = m_file.errorString();
        m_file.close();
        fail(reason);
    }
}

void SpeechFileStream::writeSamples(const qint16* samples, qsizetype count, int sourceRate)
{
    checkOpen();
    // A count of zero or less is ignored even when samples is null.
    if (count <= 0)
        return;
    if (!samples || sourceRate <= 0)
        throw Failure(FailureNumber::kInvalidArgument,
                      QStringLiteral("Cannot write %1 samples at %2 Hz into a WAV file.")
                          .arg(count)
                          .arg(sourceRate));

    const int fileRate = m_fileFormat.sampleRate();
    if (sourceRate == fileRate) {
        // Any output the resampler still holds is written first, so it stays ahead of these
        // samples in the file.
        flushResampler();
        encode(samples, count);
        publishPosition();
        return;
    }
    // A change of source rate drains the old resampler before it is replaced.
    if (!m_resampler || m_resampler->inputRate() != sourceRate) {
        flushResampler();
        m_resampler = std::make_unique<Resampler>(sourceRate, fileRate);
    }
    m_resamplerPending = true;
    // Slices bound the size of m_resampled: 20000 samples go through as 8192, 8192 and 3616.
    for (qsizetype done = 0; done < count; done += kResampleSlice) {
        const qsizetype slice = qMin(kResampleSlice, count - done);
        m_resampled.clear();
        m_resampler->process(samples + done, slice, m_resampled);
        encode(m_resampled.constData(), m_resampled.size());
    }
    publishPosition();
}

void SpeechFileStream::flush()
{
    if (!isOpen())
        return;
    flushResampler();
    writeBuffer();
    publishPosition();
}

qint64 SpeechFileStream::Seek(qint64 offset, int origin)
{
    const qint64 position = m_position;
    // Only queries succeed: offset 0 from origin 1 or 2, or origin 0 at the current position.
    // Every other request throws.
    if ((offset == 0 && (origin == 1 || origin == 2)) || (origin == 0 && offset == position))
        return position;
    throw Failure(FailureNumber::kInvalidArgument,
                  QStringLiteral("A speech file stream only reports its position (%1 bytes); "
                                 "it cannot move to offset %2 from origin %3.")
                      .arg(position)
                      .arg(offset)
                      .arg(origin));
}

void SpeechFileStream::Close()
{
    if (!isOpen())
        return;
    QString error;
    // A failure while draining is kept, so the header is still completed and the file closed
    // before it is thrown.
    try {
        flushResampler();
        writeBuffer();
    } catch (const Failure& failure) {
        error = failure.description();
    }
    // The first error wins; a header error is reported only when draining succeeded.
    if (!completeHeader() && error.isEmpty())
        error = QStringLiteral("Cannot complete the WAV file \"%1\": %2.")
                    .arg(QDir::toNativeSeparators(m_path),
                         m_file.error() == QFileDevice::NoError
                             ? QStringLiteral("the header could not be written")
                             : m_file.errorString());
    m_file.close();
    m_resampler.reset();
    m_resamplerPending = false;
    publishPosition();
    // The buffers are released; Open sizes m_buffer again.
    m_resampled = QVector<float>();
    m_buffer = QByteArray();
    m_buffered = 0;
    if (!error.isEmpty())
        throw Failure(FailureNumber::kFileAccess, error);
}

QByteArray SpeechFileStream::waveHeader(const SpeechAudioFormat& format, qint64 dataBytes)
{
    return wavHeader(pcmFormatRecord(format.sampleRate(), qint16(format.channels()),
                                     format.bitsPerSample(), FormatRecordSize::Plain),
                     dataBytes, WavPadByte::Present);
}

char* SpeechFileStream::frameSpace(qsizetype wanted, qsizetype* granted)
{
    const int frameBytes = m_fileFormat.blockAlign();
    // Frames are 1, 2 or 4 bytes, so a 128 KiB buffer holds whole frames. Once it is full, it is
    // written out to make room.
    if (kBufferBytes - m_buffered < frameBytes)
        writeBuffer();
    *granted = qMin(wanted, (kBufferBytes - m_buffered) / frameBytes);
    return m_buffer.data() + m_buffered;
}

void SpeechFileStream::commitFrames(qsizetype frames)
{
    const qint64 bytes = qint64(frames) * m_fileFormat.blockAlign();
    m_buffered += bytes;
    m_dataBytes += bytes;
}

void SpeechFileStream::writeBuffer()
{
    const qsizetype size = m_buffered;
    // Cleared before writing, so a failed write never sends the same bytes again.
    m_buffered = 0;
    writeOut(m_buffer.constData(), size);
}

void SpeechFileStream::writeOut(const char* data, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
        // A short write is retried once more, which then reports why the disk refused.
        const qint64 written = m_file.write(data + done, size - done);
        // A write of 0 or -1 stops the loop; the failure is reported below.
        if (written <= 0)
            break;
        done += written;
        m_writtenBytes += written;
    }
    if (done == size)
        return;
    // What did not reach the disk is lost; the count goes back to what is there, in whole
    // frames, and a partial frame is cut, so that the header stays true and later audio
    // stays aligned.
    const QString reason = m_file.errorString();
    const int frameBytes = m_fileFormat.blockAlign();
    // With 4-byte frames and 10 bytes written, m_dataBytes becomes 8. The file is cut back to the
    // header plus 8 bytes and the write position moves there. If that cut fails, completeHeader
    // tries it again.
    m_dataBytes = m_writtenBytes - m_writtenBytes % frameBytes;
    if (m_writtenBytes != m_dataBytes && m_file.resize(kHeaderBytes + m_dataBytes) &&
        m_file.seek(kHeaderBytes + m_dataBytes))
        m_writtenBytes = m_dataBytes;
    publishPosition();
    fail(reason);
}

void SpeechFileStream::flushResampler()
{
    if (!m_resamplerPending)
        return;
    m_resamplerPending = false;
    m_resampled.clear();
    m_resampler->flush(m_resampled);
    encode(m_resampled.constData(), m_resampled.size());
}

void SpeechFileStream::publishPosition()
{
    // Output held in the resampler is counted as if written, so the position follows the input the
    // caller gave.
    const qint64 held = m_resamplerPending ? m_resampler->pendingOutput() : 0;
    m_position = m_dataBytes + held * m_fileFormat.blockAlign();
}

bool SpeechFileStream::completeHeader()
{
    // A sequential output already carries the unknown size, and it cannot go back to rewrite the
    // header.
    if (m_file.isSequential())
        return true;
    const qint64 dataBytes = m_dataBytes;
    // A failed write may have left part of a frame behind.
    if (m_writtenBytes > dataBytes && m_file.resize(kHeaderBytes + dataBytes))
        m_writtenBytes = dataBytes;
    bool padded = true;
    // An odd data size gets one zero pad byte after the data, and only when the file ends exactly
    // at the data. For example, 1001 bytes of 8-bit mono get a pad byte at kHeaderBytes + 1001.
    // The pad byte is not counted in the data size.
    if ((dataBytes & 1) && m_writtenBytes == dataBytes)
        padded = m_file.seek(kHeaderBytes + dataBytes) && m_file.write("\0", 1) == 1;
    const QByteArray header = waveHeader(m_fileFormat, dataBytes);
    // The header is rewritten last. The result is true only when both the header and the pad byte
    // were written.
    return m_file.seek(0) && m_file.write(header) == header.size() && padded;
}

} // namespace korvo
