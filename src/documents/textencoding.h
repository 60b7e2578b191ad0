#pragma once

#include "documents/ansicodepage.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <functional>

namespace korvo {

// How a text file is encoded. Travels between callers and the readers and writers as an
// in/out argument; any value outside Detect..Utf32BE is invalid.
enum class TextEncoding : qint32 {
    Detect = -1,      // argument only: replaced by what the file holds
    Ansi = 0,         // the ANSI code page, no mark
    Utf8WithMark = 1, // EF BB BF
    Utf8 = 2,         // no mark
    Utf16LE = 3,      // FF FE
    Utf16BE = 4,      // FE FF
    Utf32LE = 5,      // FF FE 00 00, recognised but not converted
    Utf32BE = 6,      // 00 00 FE FF, recognised but not converted
};

// Whole text files above this size are refused with a Failure: the bytes and the decoded
// text must both fit in memory comfortably.
constexpr qint64 maxTextFileSize = qint64(1) << 30;

// Takes a file's first four bytes as one little-endian value (missing bytes zero) and
// returns the length of the byte order mark they start with; encoding receives its code
// (Ansi when there is none). FF FE 00 00 counts as UTF-32, so does a file of just FF FE.
int DetectByteOrderMark(quint32 firstBytes, TextEncoding& encoding);

// The mark written before a text in an encoding, as a little-endian value; returns its
// length in bytes (0 for Ansi, Utf8 and anything else without a mark).
int ByteOrderMarkFor(TextEncoding encoding, quint32& mark);

// Gives Utf8 when the bytes are structurally UTF-8 and not pure 7-bit text, Ansi otherwise
// (also for a sequence cut off by the end of the data).
void CheckUtf8(QByteArrayView bytes, TextEncoding& encoding);

// The encoding of a file by its mark, or by CheckUtf8 when it has none; Detect when the file
// cannot be opened. Throws a Failure for a file above maxTextFileSize.
TextEncoding DetectFileEncoding(const QString& path);

// The whole text of a file. With encoding Detect the file's encoding is detected and handed
// back; a forced encoding that differs from the file's mark converts the mark bytes too.
// Gives an empty text for an invalid encoding, a file that cannot be opened (encoding left
// unchanged), UTF-32 and a body that does not convert; throws a Failure for a file above
// maxTextFileSize. codePage is the converter used for Ansi.
QString ReadTextFile(const QString& path, TextEncoding& encoding,
                     const QByteArray& codePage = ansiCodePage());

// Writes text in an encoding, with its mark unless appending to a non-empty file. Detect is
// allowed only when appending: it takes fallback, or when that is Detect too, the encoding of
// the existing file; the encoding used is handed back. Returns false for an invalid
// encoding, a file that cannot be written, a text that converts to no bytes and UTF-32; a
// failed write leaves a replaced file as it was. Throws a Failure when the encoding of an
// existing file above maxTextFileSize would have to be detected.
bool WriteTextFile(const QString& path, const QString& text, bool append, TextEncoding& encoding,
                   TextEncoding fallback, const QByteArray& codePage = ansiCodePage());

// The whole text of a file in a named character set: "UTF-8" (a leading mark is skipped),
// "GB2312", "Shift_JIS" or "ks_c_5601-1987", matched without regard to case. Throws a Failure
// for an unknown name, a file that cannot be read and a file above maxTextFileSize.
QString LoadTextWithCharset(const QString& path, const QString& charset);

// Creates or replaces a file with text in one of the character sets LoadTextWithCharset
// knows; "UTF-8" is written without a mark. The old file stays intact until the new one is
// complete. Throws a Failure for an unknown name and for a file that cannot be written.
void SaveTextWithCharset(const QString& path, const QString& text, const QString& charset);
// The same for a text of length characters read piece by piece: piece(from, count) gives that
// stretch of it. A book is then never held whole beside its encoded form.
void SaveTextWithCharset(const QString& path, qsizetype length,
                         const std::function<QString(qsizetype from, qsizetype count)>& piece,
                         const QString& charset);

} // namespace korvo
