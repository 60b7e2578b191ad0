#pragma once

#include "core/wavheader.h"
#include "recorder/pcmconverter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

class QWidget;

namespace korvo {

// Writes 16-bit PCM capture buffers into a WAV file, through a conversion to the destination
// format; fills in the header from the file's real size when the file is closed.
class EncoderWAV
{
public:
    enum Result : qint32 {
        Success = 0,
        NoOutputFile = 2,
        SetupFailed = 7,
        BufferTooLarge = 8,
        ConversionFailed = 9,
        WriteFailed = 10,
        ChoiceFailed = 11,
        // The file reached the largest size a WAV header can describe; the whole frames that
        // fitted were written, nothing more will be.
        FileFull = 12,
    };

    // A RIFF header counts in 32 bits: no WAV grows past this.
    static constexpr qint64 kMaxFileSize = 0xFFFFFFFFLL;

    EncoderWAV();
    ~EncoderWAV();

    EncoderWAV(const EncoderWAV&) = delete;
    EncoderWAV& operator=(const EncoderWAV&) = delete;

    bool WriteHeader() const;
    // Throws Failure 90 while an encoding runs.
    void setWriteHeader(bool writeHeader);

    QString FormatTag() const;
    QString FormatID() const;
    // The destination format record as stored.
    QByteArray destinationFormat() const;

    // A record shorter than the 16 bytes every format has, or no record, changes nothing.
    void SetFormat(const void* wfx_ptr, qint32 wfx_len, const QString& FormatID,
                   const QString& FormatTag);
    void SetPCMFormat(qint32 samplerate, qint16 Channels, const QString& FormatID = QString(),
                      const QString& FormatTag = QString());
    // Lets the user pick one of formatChoices(); 11 when cancelled.
    qint32 SelectFormat(qint32 samplerate, qint16 Channels, QWidget* hwndOwner,
                        const QString& Title);
    // The PCM destinations the capture format can be converted to, as SelectFormat lists
    // them: each a format record and its description.
    static QList<QPair<QByteArray, QString>> formatChoices(qint32 samplerate, qint16 Channels);

    QString Encoder_Description() const;
    QString Encoder_Extension() const;
    void setEncoder_Extension(const QString& extension);

    qint32 Encoder_EncoderInit(qint32 samplerate, qint16 Channels, const QString& output);
    qint32 Encoder_Encode(const void* buffer_ptr, qint32 buffer_len, qint32& buffer_used);
    qint32 Encoder_EncoderClose();
    // Writes the header for the file as it stands, so that a program that dies leaves a file
    // that plays up to here; the encoding goes on.
    bool refreshHeader();
    // A smaller limit than kMaxFileSize, for tests; takes effect at once.
    void setMaxFileSize(qint64 bytes);
    qint32 Encoder_EncoderMetrics(qint32 info) const;

    bool isRunning() const;

private:
    bool writeAll(const char* data, qsizetype length);
    // Writes what fits below the size limit, in whole frames of the destination.
    qint32 writeLimited(const char* data, qsizetype length);

    bool m_writeHeader = true;
    QString m_extension;
    QByteArray m_format;
    QString m_formatID;
    QString m_formatTag;

    WaveFormat m_source;
    qint32 m_sourceBufferSize = 0;
    PcmConverter m_converter;
    QByteArray m_destination;
    int m_destinationBlockAlign = 1;
    qint64 m_maxFileSize = kMaxFileSize;
    QFile m_file;
};

} // namespace korvo
