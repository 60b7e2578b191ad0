/*
 * Checks the voice catalogue helpers: voiceDisplayName, which keeps the text after the last
 * backslash and shortens TTS_MS_ names to region and name; voicePrefixForLocale; the unanchored
 * FindVoiceEntry; and the insertion point that keeps the voice list sorted without regard to case.
 */
#include "speech/voicecatalogue.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

using namespace korvo;

TEST(VoiceCatalogue, DisplayNamesComeFromTheTail)
{
    const std::pair<const char*, const char*> cases[] = {
        {"HKEY\\Voices\\Tokens\\TTS_MS_EN-GB_Sample_11.0", "GB_Sample"},
        {"HKEY\\Voices\\Tokens\\TTS_MS_ZH-CN_HuiHui_10.0", "CN_HuiHui"},
        {"HKEY\\Voices\\Tokens\\Sample-Voice", "Sample-Voice"},
        {"korvo\\espeak-ng\\EN_US_English", "EN_US_English"},
        {"NoBackslash", "NoBackslash"},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(voiceDisplayName(QString::fromLatin1(id)), QLatin1String(name)) << id;
}

TEST(VoiceCatalogue, LocalePrefixesAndUnanchoredLookup)
{
    EXPECT_EQ(voicePrefixForLocale(QStringLiteral("809")), QStringLiteral("GB_"));
    EXPECT_EQ(voicePrefixForLocale(QStringLiteral("C04")), QStringLiteral("HK_"));
    EXPECT_EQ(voicePrefixForLocale(QStringLiteral("1004")), QStringLiteral("EN_"));
    EXPECT_EQ(voicePrefixForLocale(QStringLiteral("1000")), QStringLiteral("EN_"));

    const QStringList entries = {QStringLiteral("AU_English"), QStringLiteral("XCN_Voice"),
                                 QStringLiteral("CN_Mandarin")};
    // "XCN_Voice" comes first and contains "CN_". The search is therefore unanchored and the first
    // hit wins, giving index 1, not 2.
    EXPECT_EQ(FindVoiceEntry(entries, QStringLiteral("CN_")), 1);
    // A lower-case prefix finds nothing, so the search is case-sensitive.
    EXPECT_EQ(FindVoiceEntry(entries, QStringLiteral("cn_")), -1);
    EXPECT_EQ(FindVoiceEntry(entries, QStringLiteral("GB_")), -1);
}

TEST(VoiceCatalogue, SortedInsertionIgnoresCase)
{
    QStringList list;
    // Inserting one name at a time keeps the list sorted without regard to case, so "b" ends up
    // before "de_German", which comes before "EN_US_English".
    for (const char* name : {"Sample-Voice", "GB_Sample", "de_German", "EN_US_English", "b"})
        list.insert(sortedInsertPosition(list, QString::fromLatin1(name)),
                    QString::fromLatin1(name));
    EXPECT_EQ(list, (QStringList{"b", "de_German", "EN_US_English", "GB_Sample", "Sample-Voice"}));
}
