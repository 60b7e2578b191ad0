// Sentence cutting of any text.
#include "fuzzinput.h"
#include "speech/sentencecutter.h"

using namespace korvo;
using korvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzz::textFrom(data, size);
    // End of the previous sentence; each sentence must start at or after it, so overlapping or
    // reordered sentences abort the run.
    int end = 0;
    for (const TextRange& sentence : cutSentences(text)) {
        check(sentence.start >= end, "sentences in order, not overlapping");
        check(sentence.length > 0 && sentence.start + sentence.length <= text.size(),
              "sentences inside the text");
        // Both the first and the last character of each sentence are tested, so a cut must leave
        // white space outside on either side.
        check(!text.at(sentence.start).isSpace() &&
                  !text.at(sentence.start + sentence.length - 1).isSpace(),
              "no white space around a sentence");
        end = sentence.start + sentence.length;
    }
    return 0;
}
