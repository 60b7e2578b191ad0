#include "platform/espeakengine.h"
#include "speech/speechvoicetoken.h"
#include "speech/voicecatalogue.h"
#include "support/qtprinters.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace korvo;

namespace {

QStringList tails(const QList<SpeechVoiceToken>& tokens)
{
    QStringList result;
    for (const SpeechVoiceToken& token : tokens)
        result.append(token.tail());
    return result;
}

const SpeechVoiceToken* find(const QList<SpeechVoiceToken>& tokens, const QString& tail)
{
    for (const SpeechVoiceToken& token : tokens) {
        if (token.tail() == tail)
            return &token;
    }
    return nullptr;
}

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
    const QList<SpeechVoiceToken> tokens = speechVoiceTokens(EspeakEngine::instance().voices());
    const QStringList names = tails(tokens);
};

TEST_F(InstalledVoiceTokens, EveryLocalePrefixFindsItsOwnVoice)
{
    // As the voice list shows them: sorted ignoring case, found by "contains".
    QStringList list;
    for (const QString& name : names)
        list.insert(sortedInsertPosition(list, voiceDisplayName(QStringLiteral("x\\") + name)),
                    name);
    const std::pair<const char*, const char*> expected[] = {
        {"804", "CN_Mandarin"},   {"404", "TW_Mandarin"}, {"C04", "HK_Cantonese"},
        {"409", "EN_US_English"}, {"411", "JP_Japanese"}, {"412", "KR_Korean"},
        {"419", "RU_Russian"},    {"40C", "FR_French"},   {"1009", "CA_English"},
        {"809", "GB_English"},    {"410", "IT_Italian"},  {"406", "DK_Danish"},
        {"407", "DE_German"},     {"C09", "AU_English"},  {"414", "NO_Norwegian"},
        {"1234", "EN_US_English"}};
    for (const auto& [locale, tail] : expected) {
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
    EXPECT_EQ(names, sorted);
    for (const QString& name : names) {
        for (const QString& other : names) {
            if (&name != &other) {
                EXPECT_FALSE(name.contains(other))
                    << name.toStdString() << " holds " << other.toStdString();
            }
        }
    }
    for (const SpeechVoiceToken& token : tokens) {
        EXPECT_TRUE(token.Id.startsWith(QLatin1String("korvo\\espeak-ng\\")));
        EXPECT_NE(token.engineVoice, QLatin1String("sit/cmn")); // reads Chinese as pinyin
        EXPECT_FALSE(token.engineVoice.startsWith(QLatin1String("mb/")));
    }
    // Cantonese once, although espeak-ng has it twice.
    EXPECT_EQ(std::count_if(tokens.begin(), tokens.end(),
                            [](const SpeechVoiceToken& t) { return t.language == "yue"; }),
              1);
    for (const char* other :
         {"AF_Afrikaans", "ES_Spanish_(Spain)", "EN-GB-SCOTLAND_English_(Scotland)", "CAT_Catalan",
          "VI_Vietnamese_(Northern)"})
        EXPECT_TRUE(names.contains(QLatin1String(other))) << other;
}

TEST_F(InstalledVoiceTokens, BilingualVoicesReadTheOtherScriptInTheirOwnLanguage)
{
    const std::tuple<const char*, const char*, const char*, const char*> expected[] = {
        {"CN_Mandarin", "sit/cmn-Latn-pinyin", "gmw/en-US", ""},
        {"HK_Cantonese", "sit/yue", "gmw/en-US", ""},
        {"EN_US_English", "gmw/en-US", "", "sit/cmn-Latn-pinyin"},
        {"GB_English", "gmw/en", "", "sit/cmn-Latn-pinyin"},
        {"FR_French", "roa/fr", "", "sit/cmn-Latn-pinyin"},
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
    const QList<SpeechVoiceToken> tokens = speechVoiceTokens({
        voice("gmw/en-US", "English (America)", {"en-us", "en"}),
        voice("mb/mb-en1", "english-mb-en1", {"en-uk"}),
        voice("gmw/af", "Afrikaans", {"af"}),
    });
    EXPECT_EQ(tails(tokens), (QStringList{"AF_Afrikaans", "CA_English", "EN_US_English"}));
    // Without a Mandarin voice, Han characters stay with the voice itself.
    EXPECT_TRUE(tokens.at(0).hanVoice.isEmpty());
}
