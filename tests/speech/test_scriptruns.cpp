/*
 * Tests splitScriptRuns, which divides a range of a string into consecutive runs labelled Han,
 * Latin or Neutral. piecesOf turns each run into its text and script, and it checks that each run
 * starts where the previous one ended. The cases show that spaces and punctuation join a
 * neighbouring lettered run, digits go with the run around them, fullwidth Latin and bopomofo
 * count as Han, and Cyrillic and text without letters are Neutral. They also show that a range
 * outside the string is clamped to it.
 */
#include "speech/scriptruns.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

namespace {

struct Piece
{
    QString text;
    Script script;

    bool operator==(const Piece& other) const
    {
        return text == other.text && script == other.script;
    }
};

void PrintTo(const Piece& piece, std::ostream* out)
{
    // Indexed by the enum's numeric value, so the order of this array must match the order of
    // Script's enumerators.
    const char* names[] = {"Han", "Latin", "Neutral"};
    *out << names[int(piece.script)] << ":\"" << piece.text.toStdString() << '"';
}

std::vector<Piece> piecesOf(const QString& text, int start, int length)
{
    std::vector<Piece> pieces;
    // The first run is expected at the start clamped into the text, so a start of -5 expects a run
    // at 0.
    int next = qBound(0, start, int(text.size()));
    for (const ScriptRun& run : splitScriptRuns(text, start, length)) {
        // Runs must tile the range with no gap or overlap between them.
        EXPECT_EQ(run.start, next) << "runs must follow each other";
        next = run.start + run.length;
        pieces.push_back({text.mid(run.start, run.length), run.script});
    }
    return pieces;
}

std::vector<Piece> piecesOf(const QString& text)
{
    return piecesOf(text, 0, int(text.size()));
}

} // namespace

TEST(ScriptRuns, MixedTextGivesWholeWordsToEachVoice)
{
    struct Case
    {
        QString text;
        std::vector<Piece> pieces;
    };
    // Trailing spaces stay with the run before them ("我爱 "). Leading digits and brackets join the
    // first lettered run ("2024年，" is Han, "  (Hello) " is Latin). A text made only of digits and
    // punctuation stays one Neutral run.
    const Case cases[] = {
        {"我爱 New York 的 pizza，真好吃。",
         {{"我爱 ", Script::Han},
          {"New York ", Script::Latin},
          {"的 ", Script::Han},
          {"pizza", Script::Latin},
          {"，真好吃。", Script::Han}}},
        {"I love 北京烤鸭 very much.",
         {{"I love ", Script::Latin}, {"北京烤鸭 ", Script::Han}, {"very much.", Script::Latin}}},
        {"2024年，iPhone 15 发布了MP3播放器",
         {{"2024年，", Script::Han},
          {"iPhone 15 ", Script::Latin},
          {"发布了", Script::Han},
          {"MP3", Script::Latin},
          {"播放器", Script::Han}}},
        {"  (Hello) 世界", {{"  (Hello) ", Script::Latin}, {"世界", Script::Han}}},
        {"café naïve 東京ㄅㄆ", {{"café naïve ", Script::Latin}, {"東京ㄅㄆ", Script::Han}}},
        {"ＡＢＣ abc", {{"ＡＢＣ ", Script::Han}, {"abc", Script::Latin}}},
        {"𠀀a", {{"𠀀", Script::Han}, {"a", Script::Latin}}},
        {"123 ... !!", {{"123 ... !!", Script::Neutral}}},
        {"Привет, мир", {{"Привет, мир", Script::Neutral}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(piecesOf(c.text), c.pieces) << c.text.toStdString();
}

TEST(ScriptRuns, RunsCoverExactlyTheGivenRange)
{
    const QString text = QStringLiteral("xx我爱Newyy");
    EXPECT_EQ(piecesOf(text, 2, 5),
              (std::vector<Piece>{{"我爱", Script::Han}, {"New", Script::Latin}}));
    EXPECT_TRUE(splitScriptRuns(text, 3, 0).isEmpty());
    EXPECT_TRUE(splitScriptRuns(QString(), 0, 10).isEmpty());
    // A start of -5 and a length of 100 clamp to the whole of "ab".
    EXPECT_EQ(piecesOf(QStringLiteral("ab"), -5, 100), (std::vector<Piece>{{"ab", Script::Latin}}));
}
