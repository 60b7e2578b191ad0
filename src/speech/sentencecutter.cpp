/*
 * Splits text into sentence ranges. cutSentences skips white space, then scans to the next line
 * break or to a run of sentence marks that endsSentence accepts, and trims trailing white space
 * from the piece. endsSentence judges by what follows the marks and their closers: the end, a line
 * break, a CJK mark or CJK text ends the sentence, while a non-space continues it. After spaces, a
 * lower-case word after . ! ? or an ellipsis continues it, and so does a dot that
 * isAbbreviationDot accepts. holdsLetterOrDigit decides whether a piece stands alone or joins the
 * sentence before it.
 */
#include "speech/sentencecutter.h"

#include "speech/scriptruns.h"

#include <QStringView>

namespace korvo {

namespace {

bool isLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    // With CR LF, the sentence ends at the CR, and the LF is skipped as white space at the top of
    // the next pass.
    return u == u'\r' || u == u'\n' || u == 0x2028 || u == 0x2029;
}

bool isLatinMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'.' || u == u'!' || u == u'?' || u == u';' || u == u':';
}

// 。！？；：．｡ end a sentence whatever follows: CJK text has no spaces.
bool isCjkMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x3002 || u == 0xFF01 || u == 0xFF1F || u == 0xFF1B || u == 0xFF1A || u == 0xFF0E ||
           u == 0xFF61;
}

bool isEllipsis(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x2026 || u == 0x2025 || u == 0x22EF;
}

bool isSentenceMark(QChar c)
{
    return isLatinMark(c) || isCjkMark(c) || isEllipsis(c);
}

bool isCloser(QChar c)
{
    const QChar::Category category = c.category();
    // Straight quotes are not in a closing category, so they are added by hand: in "\"Stop!\" He
    // ran" the quote stays with the first sentence.
    return category == QChar::Punctuation_Close || category == QChar::Punctuation_FinalQuote ||
           c == u'"' || c == u'\'';
}

char32_t codePointAt(QStringView text, int i)
{
    // A lone surrogate is returned as its own unit.
    if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[i], text[i + 1]);
    return text[i].unicode();
}

// Han, kana and hangul: text written without spaces between sentences.
bool isCjk(char32_t c)
{
    return scriptOf(c) == Script::Han || (c >= 0x3040 && c <= 0x30FF) ||
           (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF65 && c <= 0xFFDC) ||
           (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F) ||
           (c >= 0xAC00 && c <= 0xD7AF);
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A "." that is not the end of a sentence although a capital or a digit follows.
bool isAbbreviationDot(QStringView text, int sentenceStart, int dot)
{
    // Walks back over letters, but never past sentenceStart. For "Dr. Who" with the dot at 2, this
    // gives wordStart 0 and the word "Dr".
    int wordStart = dot;
    while (wordStart > sentenceStart && text[wordStart - 1].isLetter())
        --wordStart;
    const QStringView word = text.mid(wordStart, dot - wordStart);
    if (word.isEmpty()) {
        // "1. Mix the flour": a list number opening the sentence.
        int digits = dot;
        while (digits > sentenceStart && isAsciiDigit(text[digits - 1]))
            --digits;
        // Only 1 to 3 digits that open the sentence count. "12. Mix" gives true, "1234. Mix" gives
        // false, and "Page 3. Then" gives false because the digits do not start the sentence.
        return digits == sentenceStart && dot > digits && dot - digits <= 3;
    }
    // Rules out words glued to other punctuation, so "(Dr. Who" does not count as a title. An
    // earlier dot is allowed so that "J.R. Smith" counts.
    const bool wordStartsHere =
        wordStart == sentenceStart || text[wordStart - 1].isSpace() || text[wordStart - 1] == u'.';
    if (!wordStartsHere)
        return false;
    // Initials; a lone "I" ends sentences too often ("So did I.") to count.
    if (word.size() == 1 && word[0].isUpper() && word[0] != u'I')
        return true;
    // The comparison is case-sensitive, so "dr." or "MR." before a capital still ends the
    // sentence.
    static const char16_t* const titles[] = {u"Mr",  u"Mrs", u"Ms", u"Dr", u"Prof",
                                             u"Rev", u"St",  u"Mt", u"vs"};
    for (const char16_t* title : titles) {
        if (word == QStringView(title))
            return true;
    }
    return false;
}

// Whether the sentence ends after text[markStart, markEnd) and the closers up to after.
bool endsSentence(QStringView text, int sentenceStart, int markStart, int markEnd, int after)
{
    const int n = int(text.size());
    if (after >= n || isLineBreak(text[after]))
        return true;
    for (int i = markStart; i < markEnd; ++i) {
        // Any CJK mark in the run ends the sentence at once, whatever follows.
        if (isCjkMark(text[i]))
            return true;
    }
    // CJK text straight after the marks ends the sentence even without a space: "OK.好" ends after
    // the dot.
    if (isCjk(codePointAt(text, after)))
        return true;
    if (!text[after].isSpace())
        return false; // "3.14", "e.g.", "file.txt"
    int next = after;
    // Skips spaces but stops at a line break, so the first visible character after the gap can be
    // checked.
    while (next < n && text[next].isSpace() && !isLineBreak(text[next]))
        ++next;
    if (next >= n || isLineBreak(text[next]))
        return true;
    const QChar lastMark = text[markEnd - 1];
    // ; and : are not in this set, so "Note: see" ends at the colon even before a lower-case word.
    const bool continues =
        lastMark == u'.' || lastMark == u'!' || lastMark == u'?' || isEllipsis(lastMark);
    if (continues && text[next].isLower())
        return false; // "e.g. this", "\"Why?\" she asked"
    // Applies only to a single dot followed directly by white space. "Mr. Smith" continues, but
    // "Mr.) Smith" and "Mr.. Smith" end.
    if (markEnd - markStart == 1 && lastMark == u'.' && after == markEnd &&
        isAbbreviationDot(text, sentenceStart, markStart))
        return false;
    return true;
}

bool holdsLetterOrDigit(QStringView text, int from, int to)
{
    for (int i = from; i < to; ++i) {
        const char32_t c = codePointAt(text, i);
        if (QChar::isLetterOrNumber(c))
            return true;
        // Steps over the low half of a supplementary code point so it is not tested on its own.
        if (c > 0xFFFF)
            ++i;
    }
    return false;
}

} // namespace

QVector<TextRange> cutSentences(const QString& input)
{
    const QStringView text(input);
    const int n = int(text.size());
    QVector<TextRange> sentences;
    int i = 0;
    for (;;) {
        // Line breaks count as white space here, so blank lines give no sentence.
        while (i < n && text[i].isSpace())
            ++i;
        if (i >= n)
            break;
        const int start = i;
        // Defaults to the end of the text when no line break or ending mark is found.
        int end = n;
        for (int j = start; j < n;) {
            if (isLineBreak(text[j])) {
                end = j;
                break;
            }
            if (!isSentenceMark(text[j])) {
                ++j;
                continue;
            }
            int markEnd = j;
            while (markEnd < n && isSentenceMark(text[markEnd]))
                ++markEnd;
            int after = markEnd;
            while (after < n && isCloser(text[after]))
                ++after;
            if (endsSentence(text, start, j, markEnd, after)) {
                end = after;
                break;
            }
            // A mark run that does not end the sentence is skipped whole, with its closers, so
            // "?!" or "..." is judged only once.
            j = after;
        }
        i = end;
        int last = end;
        while (last > start && text[last - 1].isSpace())
            --last;
        // For "Hi.\n—" the pieces are "Hi." and "—". The second has no letter, so the first grows
        // from length 3 to 5 and takes in the line break. A letterless piece with no sentence
        // before it is dropped.
        if (holdsLetterOrDigit(text, start, last))
            sentences.append({start, last - start});
        else if (!sentences.isEmpty())
            sentences.last().length = last - sentences.last().start;
    }
    return sentences;
}

} // namespace korvo
