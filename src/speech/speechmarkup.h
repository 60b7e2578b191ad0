#pragma once

#include <QString>
#include <QVector>

namespace korvo {

struct PitchChange
{
    int position; // in PlainSpeechText::text
    int pitch;    // -10..10, 0 the voice's own pitch
};

struct PlainSpeechText
{
    // What is spoken: mark-up removed, entities decoded.
    QString text;
    // text.size() + 1 entries: the offset in the input (UTF-16 units) of each character of
    // text; the last entry is the input's length.
    QVector<int> sourcePositions;
    QVector<PitchChange> pitchChanges;
};

// Reads speech mark-up: <pitch middle='n'/> sets the pitch of the text after it (a
// <pitch middle='n'> start tag sets it until its </pitch>), the entities &lt; &gt; &amp;
// &quot; &apos; and &#NN; &#xNN; are decoded, other elements, comments and processing
// instructions are skipped. A "&" that starts no known entity stays a literal "&". A "<"
// that starts no well-formed tag throws Failure(FailureNumber::kMarkupFailure, ...).
PlainSpeechText parseSpeechMarkup(const QString& input);

// The text as it stands, for text spoken without mark-up: every position maps to itself.
PlainSpeechText plainSpeechText(const QString& input);

} // namespace korvo
