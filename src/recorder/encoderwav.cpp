/*
 * Encodes capture buffers to a WAV file in three steps. Encoder_EncoderInit parses the source and
 * destination format records, opens the converter and the output file, and, with headers on,
 * writes a zeroed placeholder. Encoder_Encode passes each buffer through unchanged or through the
 * converter, then writes it within the size limit. Encoder_EncoderClose flushes the converter and
 * rewrites the header from the file's final size. An open file is the running state every call
 * checks, and refreshHeader can write an interim header between the steps.
 */
#include "recorder/encoderwav.h"

#include "core/failure.h"
#include "core/numbers.h"

#include <QInputDialog>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace korvo {

namespace {

QString rateInKilohertz(qint32 samplerate)
{
    // Rounds to a tenth of a kilohertz and drops trailing zeros: 44100 gives 441, then 44.1, shown
    // as "44.1"; 8000 gives "8".
    return QString::number(roundHalfEven(samplerate / 100.0) / 10.0, 'g', 12);
}

} // namespace

EncoderWAV::EncoderWAV()
    : m_extension(QStringLiteral("wav")), m_format(pcmFormatRecord(44100, 2)),
      m_formatID(QStringLiteral("44.100 kHz 16 Bit Stereo")), m_formatTag(QStringLiteral("PCM"))
{
}

EncoderWAV::~EncoderWAV()
{
    Encoder_EncoderClose();
}

bool EncoderWAV::WriteHeader() const
{
    return m_writeHeader;
}

void EncoderWAV::setWriteHeader(bool writeHeader)
{
    // Init writes the placeholder and Close overwrites the file's start only when this flag is
    // set, so a change mid-run would leave zeros before the data or write a header over audio.
    if (isRunning())
        throw Failure(FailureNumber::kAlreadyRunning, QStringLiteral("Encoder already running!"));
    m_writeHeader = writeHeader;
}

QString EncoderWAV::FormatTag() const
{
    return m_formatTag;
}

QString EncoderWAV::FormatID() const
{
    return m_formatID;
}

QByteArray EncoderWAV::destinationFormat() const
{
    return m_format;
}

void EncoderWAV::SetFormat(const void* wfx_ptr, qint32 wfx_len, const QString& FormatID,
                           const QString& FormatTag)
{
    if (!wfx_ptr || wfx_len < 16)
        return;
    m_format = QByteArray(static_cast<const char*>(wfx_ptr), wfx_len);
    m_formatID = FormatID;
    m_formatTag = FormatTag;
}

void EncoderWAV::SetPCMFormat(qint32 samplerate, qint16 Channels, const QString& FormatID,
                              const QString& FormatTag)
{
    QString id = FormatID;
    if (id.isEmpty())
        id = rateInKilohertz(samplerate) + QStringLiteral(" 16 Bit ") +
             (Channels == 2 ? QStringLiteral("stereo") : QStringLiteral("mono"));
    const QString tag = FormatTag.isEmpty() ? QStringLiteral("PCM") : FormatTag;
    const QByteArray record = pcmFormatRecord(samplerate, Channels);
    SetFormat(record.constData(), record.size(), id, tag);
}

QList<QPair<QByteArray, QString>> EncoderWAV::formatChoices(qint32 samplerate, qint16 Channels)
{
    QList<QPair<QByteArray, QString>> choices;
    if (samplerate <= 0 || Channels < 1 || Channels > 2)
        return choices;
    static const int rates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
    for (int rate : rates) {
        // Nine rates times two depths times two channel counts make 36 entries; 44100 at 16 bits
        // stereo reads "44.100 kHz 16 Bit Stereo".
        for (int bits : {8, 16}) {
            for (int channels : {1, 2}) {
                const QByteArray record = pcmFormatRecord(rate, qint16(channels), bits);
                const QString description =
                    QStringLiteral("%1 kHz %2 Bit %3")
                        .arg(QString::number(rate / 1000.0, 'f', 3))
                        .arg(bits)
                        .arg(channels == 2 ? QStringLiteral("Stereo") : QStringLiteral("Mono"));
                choices.append({record, description});
            }
        }
    }
    return choices;
}

qint32 EncoderWAV::SelectFormat(qint32 samplerate, qint16 Channels, QWidget* hwndOwner,
                                const QString& Title)
{
    const auto choices = formatChoices(samplerate, Channels);
    if (choices.isEmpty())
        return ChoiceFailed;
    QStringList names;
    int current = 0;
    for (const auto& choice : choices) {
        // Preselects the entry whose record equals the stored one byte for byte, or else the
        // first.
        if (choice.first == m_format)
            current = int(names.size());
        names.append(choice.second);
    }
    bool chosen = false;
    const QString name =
        QInputDialog::getItem(hwndOwner, Title, QString(), names, current, false, &chosen);
    // The descriptions are unique, so the picked text maps back to its record.
    const int index = int(names.indexOf(name));
    if (!chosen || index < 0)
        return ChoiceFailed;
    const QByteArray& record = choices.at(index).first;
    SetFormat(record.constData(), record.size(), choices.at(index).second, QStringLiteral("PCM"));
    return Success;
}

QString EncoderWAV::Encoder_Description() const
{
    return QStringLiteral("Wave ACM Encoder");
}

QString EncoderWAV::Encoder_Extension() const
{
    return m_extension;
}

void EncoderWAV::setEncoder_Extension(const QString& extension)
{
    m_extension = extension;
}

qint32 EncoderWAV::Encoder_EncoderInit(qint32 samplerate, qint16 Channels, const QString& output)
{
    // Starting again finishes any running encoding first.
    Encoder_EncoderClose();
    if (samplerate <= 0 || Channels <= 0)
        return SetupFailed;

    const QByteArray source = pcmFormatRecord(samplerate, Channels);
    const auto sourceFormat = WaveFormat::parse(source);
    const auto destinationFormat = WaveFormat::parse(m_format);
    if (!sourceFormat || !destinationFormat || !m_converter.open(*sourceFormat, *destinationFormat))
        return SetupFailed;
    m_source = *sourceFormat;
    // One second of source audio is the largest buffer Encode accepts.
    m_sourceBufferSize = m_source.avgBytesPerSec;
    // At least 1, so writeLimited's rounding never divides by zero.
    m_destinationBlockAlign = std::max(1, destinationFormat->blockAlign);
    m_destination.clear();
    if (!m_converter.isCopy())
        m_destination.reserve(destinationFormat->avgBytesPerSec + 65536);

    m_file.setFileName(output);
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        m_converter.close();
        return NoOutputFile;
    }
    // A place holder; the real header is written from the file's size at closing.
    if (m_writeHeader)
        writeAll(QByteArray(m_format.size() + 28, '\0').constData(), m_format.size() + 28);
    return Success;
}

qint32 EncoderWAV::Encoder_Encode(const void* buffer_ptr, qint32 buffer_len, qint32& buffer_used)
{
    buffer_used = 0;
    if (!isRunning())
        return NoOutputFile;
    // The size check comes before the empty-buffer check, so an oversized null buffer still
    // reports BufferTooLarge.
    if (buffer_len > m_sourceBufferSize)
        return BufferTooLarge;
    if (buffer_len <= 0 || !buffer_ptr)
        return Success;

    const auto* data = static_cast<const char*>(buffer_ptr);
    if (m_converter.isCopy()) {
        // Only whole source frames are taken: with blockAlign 4, a 1030-byte buffer writes 1028,
        // and buffer_used tells the caller that 2 bytes remain.
        const qsizetype used = buffer_len - buffer_len % m_source.blockAlign;
        buffer_used = qint32(used);
        return writeLimited(data, used);
    }
    m_destination.clear();
    try {
        // A conversion that throws returns ConversionFailed with buffer_used still 0.
        buffer_used = qint32(m_converter.convert(data, buffer_len, m_destination));
    } catch (const std::exception&) {
        return ConversionFailed;
    }
    return writeLimited(m_destination.constData(), m_destination.size());
}

qint32 EncoderWAV::Encoder_EncoderClose()
{
    if (!isRunning())
        return NoOutputFile;
    bool written = true;
    m_destination.clear();
    try {
        m_converter.flush(m_destination);
    } catch (const std::exception&) {
        // A failed flush drops its tail instead of aborting the close, so the header is still
        // written.
        m_destination.clear();
    }
    written = writeLimited(m_destination.constData(), m_destination.size()) != WriteFailed;
    if (m_writeHeader) {
        // Written after the tail so that the file size counts every data byte.
        const QByteArray header = wavHeader(m_format, m_file.size() - wavHeaderSize(m_format));
        // A device that cannot seek (a pipe, /dev/full) cannot take the header.
        written = !m_file.isSequential() && m_file.seek(0) &&
                  writeAll(header.constData(), header.size()) && written;
    }
    m_converter.close();
    m_file.close();
    m_destination.clear();
    m_destination.squeeze();
    // Any failed write, the header's included, reports WriteFailed; a tail cut short with FileFull
    // counts as written.
    return written ? Success : WriteFailed;
}

bool EncoderWAV::refreshHeader()
{
    if (!isRunning() || !m_writeHeader || m_file.isSequential())
        return false;
    const qint64 end = m_file.pos();
    const QByteArray header = wavHeader(m_format, end - wavHeaderSize(m_format));
    // Returning to the old end lets the next Encode append where it stopped.
    return m_file.seek(0) && writeAll(header.constData(), header.size()) && m_file.seek(end);
}

void EncoderWAV::setMaxFileSize(qint64 bytes)
{
    // Limits above the RIFF bound are clamped to it.
    m_maxFileSize = std::min(bytes, kMaxFileSize);
}

qint32 EncoderWAV::Encoder_EncoderMetrics(qint32 info) const
{
    switch (info) {
    case 0:
        // Source bytes per frame for 0 and per second for 1, -1 while idle; any other info gives
        // 0.
        return isRunning() ? m_source.blockAlign : -1;
    case 1:
        return isRunning() ? m_source.avgBytesPerSec : -1;
    default:
        return 0;
    }
}

bool EncoderWAV::isRunning() const
{
    return m_file.isOpen();
}

qint32 EncoderWAV::writeLimited(const char* data, qsizetype length)
{
    // The room below the limit is cut to whole destination frames: limit 100, position 90 and
    // blockAlign 4 give 10, then 8, so a 16-byte write puts 8 bytes and returns FileFull.
    qint64 room = std::max<qint64>(0, m_maxFileSize - m_file.pos());
    room -= room % m_destinationBlockAlign;
    if (length <= room)
        return writeAll(data, length) ? Success : WriteFailed;
    // Once the file is full the room is 0, nothing more is written and every later call returns
    // FileFull.
    return writeAll(data, qsizetype(room)) ? FileFull : WriteFailed;
}

bool EncoderWAV::writeAll(const char* data, qsizetype length)
{
    if (length <= 0)
        return true;
    return m_file.write(data, length) == length;
}

} // namespace korvo
