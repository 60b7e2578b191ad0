/*
 * Tests SplitBilingualLine, which cuts one line into a trimmed left and right part. With a
 * separator it cuts at the separator's first occurrence. With an empty separator it cuts where
 * double-byte text, as judged by isDoubleByteCharacter, meets single-byte text. Its result says
 * whether a split happened, and left and right are checked only then.
 */
#include "export/bilingualsplit.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

// The tests run under C.UTF-8, an English desktop: the split must not depend on the locale.
TEST(SplitBilingualLine, CutsWhereTheScriptChangesOrAtTheSeparator)
{
    struct Case
    {
        QString line;
        QString separator;
        bool split;
        QString left;
        QString right;
    };
    // Only the first script change cuts, so "Hello 你好 world" keeps "你好 world" together. Digits and
    // punctuation stay with their single-byte run. With "--", "a -- b -- c" splits at the first
    // occurrence. A separator that is given but absent refuses, even when the scripts differ, as
    // "book 书" with "*" shows.
    const Case cases[] = {
        {"Hello 你好", "", true, "Hello", "你好"},
        {"你好 world", "", true, "你好", "world"},
        {"  Hello 你好 world  ", "", true, "Hello", "你好 world"},
        // The full-width comma is double-byte: the right part starts there.
        {"Hello，world 你好", "", true, "Hello", "，world 你好"},
        {"1. Hello 你好", "", true, "1. Hello", "你好"},
        {"café 咖啡", "", true, "café", "咖啡"},
        {"Good night おやすみ", "", true, "Good night", "おやすみ"},
        {"안녕하세요 hello", "", true, "안녕하세요", "hello"},
        {"Ｈｅｌｌｏ world", "", true, "Ｈｅｌｌｏ", "world"},
        {"\U00020000\U00020001 abc", "", true, "\U00020000\U00020001", "abc"},
        // Nothing of the other script: split, but silent.
        {"你好。", "", true, "", ""},
        {"é", "", true, "", ""},
        // A single-byte line cannot be told apart without a separator.
        {"12345", "", false, "", ""},
        {"Hello world", "", false, "", ""},
        {"book * 书", "*", true, "book", "书"},
        {"cat*dog", "*", true, "cat", "dog"},
        {"a -- b -- c", "--", true, "a", "b -- c"},
        {"book 书", "*", false, "", ""},
        {"book", "*", false, "", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start as "stale" so that a split reporting empty parts, as for "你好。",
        // proves the function overwrote them.
        QString left = QStringLiteral("stale");
        QString right = QStringLiteral("stale");
        EXPECT_EQ(SplitBilingualLine(c.line, c.separator, left, right), c.split)
            << c.line.toStdString();
        if (c.split) {
            EXPECT_EQ(left, c.left) << c.line.toStdString();
            EXPECT_EQ(right, c.right) << c.line.toStdString();
        }
    }
}

TEST(SplitBilingualLine, DoubleByteMeansCjkWhateverTheLocale)
{
    struct Case
    {
        char32_t character;
        bool doubleByte;
    };
    // Half-width katakana ｶ, the full-width Ａ, full-width punctuation and a supplementary
    // ideograph count as double-byte. Accented Latin, the no-break space, Cyrillic and digits do
    // not.
    const Case cases[] = {
        {U'中', true}, {U'，', true},      {U'。', true}, {U'あ', true},         {U'カ', true},
        {U'ｶ', true},  {U'한', true},      {U'Ａ', true}, {U'\U00020000', true}, {U'a', false},
        {U'é', false}, {U'\u00A0', false}, {U'Я', false}, {U'1', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isDoubleByteCharacter(c.character), c.doubleByte) << std::hex << c.character;
}
