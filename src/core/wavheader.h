#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

namespace korvo {

// The RIFF/WAVE headers of the program's WAV files, written and read in one place: the speech
// file stream, the recorder's encoder and the MP3 encoders' feed all go through here.

// Where a WAV file's PCM sound is and how it is laid out.
struct WavLayout
{
    int sampleRate = 0;
    int channels = 0;
    int bits = 0;
    int blockAlign = 0;
    qint64 dataOffset = 0;
    qint64 frames = 0; // sample frames in the data
};

// The format record of uncompressed PCM: the 16 bytes every record has, or 18 with the extra
// size field (0) that the platform's WAVEFORMATEX carries.
enum class FormatRecordSize { Plain = 16, WithExtraSize = 18 };
QByteArray pcmFormatRecord(qint32 sampleRate, qint16 channels, int bits = 16,
                           FormatRecordSize size = FormatRecordSize::WithExtraSize);

// Whether a pad byte follows sound of odd length (RIFF chunks keep an even length); the RIFF
// size counts it.
enum class WavPadByte { Absent, Present };

// The header in front of dataBytes of sound (below 0 counts as 0) in the format formatRecord
// describes: "RIFF", "WAVE", the "fmt " chunk with the record, the "data" chunk's head. When
// the sizes do not fit in 32 bits they are all 0xFFFFFFFF, which readers take as "up to the
// end".
QByteArray wavHeader(const QByteArray& formatRecord, qint64 dataBytes,
                     WavPadByte pad = WavPadByte::Absent);
// The length of that header: 28 bytes and the record.
qint64 wavHeaderSize(const QByteArray& formatRecord);

// Reads the header of a WAV file holding 8-bit or 16-bit PCM in one or two channels; false
// with a reason for anything else. frames counts the whole frames present in bytes.
bool readWavLayout(QByteArrayView bytes, WavLayout& layout, QString& problem);

} // namespace korvo
