#pragma once

#include <QString>
#include <QVector>

namespace korvo {

struct TextRange
{
    int start;
    int length;
};

// The sentences of text in order, in UTF-16 units. A sentence ends after its sentence marks
// (with closing quotes and brackets): . ! ? ; : and the ellipsis when white space, the end,
// a line break or CJK text follows; the CJK marks 。！？；：． at once; and at every line
// break. Decimal numbers, abbreviations before a lower-case word ("e.g. this"), titles
// ("Mr. Smith"), initials ("J. R. R. Tolkien") and list numbers ("1. Mix") do not end a
// sentence. Sentences hold no leading or trailing white space; a piece without any letter or
// digit joins the sentence before it, or is dropped when there is none.
QVector<TextRange> cutSentences(const QString& text);

} // namespace korvo
