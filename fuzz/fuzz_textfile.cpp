// Text files of any content, read with detection, with each forced encoding and with each
// named character set.
#include "core/failure.h"
#include "documents/textencoding.h"
#include "fuzzinput.h"

using namespace korvo;
using korvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Packs up to four leading bytes little-endian, first byte lowest; for example, bytes 01 02
    // give 0x0201, and missing bytes stay zero.
    quint32 firstBytes = 0;
    for (size_t i = 0; i < size && i < 4; ++i)
        firstBytes |= quint32(data[i]) << (8 * i);
    TextEncoding byMark = TextEncoding::Detect;
    const int markLength = DetectByteOrderMark(firstBytes, byMark);
    check(markLength == 0 || markLength == 2 || markLength == 3 || markLength == 4, "mark length");
    quint32 mark = 0;
    // Ansi means that no mark was found; any other answer must give back the same length when the
    // mark is written for that encoding.
    check(byMark == TextEncoding::Ansi || ByteOrderMarkFor(byMark, mark) == markLength,
          "a detected mark has the length it is written with");

    TextEncoding byBytes = TextEncoding::Detect;
    CheckUtf8(bytes, byBytes);
    check(byBytes == TextEncoding::Ansi || byBytes == TextEncoding::Utf8, "CheckUtf8 answer");

    const QString path = korvo::fuzz::inputFile(bytes, QStringLiteral("input.txt"));
    if (path.isEmpty())
        return 0;

    TextEncoding detected = TextEncoding::Detect;
    // The encoding starts as Detect and comes back as the one found, which must lie in the real
    // range and match what DetectFileEncoding finds on its own.
    ReadTextFile(path, detected);
    check(detected >= TextEncoding::Ansi && detected <= TextEncoding::Utf32BE,
          "detection gives a real encoding");
    check(DetectFileEncoding(path) == detected, "both detections agree");

    // Each code from -2 to 7 is forced in turn on the same file, whatever encoding it names, and
    // every reading must return.
    for (int code = -2; code <= 7; ++code) {
        TextEncoding forced = static_cast<TextEncoding>(code);
        const QString text = ReadTextFile(path, forced);
        if (forced == TextEncoding::Utf16LE) {
            // Every pair of bytes after a matching mark is one unit; an odd last byte is one too.
            const qsizetype body = qsizetype(size) - (byMark == TextEncoding::Utf16LE ? 2 : 0);
            check(text.size() == (body + 1) / 2, "UTF-16 LE keeps every byte");
        }
    }
    // A Failure from any of these character sets is accepted; only other exceptions or a crash
    // stop the run.
    for (const char* charset : {"UTF-8", "GB2312", "Shift_JIS", "ks_c_5601-1987"}) {
        try {
            LoadTextWithCharset(path, QString::fromLatin1(charset));
        } catch (const Failure&) {
        }
    }
    return 0;
}
