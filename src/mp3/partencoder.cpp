#include "mp3/partencoder.h"

#include "mp3/runencoder.h"

#include <algorithm>

namespace korvo {

namespace {

constexpr qint64 kFeedChunk = 256 * 1024;

} // namespace

qint64 PartEncoder::soundQueued() const
{
    return std::max<qint64>(0, queued - header.size());
}

qint64 PartEncoder::total() const
{
    return header.size() + (to - from);
}

qint64 PartEncoder::taken() const
{
    return queued - process.bytesToWrite();
}

bool PartEncoder::failed() const
{
    return process.state() == QProcess::NotRunning &&
           (process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0);
}

void PartEncoder::feed()
{
    while (!closed && process.state() != QProcess::NotRunning &&
           process.bytesToWrite() < kFeedChunk) {
        if (queued < header.size()) {
            process.write(header);
            queued = header.size();
            continue;
        }
        if (dataOffset < 0)
            return;
        const qint64 at = from + soundQueued();
        const qint64 limit = to >= 0 ? to : (source.size() - dataOffset) / blockAlign * blockAlign;
        if (at >= limit) {
            if (to >= 0) {
                process.closeWriteChannel();
                closed = true;
            }
            return;
        }
        if (!source.seek(dataOffset + at))
            return;
        const QByteArray chunk = source.read(std::min(kFeedChunk, limit - at));
        if (chunk.isEmpty())
            return;
        process.write(chunk);
        queued += chunk.size();
    }
}

void PartEncoder::readOutput()
{
    output.feed(process.readAll());
}

void PartEncoder::stop()
{
    QObject::disconnect(&process, nullptr, nullptr, nullptr);
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
}

QString PartEncoder::failure(const QString& wavPath, const QString& target)
{
    readOutput();
    output.finish();
    QStringList said = output.messages();
    said.replaceInStrings(mp3Path, target);
    return encoderFailure(process, said, wavPath);
}

} // namespace korvo
