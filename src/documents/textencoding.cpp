#include "documents/textencoding.h"

#include "core/failure.h"
#include "core/fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QtEndian>

#include <cstring>
#include <new>
#include <optional>

#include <sys/mman.h>

namespace korvo {

namespace {

// One-shot conversions: a sequence cut off at the end is an error, not state for a next
// call, and a U+FEFF at the start of a body is a character (the readers strip marks).
constexpr QStringConverter::Flags oneShot =
    QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

bool isValid(TextEncoding encoding)
{
    const qint32 code = qint32(encoding);
    return code >= qint32(TextEncoding::Ansi) && code <= qint32(TextEncoding::Utf32BE);
}

// Filling fresh memory faults it in page by page, which for a large text costs about as much
// as decoding it; 2 MiB pages remove most of that. Only a hint, given before the first write.
void preferLargePages(void* data, qsizetype bytes)
{
    constexpr quintptr largePage = quintptr(2) << 20;
    const quintptr begin = (quintptr(data) + largePage - 1) & ~(largePage - 1);
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(largePage - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Only regular files are read: a pipe or a device could block the open or never end.
bool openForReading(QFile& file)
{
    return QFileInfo(file.fileName()).isFile() &&
           file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void refuseTooLarge(const QFile& file)
{
    const qint64 size = file.size();
    if (size > maxTextFileSize)
        throw Failure(FailureNumber::kOutOfMemory,
                      QStringLiteral("%1 is too large to open (%2 bytes); the limit for text "
                                     "files is 1 GiB.")
                          .arg(Fs::shown(file.fileName()))
                          .arg(size));
}

// Reads up to count bytes at offset into out; fewer when the file ends sooner.
// Returns the number read, or -1 on a read error.
qint64 readInto(QFile& file, qint64 offset, char* out, qint64 count)
{
    if (!file.seek(offset))
        return -1;
    qint64 done = 0;
    while (done < count) {
        const qint64 got = file.read(out + done, count - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

std::optional<QByteArray> readBytes(QFile& file, qint64 offset, qint64 count)
{
    QByteArray bytes(qMax<qint64>(count, 0), Qt::Uninitialized);
    preferLargePages(bytes.data(), bytes.size());
    const qint64 got = readInto(file, offset, bytes.data(), bytes.size());
    if (got < 0)
        return std::nullopt;
    bytes.truncate(got);
    return bytes;
}

// The first four bytes as a little-endian value, zero where the file is shorter.
std::optional<quint32> firstBytes(QFile& file)
{
    uchar head[4] = {};
    if (readInto(file, 0, reinterpret_cast<char*>(head), sizeof head) < 0)
        return std::nullopt;
    return qFromLittleEndian<quint32>(head);
}

// The encoding of an open file, found as the reader finds it.
std::optional<TextEncoding> detectOpenFile(QFile& file)
{
    refuseTooLarge(file);
    const std::optional<quint32> head = firstBytes(file);
    if (!head)
        return std::nullopt;
    TextEncoding encoding = TextEncoding::Ansi;
    DetectByteOrderMark(*head, encoding);
    if (encoding == TextEncoding::Ansi) {
        const std::optional<QByteArray> whole = readBytes(file, 0, file.size());
        if (!whole)
            return std::nullopt;
        CheckUtf8(*whole, encoding);
    }
    return encoding;
}

// Decodes into a result sized for the worst case once; the shrink that follows keeps that
// allocation.
QString decodeBytes(QStringDecoder& decoder, QByteArrayView bytes)
{
    if (!decoder.isValid() || bytes.isEmpty())
        return {};
    QString text(decoder.requiredSpace(bytes.size()), Qt::Uninitialized);
    preferLargePages(text.data(), text.size() * qsizetype(sizeof(QChar)));
    const QChar* end = decoder.appendToBuffer(text.data(), bytes);
    text.truncate(end - text.constData());
    return text;
}

// Reads a UTF-16 body straight into the result's storage. A little-endian body of odd length
// ends in a character made of its last byte; a big-endian one loses that byte.
QString readUtf16(QFile& file, qint64 offset, qint64 bodySize, bool bigEndian)
{
    const qint64 wanted = bigEndian ? bodySize / 2 * 2 : bodySize;
    QString text((wanted + 1) / 2, Qt::Uninitialized);
    char* out = reinterpret_cast<char*>(text.data());
    preferLargePages(out, text.size() * qsizetype(sizeof(QChar)));
    const qint64 got = readInto(file, offset, out, wanted);
    if (got < 0)
        return {};
    const qint64 whole = got / 2;
    if (bigEndian)
        qFromBigEndian<quint16>(out, whole, out);
    else
        qFromLittleEndian<quint16>(out, whole, out);
    if (!bigEndian && got % 2) {
        text[whole] = QChar(uchar(out[got - 1]));
        text.truncate(whole + 1);
    } else {
        text.truncate(whole);
    }
    return text;
}

QByteArray utf16Bytes(const QString& text, bool bigEndian)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    if (bigEndian)
        qToBigEndian<quint16>(text.utf16(), text.size(), bytes.data());
    else
        qToLittleEndian<quint16>(text.utf16(), text.size(), bytes.data());
    return bytes;
}

// The converter behind a character-set name of the text stream. The stream maps "GB2312"
// to the GBK code page, as Windows does, so that characters outside GB2312 survive.
QByteArray converterForCharset(const QString& charset)
{
    static const struct
    {
        const char* name;
        const char* converter;
    } known[] = {
        {"UTF-8", "UTF-8"},
        {"GB2312", "GBK"},
        {"Shift_JIS", "Shift_JIS"},
        {"ks_c_5601-1987", "windows-949"},
    };
    for (const auto& entry : known) {
        if (charset.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0)
            return entry.converter;
    }
    throw Failure(FailureNumber::kStreamBadArgument,
                  QStringLiteral("Unknown character set \"%1\"; known are UTF-8, "
                                 "GB2312, Shift_JIS and ks_c_5601-1987.")
                      .arg(charset));
}

} // namespace

int DetectByteOrderMark(quint32 firstBytes, TextEncoding& encoding)
{
    // UTF-32 first: FF FE 00 00 would otherwise pass for UTF-16.
    if (firstBytes == 0x0000FEFFu) {
        encoding = TextEncoding::Utf32LE;
        return 4;
    }
    if (firstBytes == 0xFFFE0000u) {
        encoding = TextEncoding::Utf32BE;
        return 4;
    }
    if ((firstBytes & 0xFFFFu) == 0xFEFFu) {
        encoding = TextEncoding::Utf16LE;
        return 2;
    }
    if ((firstBytes & 0xFFFFu) == 0xFFFEu) {
        encoding = TextEncoding::Utf16BE;
        return 2;
    }
    if ((firstBytes & 0xFFFFFFu) == 0xBFBBEFu) {
        encoding = TextEncoding::Utf8WithMark;
        return 3;
    }
    encoding = TextEncoding::Ansi;
    return 0;
}

int ByteOrderMarkFor(TextEncoding encoding, quint32& mark)
{
    switch (encoding) {
    case TextEncoding::Utf8WithMark:
        mark = 0xBFBBEFu;
        return 3;
    case TextEncoding::Utf16LE:
        mark = 0xFEFFu;
        return 2;
    case TextEncoding::Utf16BE:
        mark = 0xFFFEu;
        return 2;
    case TextEncoding::Utf32LE:
        mark = 0x0000FEFFu;
        return 4;
    case TextEncoding::Utf32BE:
        mark = 0xFFFE0000u;
        return 4;
    default:
        mark = 0;
        return 0;
    }
}

void CheckUtf8(QByteArrayView bytes, TextEncoding& encoding)
{
    const uchar* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    int pending = 0;
    bool onlyAscii = true;
    while (p < end) {
        if (pending > 0) {
            if ((*p++ & 0xC0) != 0x80) {
                encoding = TextEncoding::Ansi;
                return;
            }
            --pending;
            continue;
        }
        // Runs of 7-bit bytes change nothing; step over them a word at a time.
        quint64 word;
        while (end - p >= qsizetype(sizeof word)) {
            std::memcpy(&word, p, sizeof word);
            if (word & 0x8080808080808080ull)
                break;
            p += sizeof word;
        }
        if (p == end)
            break;
        const uchar byte = *p++;
        if (byte < 0x80)
            continue;
        const int leadingOnes = qCountLeadingZeroBits(quint8(~byte));
        if (leadingOnes == 1) {
            encoding = TextEncoding::Ansi;
            return;
        }
        pending = leadingOnes - 1;
        onlyAscii = false;
    }
    encoding = pending > 0 || onlyAscii ? TextEncoding::Ansi : TextEncoding::Utf8;
}

TextEncoding DetectFileEncoding(const QString& path)
{
    QFile file(path);
    if (!openForReading(file))
        return TextEncoding::Detect;
    try {
        return detectOpenFile(file).value_or(TextEncoding::Detect);
    } catch (const std::bad_alloc&) {
        return TextEncoding::Detect;
    }
}

QString ReadTextFile(const QString& path, TextEncoding& encoding, const QByteArray& codePage)
{
    if (encoding != TextEncoding::Detect && !isValid(encoding))
        return {};
    QFile file(path);
    if (!openForReading(file))
        return {};
    refuseTooLarge(file);
    const qint64 size = file.size();

    try {
        const std::optional<quint32> head = firstBytes(file);
        if (!head)
            return {};
        TextEncoding detected = TextEncoding::Ansi;
        qint64 markLength = DetectByteOrderMark(*head, detected);

        // Without a mark the whole file is read once: checked, then converted from memory.
        std::optional<QByteArray> body;
        if (encoding == TextEncoding::Detect) {
            if (detected == TextEncoding::Ansi) {
                body = readBytes(file, 0, size);
                if (!body)
                    return {};
                CheckUtf8(*body, detected);
            }
            encoding = detected;
        } else if (encoding != detected) {
            // A forced encoding other than the file's converts the mark bytes too.
            markLength = 0;
        }

        switch (encoding) {
        case TextEncoding::Utf32LE:
        case TextEncoding::Utf32BE:
            return {};
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            return readUtf16(file, markLength, size - markLength,
                             encoding == TextEncoding::Utf16BE);
        default:
            break;
        }
        if (!body)
            body = readBytes(file, markLength, size - markLength);
        if (!body)
            return {};
        std::optional<QStringDecoder> decoder;
        if (encoding == TextEncoding::Ansi)
            decoder.emplace(codePage.constData(), oneShot);
        else
            decoder.emplace(QStringConverter::Utf8, oneShot);
        return decodeBytes(*decoder, *body);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

bool WriteTextFile(const QString& path, const QString& text, bool append, TextEncoding& encoding,
                   TextEncoding fallback, const QByteArray& codePage)
{
    if (!(append && encoding == TextEncoding::Detect) && !isValid(encoding))
        return false;

    QFile existing(path);
    bool appending = append;
    if (append) {
        const QFileInfo info(path);
        if (info.exists() && !info.isFile())
            return false;
        if (!existing.open(QIODevice::ReadWrite))
            return false;
        // An empty file gets a mark like a new one.
        if (existing.size() == 0)
            appending = false;
    }

    if (encoding == TextEncoding::Detect)
        encoding = fallback;
    if (encoding == TextEncoding::Detect && appending) {
        const std::optional<TextEncoding> detected = detectOpenFile(existing);
        if (!detected)
            return false;
        encoding = *detected;
    }
    if (!isValid(encoding))
        return false;

    QByteArray bytes;
    if (!appending) {
        quint32 mark = 0;
        const int markLength = ByteOrderMarkFor(encoding, mark);
        const quint32 markBytes = qToLittleEndian(mark);
        bytes.append(reinterpret_cast<const char*>(&markBytes), markLength);
    }
    if (!text.isEmpty()) {
        switch (encoding) {
        case TextEncoding::Ansi:
        case TextEncoding::Utf8WithMark:
        case TextEncoding::Utf8: {
            std::optional<QStringEncoder> encoder;
            if (encoding == TextEncoding::Ansi)
                encoder.emplace(codePage.constData(), QStringConverter::Flag::Stateless);
            else
                encoder.emplace(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
            if (!encoder->isValid())
                return false;
            const QByteArray converted = encoder->encode(text);
            if (converted.isEmpty())
                return false;
            bytes += converted;
            break;
        }
        case TextEncoding::Utf16LE:
        case TextEncoding::Utf16BE:
            bytes += utf16Bytes(text, encoding == TextEncoding::Utf16BE);
            break;
        default:
            // UTF-32 is recognised, never written.
            return false;
        }
    }

    if (append) {
        return existing.seek(existing.size()) && existing.write(bytes) == bytes.size() &&
               existing.flush();
    }
    // A replaced file stays as it was until the new one is complete; in a folder that takes no
    // new files, a writable file is written in place.
    QSaveFile target(path);
    target.setDirectWriteFallback(true);
    return target.open(QIODevice::WriteOnly) && target.write(bytes) == bytes.size() &&
           target.commit();
}

QString LoadTextWithCharset(const QString& path, const QString& charset)
{
    const QByteArray converter = converterForCharset(charset);
    QFile file(path);
    if (!openForReading(file)) {
        const QFileInfo info(path);
        const QString reason = !info.exists()   ? QStringLiteral("no such file")
                               : info.isDir()   ? QStringLiteral("it is a folder")
                               : !info.isFile() ? QStringLiteral("not a regular file")
                                                : file.errorString();
        throw Failure(FailureNumber::kStreamCannotOpen,
                      QStringLiteral("Cannot read %1: %2").arg(Fs::shown(path), reason));
    }
    refuseTooLarge(file);
    const std::optional<QByteArray> bytes = readBytes(file, 0, file.size());
    if (!bytes)
        throw Failure(
            FailureNumber::kStreamCannotOpen,
            QStringLiteral("Cannot read %1: %2").arg(Fs::shown(path), file.errorString()));
    // A UTF-8 mark is skipped, as the text stream does.
    QStringDecoder decoder(converter.constData(), QStringConverter::Flag::Stateless);
    return decodeBytes(decoder, *bytes);
}

void SaveTextWithCharset(const QString& path, const QString& text, const QString& charset)
{
    SaveTextWithCharset(
        path, text.size(),
        [&text](qsizetype from, qsizetype count) { return text.mid(from, count); }, charset);
}

void SaveTextWithCharset(const QString& path, qsizetype length,
                         const std::function<QString(qsizetype from, qsizetype count)>& piece,
                         const QString& charset)
{
    // Pieces of a million characters, none ending inside a character of two code units.
    constexpr qsizetype kPiece = 1 << 20;
    const QByteArray converter = converterForCharset(charset);
    QStringEncoder encoder(converter.constData(), QStringConverter::Flag::Stateless);
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    bool written = file.open(QIODevice::WriteOnly);
    for (qsizetype from = 0; written && from < length;) {
        QString text = piece(from, std::min(kPiece, length - from));
        if (text.isEmpty())
            break;
        if (from + text.size() < length && text.back().isHighSurrogate())
            text.chop(1);
        const QByteArray bytes = encoder.encode(text);
        written = file.write(bytes) == bytes.size();
        from += text.size();
    }
    if (!written || !file.commit())
        throw Failure(
            FailureNumber::kStreamCannotWrite,
            QStringLiteral("Cannot write %1: %2").arg(Fs::shown(path), file.errorString()));
}

} // namespace korvo
