/*
 * Turns fuzzer bytes into the harnesses' inputs: a text in one of two forms chosen by the first
 * byte, or a file written into a temporary folder that lasts for the whole run. check aborts with
 * a message so that libFuzzer records the input that broke a promise.
 */
#include "fuzzinput.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace korvo::fuzz {

QString textFrom(const uint8_t* data, size_t size)
{
    if (size == 0)
        return QString();
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const qsizetype length = qsizetype(size - 1);
    // An even first byte means UTF-8. An odd one means little-endian UTF-16 pairs, and an odd
    // trailing byte is dropped; for example, 5 bytes after the first give 2 units.
    if (data[0] % 2 == 0)
        return QString::fromUtf8(bytes, length);
    QString text(length / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(char16_t(uint8_t(bytes[2 * i]) | uint8_t(bytes[2 * i + 1]) << 8));
    return text;
}

QString inputFile(const QByteArray& bytes, const QString& name)
{
    // Static, so one folder serves every input, and each call with the same name overwrites the
    // previous file.
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "broken promise: %s\n", what);
    std::abort();
}

} // namespace korvo::fuzz
