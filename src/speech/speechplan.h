#pragma once

#include "speech/scriptruns.h"
#include "speech/sentencecutter.h"
#include "speech/speechmarkup.h"

#include <QString>
#include <QVector>

namespace korvo {

// A stretch of the spoken text read in one script with one pitch.
struct SpeechPlanPiece
{
    int start; // in the spoken text
    int length;
    Script script;
    int pitch; // -10..10
};

// What is synthesised in one go: a sentence, or a part of a very long one.
struct SpeechSegment
{
    int sentence;
    bool startsSentence;
    bool endsSentence;
    QVector<SpeechPlanPiece> pieces; // only pieces with something to say
};

// A text given to Speak, cut into sentences and segments, with the way back from the
// spoken text to the caller's text (mark-up included, UTF-16 units).
class SpeechPlan
{
public:
    // Segments are cut at white space or punctuation near this length, so that the audio
    // synthesised ahead stays small however long a sentence is.
    static constexpr int kMaxSegmentLength = 1000;

    // Throws Failure(FailureNumber::kMarkupFailure) for text that is not valid mark-up.
    SpeechPlan(const QString& text, bool isMarkup);

    int sentenceCount() const;
    // The sentence's place in the caller's text.
    TextRange sourceRange(int sentence) const;
    // A stretch of the spoken text, mapped to the caller's text.
    TextRange sourceRangeOf(int start, int length) const;
    // The same for a word the engine reports, without the white space it may take along;
    // empty when nothing but white space is left.
    TextRange wordRangeOf(int start, int length) const;
    QVector<SpeechSegment> segments(int sentence) const;
    const QString& spokenText() const;

private:
    QVector<SpeechPlanPiece> pieces(int start, int length) const;
    int pitchAt(int position) const;
    QVector<PitchChange>::const_iterator firstPitchChangeAfter(int position) const;

    QString m_source;
    PlainSpeechText m_plain;
    QVector<TextRange> m_sentences;
};

} // namespace korvo
