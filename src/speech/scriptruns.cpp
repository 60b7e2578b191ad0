#include "speech/scriptruns.h"

#include <QChar>

#include <algorithm>

namespace korvo {

namespace {

struct Block
{
    char32_t first;
    char32_t last;
};

constexpr Block kHanBlocks[] = {
    {0x2E80, 0x2FDF},   // CJK radicals, Kangxi radicals
    {0x2FF0, 0x2FFF},   // ideographic description characters
    {0x3000, 0x303F},   // CJK symbols and punctuation
    {0x3100, 0x312F},   // bopomofo
    {0x31A0, 0x31EF},   // bopomofo extended, CJK strokes
    {0x3200, 0x33FF},   // enclosed CJK letters, CJK compatibility
    {0x3400, 0x4DBF},   // extension A
    {0x4E00, 0x9FFF},   // unified ideographs
    {0xF900, 0xFAFF},   // compatibility ideographs
    {0xFE10, 0xFE1F},   // vertical forms
    {0xFE30, 0xFE4F},   // CJK compatibility forms
    {0xFF00, 0xFF64},   // full-width forms, half-width CJK punctuation
    {0xFFE0, 0xFFEF},   // full-width signs
    {0x20000, 0x3FFFF}, // supplementary and tertiary ideographic planes
};

char32_t codePointAt(const QString& text, int i, int end, int* size)
{
    const QChar c = text[i];
    if (c.isHighSurrogate() && i + 1 < end && text[i + 1].isLowSurrogate()) {
        *size = 2;
        return QChar::surrogateToUcs4(c, text[i + 1]);
    }
    *size = 1;
    return c.unicode();
}

} // namespace

Script scriptOf(char32_t character)
{
    for (const Block& block : kHanBlocks) {
        if (character < block.first)
            break;
        if (character <= block.last)
            return Script::Han;
    }
    if (QChar::script(character) == QChar::Script_Latin && QChar::isLetter(character))
        return Script::Latin;
    return Script::Neutral;
}

QVector<ScriptRun> splitScriptRuns(const QString& text, int start, int length)
{
    QVector<ScriptRun> runs;
    const int from = std::clamp(start, 0, int(text.size()));
    const int end = int(std::clamp<qint64>(qint64(from) + std::max(length, 0), from, text.size()));
    if (from == end)
        return runs;

    int runStart = from;
    Script current = Script::Neutral; // neutral until the first Han or Latin character
    for (int i = from; i < end;) {
        int size = 1;
        const Script script = scriptOf(codePointAt(text, i, end, &size));
        if (script != Script::Neutral && script != current) {
            if (current != Script::Neutral) {
                runs.append({runStart, i - runStart, current});
                runStart = i;
            }
            current = script;
        }
        i += size;
    }
    runs.append({runStart, end - runStart, current});
    return runs;
}

} // namespace korvo
