/*
 * Small helpers for tests: reading, writing and listing files, a generated tone WAV, and a scoped
 * PATH change.
 */
#include "support/testfiles.h"

#include <QDataStream>

#include <cmath>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace korvo::test {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened yields the marker text rather than an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A failing ASSERT returns from this function only; the calling test is marked failed but goes
    // on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QMap<QString, QByteArray> folderSnapshot(const QString& folder)
{
    QMap<QString, QByteArray> entries;
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        entries.insert(name, readAll(dir.filePath(name)));
    return entries;
}

QByteArray toneWav(double seconds, int rate)
{
    // Truncated: 1 s at 22050 Hz gives 22050 samples and 44100 data bytes, so a RIFF size of 36 +
    // 44100. The 36 counts WAVE, the 24-byte fmt chunk and the data header.
    const quint32 samples = quint32(seconds * rate);
    QByteArray wav;
    QDataStream out(&wav, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(rate) << quint32(rate * 2)
        << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    for (quint32 i = 0; i < samples; ++i)
        out << qint16(12000 * std::sin(2 * M_PI * 440 * i / rate));
    return wav;
}

// PATH is read at construction, so nested overrides unwind correctly when destroyed in reverse
// order.
PathOverride::PathOverride(const QByteArray& path) : m_previous(qgetenv("PATH"))
{
    qputenv("PATH", path);
}

PathOverride::~PathOverride()
{
    qputenv("PATH", m_previous);
}

} // namespace korvo::test
