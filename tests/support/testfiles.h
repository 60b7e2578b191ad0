#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace korvo::test {

// The bytes of a file, or "<unreadable>".
QByteArray readAll(const QString& path);
// Creates or replaces a file; a failure fails the test.
void writeAll(const QString& path, const QByteArray& bytes);
// Every entry of a folder, hidden ones (lock files) included, with its bytes.
QMap<QString, QByteArray> folderSnapshot(const QString& folder);

// A mono 16-bit WAV of a 440 Hz tone.
QByteArray toneWav(double seconds, int rate = 22050);

// PATH set to path for as long as this lives.
class PathOverride
{
public:
    explicit PathOverride(const QByteArray& path);
    ~PathOverride();

    PathOverride(const PathOverride&) = delete;
    PathOverride& operator=(const PathOverride&) = delete;

private:
    QByteArray m_previous;
};

} // namespace korvo::test
