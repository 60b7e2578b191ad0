#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

struct zip;

namespace korvo {

// Reads entries of a zip archive into memory, nothing to disk. Every read is limited while it
// inflates, whatever the headers claim, so that a zip bomb is refused instead of filling memory.
class ZipReader
{
public:
    enum class Problem { None, Unreadable, NotZip, NoSuchEntry, Encrypted, TooMuchData, Damaged };

    struct Limits
    {
        // Unpacked bytes of all reads of this reader together.
        qint64 totalBytes = 128 * 1024 * 1024;
        // Unpacked bytes of one entry per packed byte, once the entry is past ratioGraceBytes.
        qint64 ratio = 100;
        qint64 ratioGraceBytes = 1024 * 1024;
    };

    explicit ZipReader(const QString& path);
    ZipReader(const QString& path, const Limits& limits);
    ~ZipReader();

    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    // None when the archive could be opened.
    Problem openProblem() const;
    bool contains(const QString& name) const;
    // The unpacked size the headers give for an entry (0 when unknown); it may lie.
    qint64 claimedSize(const QString& name) const;
    // Reads the entry called name (exact case first, then any case) into bytes.
    Problem read(const QString& name, QByteArray& bytes);

private:
    qint64 locate(const QString& name) const;

    zip* m_archive = nullptr;
    Problem m_openProblem = Problem::None;
    Limits m_limits;
    qint64 m_unpacked = 0;
};

} // namespace korvo
