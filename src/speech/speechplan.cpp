/*
 * Turns a caller's text into the plain spoken text, either parsed mark-up or the text as it
 * stands, and cuts it into sentences; all parsing happens in the constructor, so a mark-up failure
 * can only come from there. The other methods only read. segments splits a sentence into stretches
 * of at most kMaxSegmentLength characters, and pieces splits each stretch into runs of one script
 * and one pitch. sourceRangeOf and wordRangeOf map spoken-text stretches back to the caller's text
 * through sourcePositions.
 */
#include "speech/speechplan.h"

#include <QStringView>

#include <algorithm>
#include <iterator>

namespace korvo {

namespace {

// A stretch is worth synthesising only if it holds a letter, a digit or a surrogate; stretches of
// only spaces or punctuation are left out of the pieces.
bool hasSomethingToSay(const QString& text, int start, int length)
{
    for (int i = start; i < start + length; ++i) {
        const QChar c = text.at(i);
        if (c.isLetterOrNumber() || c.isSurrogate())
            return true;
    }
    return false;
}

bool isBreakAfter(QChar c)
{
    return c.isSpace() || c == QLatin1Char(',') || c == QChar(0x3001) || c == QChar(0xFF0C) ||
           c == QChar(0x3002);
}

} // namespace

SpeechPlan::SpeechPlan(const QString& text, bool isMarkup)
    : m_source(text), m_plain(isMarkup ? parseSpeechMarkup(text) : plainSpeechText(text)),
      m_sentences(cutSentences(m_plain.text))
{
}

int SpeechPlan::sentenceCount() const
{
    return int(m_sentences.size());
}

const QString& SpeechPlan::spokenText() const
{
    return m_plain.text;
}

TextRange SpeechPlan::sourceRange(int sentence) const
{
    const TextRange range = m_sentences.at(sentence);
    return sourceRangeOf(range.start, range.length);
}

TextRange SpeechPlan::sourceRangeOf(int start, int length) const
{
    const int size = int(m_plain.text.size());
    // Out-of-range arguments are clamped, so any start and length give a range inside the text,
    // and length 0 gives an empty range at the mapped start.
    start = std::clamp(start, 0, size);
    length = std::clamp(length, 0, size - start);
    const int from = m_plain.sourcePositions.at(start);
    if (length == 0)
        return {from, 0};
    // The last character ends where the next one starts, unless mark-up lies between them.
    const int last = m_plain.sourcePositions.at(start + length - 1);
    int end = m_plain.sourcePositions.at(start + length);
    const qsizetype markup =
        QStringView(m_source).mid(last + 1, std::max(0, end - last - 1)).indexOf(QLatin1Char('<'));
    // Example: input "a<b/>c" gives spoken "ac" and positions [0, 5, 6]. For start 0 and length 1,
    // end is first 5; the source between 1 and 5 is "<b/>", which has "<" at 0, so end becomes 1
    // and the result is {0, 1} rather than a range that takes in the tag.
    if (markup >= 0)
        end = last + 1 + int(markup);
    return {from, end - from};
}

TextRange SpeechPlan::wordRangeOf(int start, int length) const
{
    TextRange range = sourceRangeOf(start, length);
    // Trims white space at both ends of the mapped range in the caller's text, so the range can
    // shrink to length 0.
    while (range.length > 0 && m_source.at(range.start).isSpace()) {
        ++range.start;
        --range.length;
    }
    while (range.length > 0 && m_source.at(range.start + range.length - 1).isSpace())
        --range.length;
    return range;
}

QVector<PitchChange>::const_iterator SpeechPlan::firstPitchChangeAfter(int position) const
{
    // Changes are kept in order of position, one per position.
    return std::upper_bound(
        m_plain.pitchChanges.cbegin(), m_plain.pitchChanges.cend(), position,
        [](int value, const PitchChange& change) { return value < change.position; });
}

int SpeechPlan::pitchAt(int position) const
{
    const auto next = firstPitchChangeAfter(position);
    // With no change at or before position, the voice's own pitch, 0, applies.
    return next == m_plain.pitchChanges.cbegin() ? 0 : std::prev(next)->pitch;
}

QVector<SpeechPlanPiece> SpeechPlan::pieces(int start, int length) const
{
    QVector<SpeechPlanPiece> result;
    // One walk over the changes for the whole stretch: runs and pieces come in order.
    auto next = firstPitchChangeAfter(start);
    // The iterator next and pitch only move forward, which holds because splitScriptRuns returns
    // runs in increasing order of position.
    int pitch = pitchAt(start);
    for (const ScriptRun& run : splitScriptRuns(m_plain.text, start, length)) {
        // A pitch change inside a run starts a new piece.
        int from = run.start;
        const int end = run.start + run.length;
        while (from < end) {
            // Applies every change at or before from. With a change to 3 at position 5 in a run
            // covering 0..10, the loop yields 0..5 at the earlier pitch and then 5..10 at pitch 3.
            while (next != m_plain.pitchChanges.cend() && next->position <= from)
                pitch = (next++)->pitch;
            const int to =
                next != m_plain.pitchChanges.cend() && next->position < end ? next->position : end;
            if (hasSomethingToSay(m_plain.text, from, to - from))
                result.append({from, to - from, run.script, pitch});
            from = to;
        }
    }
    return result;
}

QVector<SpeechSegment> SpeechPlan::segments(int sentence) const
{
    const TextRange range = m_sentences.at(sentence);
    const QString& text = m_plain.text;
    QVector<SpeechSegment> result;
    int from = range.start;
    const int end = range.start + range.length;
    while (from < end) {
        int to = end;
        // Example: in a 2500-character sentence the first cut is looked for from 1000 back to just
        // above 500. If the character at 979 is a space, the segment is 0..980; with no break in
        // that half the cut stays at 1000, moved back one if it would split a surrogate pair.
        if (to - from > kMaxSegmentLength) {
            to = from + kMaxSegmentLength;
            // Prefer a cut after a space or a comma in the second half of the stretch.
            int cut = to;
            while (cut > from + kMaxSegmentLength / 2 && !isBreakAfter(text.at(cut - 1)))
                --cut;
            if (cut > from + kMaxSegmentLength / 2)
                to = cut;
            else if (text.at(to - 1).isHighSurrogate())
                --to;
        }
        // Only the first segment has startsSentence set and only the last has endsSentence; a
        // short sentence gives one segment with both set.
        result.append({sentence, from == range.start, to == end, pieces(from, to - from)});
        from = to;
    }
    return result;
}

} // namespace korvo
