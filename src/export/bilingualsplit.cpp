/*
 * Cuts a bilingual line in one of two ways. With a separator it cuts at the separator's first
 * occurrence. With an empty separator it cuts at the first point where the letter class changes
 * between Latin letters and double-byte characters. Code points are read with surrogate pairs
 * joined, so supplementary ideographs are classified as one character. Characters of neither
 * class, such as digits, punctuation and spaces, never start a cut and stay with the part before
 * it. Trimming removes U+0020 only.
 */
#include "export/bilingualsplit.h"

#include "speech/scriptruns.h"

#include <QChar>

namespace korvo {

namespace {

enum class LetterClass { Other, Latin, DoubleByte };

// An unpaired surrogate is returned as its own code unit with size 1.
char32_t codePointAt(QStringView text, qsizetype i, int* size)
{
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
        *size = 2;
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    }
    *size = 1;
    return text[i].unicode();
}

// Latin is tested first; a character in neither group is Other.
LetterClass classOf(char32_t character)
{
    if (isLatinLetter(character))
        return LetterClass::Latin;
    if (isDoubleByteCharacter(character))
        return LetterClass::DoubleByte;
    return LetterClass::Other;
}

bool splitAtSeparator(QStringView line, const QString& separator, QString& left, QString& right)
{
    const qsizetype at = line.indexOf(separator);
    if (at < 0)
        return false;
    left = trimSpaces(line.left(at)).toString();
    right = trimSpaces(line.mid(at + separator.size())).toString();
    return true;
}

} // namespace

bool isDoubleByteCharacter(char32_t c)
{
    // Han is recognised through scriptOf. The ranges add kana and its extensions, half-width
    // forms, and the hangul jamo and syllable blocks.
    return scriptOf(c) == Script::Han || (c >= 0x3040 && c <= 0x30FF) || // kana
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0x1B000 && c <= 0x1B16F) ||
           (c >= 0xFF65 && c <= 0xFFDC) ||                                 // half-width forms
           (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) || // hangul
           (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF);
}

bool isLatinLetter(char32_t character)
{
    // Any character that lowercases into a to z counts, so the Kelvin sign U+212A is a Latin
    // letter here.
    const char32_t lower = QChar::toLower(character);
    return lower >= U'a' && lower <= U'z';
}

QStringView trimSpaces(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text[start] == u' ')
        ++start;
    while (end > start && text[end - 1] == u' ')
        --end;
    return text.mid(start, end - start);
}

bool SplitBilingualLine(QStringView line, const QString& separator, QString& left, QString& right)
{
    left.clear();
    right.clear();
    const QStringView a = trimSpaces(line);
    // The ASCII scan runs before the separator branch but matters only without a separator.
    bool beyondAscii = false;
    for (const QChar c : a) {
        if (c.unicode() > 0x7F) {
            beyondAscii = true;
            break;
        }
    }
    // With a separator, pure ASCII lines are cut too.
    if (!separator.isEmpty())
        return splitAtSeparator(a, separator, left, right);
    // A single-byte line has nothing to tell the two languages apart by.
    if (!beyondAscii)
        return false;

    LetterClass first = LetterClass::Other;
    for (qsizetype i = 0; i < a.size();) {
        int size = 1;
        const LetterClass current = classOf(codePointAt(a, i, &size));
        // first stays Other until the first classified character. For "1. Hello 世界", the digit,
        // dot and space leave it Other, 'H' sets it to Latin, and '世' cuts the line into "1.
        // Hello" and "世界".
        if (first == LetterClass::Other) {
            first = current;
        } else if (current != LetterClass::Other && current != first) {
            left = trimSpaces(a.left(i)).toString();
            right = trimSpaces(a.mid(i)).toString();
            return true;
        }
        i += size;
    }
    // No change of class was found: true with both parts empty.
    return true;
}

} // namespace korvo
