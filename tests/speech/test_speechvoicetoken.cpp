/*
 * Checks how installed and hand-built engine voices become speech voice tokens: the tails they are
 * listed under, their sort order, which voices are dropped, and which helper voices read Latin or
 * Han text for them. The fixture builds tokens from every voice the combined engine finds on the
 * machine, so its tests depend on the installed espeak-ng and flite voices. The other tests feed
 * speechVoiceTokens and leftOutVoiceTokens small EngineVoice lists made by the helpers below. find
 * and tails read results back by tail.
 */
#include "platform/combinedengine.h"
#include "speech/speechvoicetoken.h"
#include "speech/voicecatalogue.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvo;

namespace {

// Keeps token order, so comparing this list also checks the order speechVoiceTokens returns.
QStringList tails(const QList<SpeechVoiceToken>& tokens)
{
    QStringList result;
    for (const SpeechVoiceToken& token : tokens)
        result.append(token.tail());
    return result;
}

// Returns a pointer into the caller's list, valid only while that list lives, or nullptr when no
// tail matches exactly.
const SpeechVoiceToken* find(const QList<SpeechVoiceToken>& tokens, const QString& tail)
{
    for (const SpeechVoiceToken& token : tokens) {
        if (token.tail() == tail)
            return &token;
    }
    return nullptr;
}

// Builds a voice of the "declared" engine whose source path ends in the name. leftOutVoiceTokens
// starts each reason it gives with that path.
EngineVoice declared(const char* name, QStringList languages)
{
    EngineVoice result;
    result.identifier = QStringLiteral("declared:") + QString::fromUtf8(name);
    result.name = QString::fromUtf8(name);
    result.languages = languages;
    result.engine = QStringLiteral("declared");
    result.wordMarks = false;
    result.source = QStringLiteral("/home/amy/voices/%1.voice").arg(QString::fromUtf8(name));
    return result;
}

// Fields not set here keep EngineVoice's defaults. Callers set engine themselves where it matters,
// as the flite voice below does.
EngineVoice voice(const char* identifier, const char* name, QStringList languages)
{
    EngineVoice result;
    result.identifier = QString::fromLatin1(identifier);
    result.name = QString::fromUtf8(name);
    result.languages = languages;
    return result;
}

} // namespace

class InstalledVoiceTokens : public ::testing::Test
{
protected:
    // gtest builds a fresh fixture for each test, so the installed voices are read and turned into
    // tokens once per test. names is filled after tokens because members initialise in declaration
    // order.
    const QList<SpeechVoiceToken> tokens = speechVoiceTokens(CombinedEngine::instance().voices());
    const QStringList names = tails(tokens);
};

TEST_F(InstalledVoiceTokens, EveryLocalePrefixFindsItsOwnVoice)
{
    // As the voice list shows them: sorted ignoring case, found by "contains".
    QStringList list;
    // voiceDisplayName of "x\" plus a tail gives the tail back. Each name therefore goes to its
    // case-insensitive place, the order the voice list uses.
    for (const QString& name : names)
        list.insert(sortedInsertPosition(list, voiceDisplayName(QStringLiteral("x\\") + name)),
                    name);
    // Each code must lead, through its prefix and an unanchored search, to the first matching
    // entry in sorted order. "1234" is expected to reach EN_US_English, as codes such as "1000"
    // give "EN_" in the catalogue test.
    const std::pair<const char*, const char*> expected[] = {
        {"804", "CN_Mandarin"},   {"404", "TW_Mandarin"}, {"C04", "HK_Cantonese"},
        {"409", "EN_US_English"}, {"411", "JP_Japanese"}, {"412", "KR_Korean"},
        {"419", "RU_Russian"},    {"40C", "FR_French"},   {"1009", "CA_English"},
        {"809", "GB_English"},    {"410", "IT_Italian"},  {"406", "DK_Danish"},
        {"407", "DE_German"},     {"C09", "AU_English"},  {"414", "NO_Norwegian"},
        {"1234", "EN_US_English"}};
    for (const auto& [locale, tail] : expected) {
        // FindVoiceEntry returns the first entry containing the prefix. A tail that held another
        // language's prefix and sorted earlier would be found instead.
        const int index = FindVoiceEntry(list, voicePrefixForLocale(QLatin1String(locale)));
        ASSERT_GE(index, 0) << locale;
        EXPECT_EQ(list.at(index), QLatin1String(tail)) << locale;
    }
}

TEST_F(InstalledVoiceTokens, OneUsableVoicePerLanguageSortedWithDistinctTails)
{
    EXPECT_GT(tokens.size(), 100);
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    // Compares against a case-insensitive sort of the same names, so any token out of place fails
    // here.
    EXPECT_EQ(names, sorted);
    for (const QString& name : names) {
        for (const QString& other : names) {
            // Compares addresses, not text. Two equal tails at different positions are still
            // checked against each other, and they fail because a string contains itself, so this
            // also proves the tails distinct.
            if (&name != &other) {
                EXPECT_FALSE(name.contains(other))
                    << name.toStdString() << " holds " << other.toStdString();
            }
        }
    }
    // Only espeak-ng voices and the flite English voices may appear. Mbrola voices ("mb/") are
    // also checked for below.
    for (const SpeechVoiceToken& token : tokens) {
        EXPECT_TRUE(token.Id.startsWith(QLatin1String("korvo\\espeak-ng\\")) ||
                    token.Id.startsWith(QLatin1String("korvo\\flite\\EN_US_Flite_")))
            << token.Id.toStdString();
        EXPECT_NE(token.engineVoice, QLatin1String("sit/cmn")); // reads Chinese as pinyin
        EXPECT_FALSE(token.engineVoice.startsWith(QLatin1String("mb/")));
    }
    // Cantonese once, although espeak-ng has it twice.
    EXPECT_EQ(std::count_if(tokens.begin(), tokens.end(),
                            [](const SpeechVoiceToken& t) { return t.language == "yue"; }),
              1);
    // Samples that must survive the filtering, including tails with parentheses, regional variants
    // and every flite voice.
    for (const char* other :
         {"AF_Afrikaans", "ES_Spanish_(Spain)", "EN-GB-SCOTLAND_English_(Scotland)", "CAT_Catalan",
          "VI_Vietnamese_(Northern)", "EN_US_Flite_Awb", "EN_US_Flite_Kal16", "EN_US_Flite_Rms",
          "EN_US_Flite_Slt"})
        EXPECT_TRUE(names.contains(QLatin1String(other))) << other;
}

TEST_F(InstalledVoiceTokens, BilingualVoicesReadTheOtherScriptInTheirOwnLanguage)
{
    // Columns are tail, engine voice, the voice borrowed for Latin text and the voice borrowed for
    // Han text. An empty string means the voice reads that script itself.
    const std::tuple<const char*, const char*, const char*, const char*> expected[] = {
        {"CN_Mandarin", "sit/cmn-Latn-pinyin", "gmw/en-US", ""},
        {"HK_Cantonese", "sit/yue", "gmw/en-US", ""},
        {"EN_US_English", "gmw/en-US", "", "sit/cmn-Latn-pinyin"},
        {"GB_English", "gmw/en", "", "sit/cmn-Latn-pinyin"},
        {"FR_French", "roa/fr", "", "sit/cmn-Latn-pinyin"},
        {"EN_US_Flite_Slt", "flite:cmu_us_slt", "", "sit/cmn-Latn-pinyin"},
    };
    for (const auto& [tail, engineVoice, latin, han] : expected) {
        const SpeechVoiceToken* token = find(tokens, QLatin1String(tail));
        ASSERT_NE(token, nullptr) << tail;
        EXPECT_EQ(token->engineVoice, QLatin1String(engineVoice)) << tail;
        EXPECT_EQ(token->latinVoice, QLatin1String(latin)) << tail;
        EXPECT_EQ(token->hanVoice, QLatin1String(han)) << tail;
    }
}

TEST(SpeechVoiceTokens, MbrolaVoicesAreNotOffered)
{
    // The en-US voice yields both EN_US_English and CA_English here, while the mbrola voice yields
    // none.
    const QList<SpeechVoiceToken> tokens = speechVoiceTokens({
        voice("gmw/en-US", "English (America)", {"en-us", "en"}),
        voice("mb/mb-en1", "english-mb-en1", {"en-uk"}),
        voice("gmw/af", "Afrikaans", {"af"}),
    });
    EXPECT_EQ(tails(tokens), (QStringList{"AF_Afrikaans", "CA_English", "EN_US_English"}));
    // Without a Mandarin voice, Han characters stay with the voice itself.
    EXPECT_TRUE(tokens.at(0).hanVoice.isEmpty());
}

// Declared voices are listed under their own names, read the other script as their languages
// say, and are left out, with why, where a name could be taken for another voice's.
TEST(SpeechVoiceTokens, DeclaredVoicesKeepTheirNamesWhereTheyCanBeToldApart)
{
    // voice() leaves engine unset, so it is filled in to mark a flite voice, whose token is
    // expected as EN_US_Flite_Slt.
    EngineVoice flite = voice("flite:cmu_us_slt", "cmu_us_slt", {"en-us", "en"});
    flite.engine = QStringLiteral("flite");
    const QVector<EngineVoice> voices = {
        voice("gmw/en-US", "English (America)", {"en-us", "en"}),
        voice("sit/cmn-Latn-pinyin", "Chinese (Mandarin, latin as Pinyin)", {"cmn"}),
        flite,
        declared("Amy", {"en-us"}),
        declared("ZH Reader", {"zh"}),
        declared("Both", {"zh", "en"}),
        declared("English", {"en"}),
        declared("EN_US_Flite_Slt", {"en"}),
        declared("EN_US_English_Neural", {"en"}),
    };
    const QList<SpeechVoiceToken> tokens = speechVoiceTokens(voices);
    // The one cmn voice gives both CN_Mandarin and TW_Mandarin. Declared voices keep their own
    // names, and the three declared voices whose names clash are missing.
    EXPECT_EQ(tails(tokens),
              (QStringList{"Amy", "Both", "CA_English", "CN_Mandarin", "EN_US_English",
                           "EN_US_Flite_Slt", "TW_Mandarin", "ZH Reader"}));
    const SpeechVoiceToken* amy = find(tokens, QStringLiteral("Amy"));
    ASSERT_NE(amy, nullptr);
    EXPECT_EQ(amy->Id, QStringLiteral("korvo\\declared\\Amy"));
    EXPECT_EQ(amy->engine(), QStringLiteral("declared"));
    EXPECT_FALSE(amy->wordMarks);
    // This voice is declared as en-us only, so Han text goes to the Mandarin voice. "ZH Reader"
    // borrows the English voice for Latin text in the same way.
    EXPECT_EQ(amy->hanVoice, QStringLiteral("sit/cmn-Latn-pinyin"));
    EXPECT_EQ(find(tokens, QStringLiteral("ZH Reader"))->latinVoice, QStringLiteral("gmw/en-US"));
    const SpeechVoiceToken* both = find(tokens, QStringLiteral("Both"));
    // "Both" lists zh and en, so it reads both scripts itself and borrows nothing.
    EXPECT_TRUE(both->latinVoice.isEmpty() && both->hanVoice.isEmpty());
    EXPECT_EQ(find(tokens, QStringLiteral("EN_US_Flite_Slt"))->engine(), QStringLiteral("flite"));
    // The engine's English token carries word marks, unlike the declared token checked above.
    EXPECT_TRUE(find(tokens, QStringLiteral("EN_US_English"))->wordMarks);

    // Gives one reason per dropped declared voice, in input order. "English" clashes by
    // containment with CA_English, "EN_US_Flite_Slt" clashes by exact name with the flite token,
    // and "EN_US_English_Neural" clashes because it contains EN_US_English.
    const QStringList leftOut = leftOutVoiceTokens(voices);
    ASSERT_EQ(leftOut.size(), 3) << leftOut.join(u'|').toStdString();
    EXPECT_EQ(leftOut[0], QStringLiteral("/home/amy/voices/English.voice: the names \"English\" "
                                         "and \"CA_English\" contain one another, so a voice "
                                         "looked for by name could be the other one"));
    EXPECT_EQ(leftOut[1], QStringLiteral("/home/amy/voices/EN_US_Flite_Slt.voice: the name "
                                         "\"EN_US_Flite_Slt\" is taken by another voice"));
    EXPECT_TRUE(leftOut[2].startsWith(QStringLiteral("/home/amy/voices/EN_US_English_Neural.voice: "
                                                     "the names \"EN_US_English_Neural\" and "
                                                     "\"EN_US_English\"")))
        << leftOut[2].toStdString();
}
