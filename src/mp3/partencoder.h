#pragma once

#include "mp3/lameprogress.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>

namespace korvo {

// One lame and the stretch of the WAV it is fed through a pipe, read from the file on a handle
// of its own. The stretch's end may be unknown while the WAV is still being written.
struct PartEncoder
{
    PartEncoder() = default;
    ~PartEncoder();
    PartEncoder(const PartEncoder&) = delete;
    PartEncoder& operator=(const PartEncoder&) = delete;

    QProcess process;
    QString mp3Path;
    QByteArray header;
    QFile source;
    int blockAlign = 1;
    qint64 dataOffset = -1; // -1: the file's header has not been read yet
    qint64 from = 0;        // sound bytes, from the start of the data
    qint64 to = -1;         // -1: as far as the file has grown
    qint64 queued = 0;      // header and sound bytes read for the pipe
    bool closed = false;
    LameProgress output;
    // The pipe is topped up this often, not each time lame has read a little of it.
    QTimer feedTimer;

    // Starts lame (prepared by prepareEncoderProcess) on a pipe of this object's own.
    void start(const QString& program, const QStringList& arguments);
    // Sound bytes read for the pipe.
    qint64 soundQueued() const;
    // Header and sound bytes of the whole stretch.
    qint64 total() const;
    // What lame has read of it.
    qint64 taken() const;
    // lame has ended badly.
    bool failed() const;
    // Keeps the pipe full without holding the whole stretch in memory.
    void feed();
    void readOutput();
    // Ends lame, waiting for it, and stops listening to it.
    void stop();
    // Why lame failed, naming target for the file it wrote.
    QString failure(const QString& wavPath, const QString& target);

private:
    // Bytes in the pipe that lame has not read yet.
    qint64 inPipe() const;
    void closeInput();

    QString m_startProblem;
    int m_input = -1; // the pipe's end this process writes
    qint64 m_pipeBytes = 0;
    QByteArray m_pending; // read from the file, from m_pendingAt on not in the pipe yet
    qsizetype m_pendingAt = 0;
};

} // namespace korvo
