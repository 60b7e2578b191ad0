/*
 * Reads whole entries of a zip archive into memory through libzip. The archive is opened read-only
 * in the constructor and discarded in the destructor, and entry names are looked up in exact case
 * first, then in any case. Each read caps its output while inflating: at the reader's remaining
 * total budget, and for each entry at the larger of a grace size and its packed size times a
 * ratio. The buffer grows up to one byte past that cap, so an entry that fills that extra byte is
 * refused. The bytes inflated by every read, including failed ones, count against the total, and
 * libzip error codes are mapped onto Problem values.
 */
#include "documents/zipreader.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <limits>

namespace korvo {

namespace {

// The buffer size used when the headers give no unpacked size, and the smallest step of growth.
constexpr qint64 kChunk = 64 * 1024;

// File access and memory errors from zip_open count as Unreadable; any other code counts as
// NotZip.
ZipReader::Problem openingProblem(int error)
{
    switch (error) {
    case ZIP_ER_NOENT:
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_MEMORY:
        return ZipReader::Problem::Unreadable;
    default:
        return ZipReader::Problem::NotZip;
    }
}

// Password and encryption errors give Encrypted, I/O errors Unreadable, and every other code
// Damaged.
ZipReader::Problem readingProblem(const zip_error_t* error)
{
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
    case ZIP_ER_ENCRNOTSUPP:
        return ZipReader::Problem::Encrypted;
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return ZipReader::Problem::Unreadable;
    default:
        return ZipReader::Problem::Damaged;
    }
}

} // namespace

ZipReader::ZipReader(const QString& path) : ZipReader(path, Limits()) {}

ZipReader::ZipReader(const QString& path, const Limits& limits) : m_limits(limits)
{
    int error = ZIP_ER_OK;
    // On failure m_archive stays null; read then returns m_openProblem, and locate returns -1.
    m_archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!m_archive)
        m_openProblem = openingProblem(error);
}

ZipReader::~ZipReader()
{
    if (m_archive)
        zip_discard(m_archive);
}

ZipReader::Problem ZipReader::openProblem() const
{
    return m_openProblem;
}

qint64 ZipReader::locate(const QString& name) const
{
    if (!m_archive)
        return -1;
    // Entry names are looked up as UTF-8.
    const QByteArray encoded = name.toUtf8();
    const zip_int64_t exact = zip_name_locate(m_archive, encoded.constData(), 0);
    // Books made on case-insensitive file systems do not always spell names as stored.
    return exact >= 0 ? exact : zip_name_locate(m_archive, encoded.constData(), ZIP_FL_NOCASE);
}

bool ZipReader::contains(const QString& name) const
{
    return locate(name) >= 0;
}

// Gives 0 for a missing entry, a failed stat and an unknown size. Sizes beyond qint64 are clamped.
qint64 ZipReader::claimedSize(const QString& name) const
{
    const qint64 index = locate(name);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE))
        return 0;
    return qint64(std::min<quint64>(stat.size, quint64(std::numeric_limits<qint64>::max())));
}

ZipReader::Problem ZipReader::read(const QString& name, QByteArray& bytes)
{
    // Cleared first, so every early return leaves bytes empty.
    bytes.clear();
    if (!m_archive)
        return m_openProblem;
    const qint64 index = locate(name);
    if (index < 0)
        return Problem::NoSuchEntry;
    zip_stat_t stat;
    if (zip_stat_index(m_archive, zip_uint64_t(index), 0, &stat) != 0)
        return Problem::Damaged;
    // An encrypted entry is refused before it is opened; no password is ever supplied.
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE)
        return Problem::Encrypted;
    zip_file_t* file = zip_fopen_index(m_archive, zip_uint64_t(index), 0);
    if (!file)
        return readingProblem(zip_get_error(m_archive));

    // The packed size bounds what libzip reads of the archive, so it bounds the ratio too. The
    // unpacked size in the headers may lie: it only sizes the buffer.
    const qint64 packed =
        (stat.valid & ZIP_STAT_COMP_SIZE)
            ? qint64(std::min<quint64>(stat.comp_size, quint64(m_limits.totalBytes)))
            : 0;
    // With the defaults (128 MiB total, ratio 100, 1 MiB grace), an entry packed into 4 KiB may
    // give 400 KiB by ratio, so the grace applies and allowed is 1 MiB. An entry packed into 2 MiB
    // is capped by the remaining budget. The outer max keeps allowed at 0 once the budget is
    // spent. An unknown packed size counts as 0, which leaves only the grace.
    const qint64 allowed =
        std::max<qint64>(0, std::min(m_limits.totalBytes - m_unpacked,
                                     std::max(m_limits.ratioGraceBytes, packed * m_limits.ratio)));
    // The claimed size, capped at allowed, only sizes the first buffer. When no size is known,
    // kChunk is used.
    const qint64 expected = (stat.valid & ZIP_STAT_SIZE)
                                ? qint64(std::min<quint64>(stat.size, quint64(allowed)))
                                : kChunk;
    // One byte more than allowed: room to see the end, or that the entry goes past the limit.
    bytes.resize(qsizetype(std::min(expected, allowed) + 1));
    Problem problem = Problem::None;
    qint64 filled = 0;
    for (;;) {
        // The buffer is full. If it already holds allowed + 1 bytes, the entry is too big;
        // otherwise it doubles, at least to kChunk and at most to allowed + 1. With a claimed size
        // of 10 bytes, the buffer grows 11, 64 KiB, 128 KiB, and so on.
        if (filled == bytes.size()) {
            if (filled > allowed) {
                problem = Problem::TooMuchData;
                break;
            }
            bytes.resize(qsizetype(std::min(std::max(filled * 2, kChunk), allowed + 1)));
        }
        const zip_int64_t got =
            zip_fread(file, bytes.data() + filled, zip_uint64_t(bytes.size() - filled));
        if (got < 0) {
            problem = readingProblem(zip_file_get_error(file));
            break;
        }
        // zip_fread returns 0 at the end of the entry.
        if (got == 0)
            break;
        filled += got;
    }
    // Counted even when the read failed, so refused or broken reads still use up the budget.
    m_unpacked += filled;
    zip_fclose(file);
    // After any problem the partial data is discarded.
    bytes.resize(problem == Problem::None ? qsizetype(filled) : 0);
    return problem;
}

} // namespace korvo
