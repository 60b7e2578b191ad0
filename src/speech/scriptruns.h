#pragma once

#include <QString>
#include <QVector>

namespace korvo {

enum class Script { Han, Latin, Neutral };

struct ScriptRun
{
    int start;
    int length;
    Script script;
};

// Han: CJK ideographs, radicals and strokes, CJK symbols and punctuation, full-width forms,
// bopomofo. Latin: letters of the Latin script. Everything else (digits, spaces, punctuation,
// other scripts) is neutral.
Script scriptOf(char32_t character);

// Cuts text[start, start + length) (clamped to the text) into maximal runs of Han and Latin
// so that a voice of the other language can read each run as whole words. Neutral
// characters between runs of different scripts join the run before them; a leading neutral
// stretch joins the first run; a range with no Han and no Latin is one Neutral run. The
// runs cover the range exactly, in order; an empty range has none.
QVector<ScriptRun> splitScriptRuns(const QString& text, int start, int length);

} // namespace korvo
