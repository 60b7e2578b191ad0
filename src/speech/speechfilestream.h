#pragma once

#include "speech/speechaudioformat.h"
#include "speech/speechsink.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <atomic>
#include <memory>

namespace korvo {

class Resampler;

// A PCM WAV file that speech is written into. The header is written with zero sizes at
// Open and completed at Close or destruction, so a rendering that stops part-way still
// leaves a valid file. Audio is streamed to disk through a small buffer; a whole text's
// audio is never held.
class SpeechFileStream : public SpeechSink
{
public:
    static constexpr int kCreateForWrite = 3;
    static constexpr int kHeaderBytes = 44;

    SpeechFileStream();
    // Completes the header, like Close().
    ~SpeechFileStream() override;

    SpeechFileStream(const SpeechFileStream&) = delete;
    SpeechFileStream& operator=(const SpeechFileStream&) = delete;

    // The format of the next Open; an open file keeps the format it was opened with.
    SpeechAudioFormat& Format();

    // Creates (or overwrites) the file at path and writes its header. Only mode 3 (create
    // for writing) exists. Throws Failure naming the path and the reason.
    void Open(const QString& path, int mode = kCreateForWrite);

    // Appends engine audio: mono signed 16-bit samples at sourceRate, resampled and converted
    // to the file's format. Throws Failure when the stream is not open or the disk refuses.
    void writeSamples(const qint16* samples, qsizetype count, int sourceRate) override;

    // Ends a piece: what was handed in (the resampler's tail too) is written to disk.
    void flush() override;

    // With offset 0 and origin 1 (current) or 2 (end): the audio bytes written so far,
    // without the header, in whole sample frames. The part the resampler still holds is
    // counted, so this is where the next audio handed in will land; after flush() it is the
    // size of the audio on disk. The stream cannot move its position. Safe to call from a
    // thread other than the writer's.
    qint64 Seek(qint64 offset, int origin) override;

    // Writes what is pending and completes the header; idempotent. Throws Failure when the
    // disk refuses (the header is completed as far as the disk allows).
    void Close();

    bool isOpen() const override;

    // The 44-byte RIFF/WAVE header for dataBytes of audio. Data beyond what the 32-bit size
    // fields can hold gets the sizes 0xFFFFFFFF, which readers take as "up to the end".
    static QByteArray waveHeader(const SpeechAudioFormat& format, qint64 dataBytes);

private:
    // For engine samples (qint16) and resampled ones (float).
    template <typename Sample> void encode(const Sample* samples, qsizetype count);
    char* frameSpace(qsizetype wanted, qsizetype* granted);
    void commitFrames(qsizetype frames);
    void writeBuffer();
    // Writes bytes already counted in m_dataBytes; throws when the disk refuses them.
    void writeOut(const char* data, qsizetype size);
    void flushResampler();
    void publishPosition();
    bool completeHeader();
    void checkOpen() const;
    [[noreturn]] void fail(const QString& reason) const;

    SpeechAudioFormat m_format;
    // The format the open file was created with.
    SpeechAudioFormat m_fileFormat;
    QFile m_file;
    QString m_path;
    std::unique_ptr<Resampler> m_resampler;
    bool m_resamplerPending = false;
    QVector<float> m_resampled;
    QByteArray m_buffer;
    qsizetype m_buffered = 0;
    // Audio bytes handed to the file, buffered or on disk.
    qint64 m_dataBytes = 0;
    // What Seek reports: m_dataBytes and what the resampler holds.
    std::atomic<qint64> m_position{0};
    // Audio bytes the disk has taken.
    qint64 m_writtenBytes = 0;
};

} // namespace korvo
