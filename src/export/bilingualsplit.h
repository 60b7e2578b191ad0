#pragma once

#include <QString>
#include <QStringView>

namespace korvo {

// Characters written in the double-byte code pages of Chinese, Japanese and Korean systems:
// CJK ideographs and punctuation, kana, hangul and full-width forms. The same on every
// desktop, whatever its locale.
bool isDoubleByteCharacter(char32_t character);

// A character whose lower case is one of a to z.
bool isLatinLetter(char32_t character);

// text without its leading and trailing spaces (U+0020 only).
QStringView trimSpaces(QStringView text);

// Cuts one line of a bilingual text into the part read by the first voice and the part read
// by the second. With an empty separator a line holding anything beyond ASCII is cut where
// the script changes between Latin letters and double-byte characters (no change: two empty
// parts, a silent line); otherwise at the separator's first occurrence. Returns false when
// the line cannot be cut: no separator found, or an empty separator on a pure ASCII line.
// Both parts come without leading and trailing spaces.
bool SplitBilingualLine(QStringView line, const QString& separator, QString& left, QString& right);

} // namespace korvo
