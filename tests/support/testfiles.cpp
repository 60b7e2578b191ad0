#include "support/testfiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace korvo::test {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

void writeAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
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

PathOverride::PathOverride(const QByteArray& path) : m_previous(qgetenv("PATH"))
{
    qputenv("PATH", path);
}

PathOverride::~PathOverride()
{
    qputenv("PATH", m_previous);
}

} // namespace korvo::test
