// Speech mark-up of any content.
#include "core/failure.h"
#include "fuzzinput.h"
#include "speech/speechmarkup.h"

using namespace korvo;
using korvo::fuzz::check;

namespace {

// Checks the map from plain text back to the input: one position for each character plus one for
// the end, each inside the input and never decreasing, and pitch changes at strictly rising
// positions inside the text, with pitch in -10..10.
void checkPlain(const PlainSpeechText& plain, const QString& input)
{
    check(plain.sourcePositions.size() == plain.text.size() + 1, "a position for each character");
    // The extra last entry maps the end of the plain text to the input's end; for example, an
    // input of 2 characters must end the list with 2.
    check(plain.sourcePositions.last() == input.size(), "last position is the input's end");
    for (qsizetype i = 0; i + 1 < plain.sourcePositions.size(); ++i) {
        check(plain.sourcePositions[i] >= 0 && plain.sourcePositions[i] < input.size(),
              "positions inside the input");
        check(plain.sourcePositions[i] <= plain.sourcePositions[i + 1], "positions in order");
    }
    int previous = -1;
    for (const PitchChange& change : plain.pitchChanges) {
        check(change.position > previous && change.position <= plain.text.size(),
              "pitch changes in order, one per position");
        check(change.pitch >= -10 && change.pitch <= 10, "pitch inside -10..10");
        previous = change.position;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString input = fuzz::textFrom(data, size);
    try {
        checkPlain(parseSpeechMarkup(input), input);
    } catch (const Failure& failure) {
        check(failure.number() == FailureNumber::kMarkupFailure, "only the mark-up failure");
    }
    // Every input is read again as plain text, including inputs that failed as mark-up, and that
    // reading must give the input back unchanged.
    const PlainSpeechText plain = plainSpeechText(input);
    check(plain.text == input, "plain text stays as it is");
    checkPlain(plain, input);
    return 0;
}
