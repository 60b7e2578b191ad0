// The plan of what is spoken, for text with or without mark-up.
#include "core/failure.h"
#include "fuzzinput.h"
#include "speech/speechplan.h"

using namespace korvo;
using korvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // Bit 1 of the first byte chooses mark-up, while textFrom uses bit 0 for the text form, so the
    // two choices are independent; for example, a first byte of 3 gives mark-up read as UTF-16
    // units.
    const bool isMarkup = data[0] & 2;
    const QString input = fuzz::textFrom(data, size);
    try {
        const SpeechPlan plan(input, isMarkup);
        const QString& spoken = plan.spokenText();
        for (int sentence = 0; sentence < plan.sentenceCount(); ++sentence) {
            const TextRange source = plan.sourceRange(sentence);
            check(source.start >= 0 && source.length >= 0 &&
                      source.start + source.length <= input.size(),
                  "sentence inside the caller's text");
            // The end resets for each sentence, so pieces must be in order only within a sentence,
            // across all of that sentence's segments.
            int end = -1;
            for (const SpeechSegment& segment : plan.segments(sentence)) {
                for (const SpeechPlanPiece& piece : segment.pieces) {
                    check(piece.start >= end && piece.length > 0 &&
                              piece.start + piece.length <= spoken.size(),
                          "pieces in order inside the spoken text");
                    check(piece.pitch >= -10 && piece.pitch <= 10, "pitch inside -10..10");
                    end = piece.start + piece.length;
                }
                // A segment's span runs from its first piece's start to its last piece's end, gaps
                // included; for example, pieces at 0..10 and 190..200 measure 200.
                if (!segment.pieces.isEmpty())
                    check(segment.pieces.last().start + segment.pieces.last().length -
                                  segment.pieces.first().start <=
                              SpeechPlan::kMaxSegmentLength,
                          "segments stay short");
            }
        }
    } catch (const Failure& failure) {
        // A plan for plain text must never fail; a plan for mark-up may fail only with
        // kMarkupFailure.
        check(isMarkup && failure.number() == FailureNumber::kMarkupFailure,
              "only mark-up can fail");
    }
    return 0;
}
