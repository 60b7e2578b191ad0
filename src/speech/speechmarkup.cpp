/*
 * Turns speech mark-up into the text to speak, a map from each spoken character back to its offset
 * in the input, and a list of pitch changes. parseSpeechMarkup reads the input in one pass. Runs
 * of plain characters are copied with their offsets, and an "&" goes to decodeEntity. A "<" goes
 * first to skipCommentOrInstruction and otherwise to parseTag, which returns the tag or throws
 * through failAt. Only pitch tags change the result, and a stack of outer pitches lets each
 * </pitch> restore the pitch that held before its start tag. plainSpeechText builds the same
 * structure for text without mark-up.
 */
#include "speech/speechmarkup.h"

#include "core/failure.h"

#include <QStringView>

#include <algorithm>
#include <numeric>

namespace korvo {

namespace {

// Pitch values taken from a middle attribute are clamped into this range, so "25" becomes 10 and
// "-40" becomes -10.
constexpr int kLowestPitch = -10;
constexpr int kHighestPitch = 10;

struct Attribute
{
    QStringView name;
    QStringView value;
};

// A parsed tag whose name and attribute views point into the input, so it is only usable while the
// input string lives.
struct Tag
{
    int end = 0; // just after the closing ">"
    QStringView name;
    // closing is set for "</name>" and empty for "<name/>"; the two never hold together, because
    // parseTag only accepts "/>" in a tag that is not closing.
    bool closing = false;
    bool empty = false;
    QVector<Attribute> attributes;
};

// position is a 0-based index into the input and the message reports it 1-based, so a "<" at index
// 0 is reported as character 1.
[[noreturn]] void failAt(int position, const QString& reason)
{
    throw Failure(FailureNumber::kMarkupFailure,
                  QStringLiteral("The text is not valid mark-up: the \"<\" at character %1 %2. "
                                 "Write \"&lt;\" for a less-than sign.")
                      .arg(position + 1)
                      .arg(reason));
}

// Only the four XML white-space characters count; any other space, such as a no-break space, where
// an attribute could start makes the tag malformed.
bool isXmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

bool isNameStart(QChar c)
{
    // Surrogates are accepted as a class, so a name character outside the Basic Multilingual Plane
    // passes as its two UTF-16 units without the pair being decoded.
    return c.isLetter() || c == u'_' || c == u':' || c.isSurrogate();
}

bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'-' || c == u'.' || c.isMark();
}

// Returns the position just after the name that starts at from, or from itself when no name starts
// there; callers detect a missing name by comparing the result with from.
int nameEnd(QStringView s, int from)
{
    if (from >= s.size() || !isNameStart(s[from]))
        return from;
    int i = from + 1;
    while (i < s.size() && isNameChar(s[i]))
        ++i;
    return i;
}

int skipSpace(QStringView s, int from)
{
    while (from < s.size() && isXmlSpace(s[from]))
        ++from;
    return from;
}

// Skips a comment or processing instruction starting at the "<" at start; returns the
// position after it, or -1 when start begins neither.
int skipCommentOrInstruction(QStringView s, int start)
{
    // The search for "-->" starts at start + 4, so "<!-->" is not closed by its own dashes; the
    // comment ends at the first "-->" after the opening.
    if (s.mid(start).startsWith(u"<!--")) {
        const int close = int(s.indexOf(u"-->", start + 4));
        if (close < 0)
            failAt(start, QStringLiteral("starts a comment that is never closed with \"-->\""));
        return close + 3;
    }
    if (s.mid(start).startsWith(u"<?")) {
        // A processing instruction needs a target name directly after "<?", so "<? x?>" fails.
        if (nameEnd(s, start + 2) == start + 2)
            failAt(start, QStringLiteral("is not followed by a name"));
        const int close = int(s.indexOf(u"?>", start + 2));
        if (close < 0)
            failAt(start, QStringLiteral("starts an instruction that is never closed with \"?>\""));
        return close + 2;
    }
    return -1;
}

// Reads a start, end or empty-element tag from the "<" at start, taking one attribute per turn of
// the loop until ">" or "/>"; every failure reports that "<". For example, "<pitch middle='3'/>"
// gives the name "pitch", one attribute middle = "3", empty set, and end just past "/>".
Tag parseTag(QStringView s, int start)
{
    const QString unclosed = QStringLiteral("starts a tag that is never closed with \">\"");
    const QString malformed = QStringLiteral("starts a tag with a malformed attribute");
    Tag tag;
    int p = start + 1;
    if (p < s.size() && s[p] == u'/') {
        tag.closing = true;
        ++p;
    }
    const int end = nameEnd(s, p);
    if (end == p)
        failAt(start, QStringLiteral("is not followed by an element name"));
    tag.name = s.mid(p, end - p);
    p = end;
    for (;;) {
        const int next = skipSpace(s, p);
        if (next >= s.size())
            failAt(start, unclosed);
        if (s[next] == u'>') {
            tag.end = next + 1;
            return tag;
        }
        // "/>" is only taken in a start tag; in "</pitch/>" the "/" falls through to the attribute
        // check below and fails as malformed.
        if (!tag.closing && s[next] == u'/' && next + 1 < s.size() && s[next + 1] == u'>') {
            tag.empty = true;
            tag.end = next + 2;
            return tag;
        }
        // An attribute, which must be set off by white space.
        if (tag.closing || next == p)
            failAt(start, s[next] == u'<' ? unclosed : malformed);
        const int attributeEnd = nameEnd(s, next);
        // A "<" where an attribute name should be is reported as an unclosed tag, and any other
        // character as a malformed attribute.
        if (attributeEnd == next)
            failAt(start, s[next] == u'<' ? unclosed : malformed);
        p = skipSpace(s, attributeEnd);
        if (p >= s.size())
            failAt(start, unclosed);
        if (s[p] != u'=')
            failAt(start, malformed);
        p = skipSpace(s, p + 1);
        if (p >= s.size())
            failAt(start, unclosed);
        const QChar quote = s[p];
        if (quote != u'\'' && quote != u'"')
            failAt(start, malformed);
        // The value runs to the next quote of the same kind, so the other kind may appear inside
        // it, as in middle="it's".
        const int close = int(s.indexOf(quote, p + 1));
        if (close < 0)
            failAt(start, unclosed);
        const QStringView value = s.mid(p + 1, close - p - 1);
        // A "<" inside an attribute value is refused, as XML requires.
        if (value.contains(u'<'))
            failAt(start, malformed);
        tag.attributes.append({s.mid(next, attributeEnd - next), value});
        p = close + 1;
    }
}

// Accepts the code points that XML 1.0's Char production allows, so "&#0;" and "&#xD800;" are not
// decoded and stay literal text.
bool isXmlChar(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The character of the entity at the "&" at start, and the position after it; 0 for none.
char32_t decodeEntity(QStringView s, int start, int* end)
{
    // Each name carries its "&" and ";", so "&lt" without the semicolon matches nothing and is
    // kept as written.
    static const struct
    {
        const char16_t* name;
        char16_t character;
    } named[] = {
        {u"&lt;", u'<'}, {u"&gt;", u'>'}, {u"&amp;", u'&'}, {u"&quot;", u'"'}, {u"&apos;", u'\''}};
    const QStringView rest = s.mid(start);
    for (const auto& entity : named) {
        const QStringView name(entity.name);
        if (rest.startsWith(name)) {
            *end = start + int(name.size());
            return entity.character;
        }
    }
    if (!rest.startsWith(u"&#"))
        return 0;
    // Only a lower-case "x" marks hexadecimal; in "&#X41;" the "X" fails the digit check and the
    // reference stays literal.
    const bool hex = rest.size() > 2 && rest[2] == u'x';
    const int digitsFrom = hex ? 3 : 2;
    // More digits than any code point needs is no character reference.
    const int semicolon = int(rest.left(digitsFrom + 9).indexOf(u';', digitsFrom));
    // The semicolon can sit at most at digitsFrom + 8, so at most eight digits are read; the test
    // also rejects a missing semicolon (-1) and "&#;" with no digits. For "&#65;" the semicolon is
    // at 4 and the digits are "65".
    if (semicolon <= digitsFrom)
        return 0;
    const QStringView digits = rest.mid(digitsFrom, semicolon - digitsFrom);
    // Only ASCII digits (plus a-f and A-F for hex) are allowed, so "&#+65;" and "&# 65;" stay
    // literal whatever toUInt would accept.
    const bool plainDigits = std::all_of(digits.begin(), digits.end(), [hex](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') ||
               (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
    });
    bool ok = false;
    // ok stays false for a number too large for uint, and the reference then stays literal.
    const uint value = plainDigits ? digits.toUInt(&ok, hex ? 16 : 10) : 0;
    if (!ok || !isXmlChar(value))
        return 0;
    *end = start + semicolon + 1;
    return value;
}

// Looks for the first attribute named "middle" in any letter case. found tells the caller whether
// the tag sets a pitch at all, since 0 is also a valid pitch. Text that is not a whole number
// throws, but an out-of-range number is clamped: "15" gives 10.
int pitchValue(const Tag& tag, int start, bool* found)
{
    *found = false;
    for (const Attribute& attribute : tag.attributes) {
        if (attribute.name.compare(u"middle", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        // Surrounding white space is allowed, so middle=' -3 ' gives -3.
        const qlonglong value = attribute.value.trimmed().toLongLong(&ok);
        if (!ok)
            throw Failure(FailureNumber::kMarkupFailure,
                          QStringLiteral("The text is not valid mark-up: the pitch element at "
                                         "character %1 needs a whole number from %2 to %3, "
                                         "not \"%4\".")
                              .arg(start + 1)
                              .arg(kLowestPitch)
                              .arg(kHighestPitch)
                              .arg(attribute.value.toString()));
        *found = true;
        return int(std::clamp<qlonglong>(value, kLowestPitch, kHighestPitch));
    }
    return 0;
}

} // namespace

PlainSpeechText parseSpeechMarkup(const QString& input)
{
    PlainSpeechText result;
    const QStringView s(input);
    const int n = int(s.size());
    // The spoken text is never longer than the input, because each entity is longer than the one
    // or two UTF-16 units it decodes to; n is therefore an upper bound.
    result.text.reserve(n);
    result.sourcePositions.reserve(n + 1);

    int pitch = 0;
    QVector<int> outerPitches; // restored by </pitch>
    // Records a change at the current end of the spoken text. Two changes with no text between
    // them collapse into one entry, so pitchChanges stays ordered with one entry per position,
    // which SpeechPlan's binary search relies on. For example, "<pitch middle='2'/><pitch
    // middle='5'/>x" keeps only {0, 5}.
    const auto setPitch = [&result, &pitch](int value) {
        pitch = value;
        const int position = int(result.text.size());
        if (!result.pitchChanges.isEmpty() && result.pitchChanges.last().position == position)
            result.pitchChanges.last().pitch = value;
        else
            result.pitchChanges.append({position, value});
    };
    const auto append = [&result](QStringView text, int from) {
        result.text.append(text);
        for (int k = 0; k < text.size(); ++k)
            result.sourcePositions.append(from + k);
    };

    int i = 0;
    while (i < n) {
        // Finds the longest run that holds no "<" and no "&"; such a run is copied as it stands.
        int j = i;
        while (j < n && s[j] != u'<' && s[j] != u'&')
            ++j;
        if (j > i) {
            append(s.mid(i, j - i), i);
            i = j;
            continue;
        }
        if (s[i] == u'&') {
            int end = i + 1;
            const char32_t character = decodeEntity(s, i, &end);
            // An "&" that starts no entity is kept with its own offset, and reading goes on after
            // it, so "&amp" without ";" is spoken as "&amp".
            if (character == 0) {
                append(s.mid(i, 1), i);
                ++i;
                continue;
            }
            const QString decoded = QString::fromUcs4(&character, 1);
            result.text.append(decoded);
            // Every UTF-16 unit of a decoded character maps to the "&" of its entity, so
            // "&#x1F600;" adds two entries with the same offset.
            for (int k = 0; k < decoded.size(); ++k)
                result.sourcePositions.append(i);
            i = end;
            continue;
        }
        const int afterComment = skipCommentOrInstruction(s, i);
        if (afterComment >= 0) {
            i = afterComment;
            continue;
        }
        const Tag tag = parseTag(s, i);
        // Tags other than pitch are only checked for well-formed syntax and then dropped; their
        // nesting is not checked, so "</b>" without "<b>" is accepted.
        if (tag.name.compare(u"pitch", Qt::CaseInsensitive) == 0) {
            if (tag.closing) {
                // A </pitch> with no open pitch start tag is ignored.
                if (!outerPitches.isEmpty())
                    setPitch(outerPitches.takeLast());
            } else {
                bool found = false;
                const int value = pitchValue(tag, i, &found);
                // Only a start tag saves the pitch to restore; a self-closing tag changes the
                // pitch for the rest of the text, or until an enclosing </pitch>. A start tag
                // without a middle attribute still saves the pitch, so its </pitch> stays balanced
                // and restores the same pitch.
                if (!tag.empty)
                    outerPitches.append(pitch);
                if (found)
                    setPitch(value);
            }
        }
        i = tag.end;
    }
    // The final entry maps the end of the spoken text to the input's length, so a range that ends
    // at the last character still has an end offset.
    result.sourcePositions.append(n);
    return result;
}

// No pitch changes are recorded, so the whole text is read at the voice's own pitch, 0.
PlainSpeechText plainSpeechText(const QString& input)
{
    PlainSpeechText result;
    result.text = input;
    result.sourcePositions.resize(input.size() + 1);
    std::iota(result.sourcePositions.begin(), result.sourcePositions.end(), 0);
    return result;
}

} // namespace korvo
