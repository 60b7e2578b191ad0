/*
 * Checks how a POSIX locale name becomes a hex locale identifier string, and which locale variable
 * systemLocaleHex reads when several are set.
 */
#include "core/systemlocale.h"

#include "support/qtprinters.h"

#include <gtest/gtest.h>

using korvo::localeHexFor;

TEST(SystemLocale, PosixNamesMapToWindowsIdentifiers)
{
    // Only the language and region count, and the encoding and @modifier are dropped. An unknown
    // region falls back to its language (de_XX gives 407), an unknown language gives 1000, and C,
    // POSIX and the empty name give 409.
    const std::pair<const char*, const char*> cases[] = {
        {"zh_CN.UTF-8", "804"},  {"zh_TW.UTF-8", "404"},  {"zh_HK.UTF-8", "C04"},
        {"zh_SG.UTF-8", "1004"}, {"en_US.UTF-8", "409"},  {"en_GB.UTF-8", "809"},
        {"en_CA.UTF-8", "1009"}, {"en_AU.UTF-8", "C09"},  {"ja_JP.EUC-JP", "411"},
        {"ko_KR.UTF-8", "412"},  {"ru_RU.KOI8-R", "419"}, {"fr_FR.UTF-8@euro", "40C"},
        {"it_IT", "410"},        {"da_DK.UTF-8", "406"},  {"de_DE@euro", "407"},
        {"nb_NO.UTF-8", "414"},  {"no_NO", "414"},        {"C", "409"},
        {"POSIX", "409"},        {"C.UTF-8", "409"},      {"", "409"},
        {"zh", "804"},           {"de_XX.UTF-8", "407"},  {"xx_YY.UTF-8", "1000"},
        {"eo", "1000"},
    };
    for (const auto& [posix, hex] : cases)
        EXPECT_EQ(localeHexFor(QString::fromLatin1(posix)), QLatin1String(hex)) << posix;
}

TEST(SystemLocale, LcAllThenLcMessagesThenLang)
{
    // LC_ALL is restored at the end, and LC_MESSAGES and LANG are unset so other tests do not
    // inherit them.
    const QByteArray saved = qgetenv("LC_ALL");
    // An empty LC_ALL or LC_MESSAGES is passed over, so LANG decides until each of the others is
    // set in turn.
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "");
    qputenv("LANG", "zh_TW.UTF-8");
    EXPECT_EQ(korvo::systemLocaleHex(), QLatin1String("404"));
    qputenv("LC_MESSAGES", "ja_JP.UTF-8");
    EXPECT_EQ(korvo::systemLocaleHex(), QLatin1String("411"));
    qputenv("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(korvo::systemLocaleHex(), QLatin1String("804"));
    qputenv("LC_ALL", saved);
    qunsetenv("LC_MESSAGES");
    qunsetenv("LANG");
}
