/*
 * Checks which code page name ansiCodePageFor gives for a POSIX locale name, and that ansiCodePage
 * takes it from the locale environment.
 */
#include "documents/ansicodepage.h"

#include "support/qtprinters.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace korvo;

TEST(AnsiCodePage, FollowsTheLanguageOfTheLocale)
{
    // Mostly the language picks the page. Region splits Chinese into GB18030, Big5 and Big5-HKSCS,
    // and @latin or @cyrillic moves Serbian or Uzbek between windows-1250 and windows-1251.
    // German, English, C, POSIX and the empty name give windows-1252.
    const std::pair<const char*, const char*> cases[] = {
        {"zh_CN.UTF-8", "GB18030"},
        {"zh_SG", "GB18030"},
        {"zh", "GB18030"},
        {"zh_TW.UTF-8", "Big5"},
        {"zh_HK.UTF-8", "Big5-HKSCS"},
        {"ja_JP.UTF-8", "windows-31j"},
        {"ko_KR.EUC-KR", "windows-949"},
        {"ru_RU.UTF-8", "windows-1251"},
        {"uk_UA", "windows-1251"},
        {"sr_RS", "windows-1251"},
        {"sr_RS@latin", "windows-1250"},
        {"uz_UZ@cyrillic", "windows-1251"},
        {"pl_PL.UTF-8", "windows-1250"},
        {"cs_CZ", "windows-1250"},
        {"el_GR.UTF-8", "windows-1253"},
        {"tr_TR.UTF-8", "windows-1254"},
        {"he_IL.UTF-8", "windows-1255"},
        {"ar_EG.UTF-8", "windows-1256"},
        {"fa_IR", "windows-1256"},
        {"lt_LT.UTF-8", "windows-1257"},
        {"et_EE", "windows-1257"},
        {"vi_VN", "windows-1258"},
        {"th_TH.UTF-8", "windows-874"},
        {"de_DE.UTF-8", "windows-1252"},
        {"en_US.UTF-8", "windows-1252"},
        {"C.UTF-8", "windows-1252"},
        {"POSIX", "windows-1252"},
        {"", "windows-1252"},
    };
    for (const auto& [locale, page] : cases) {
        const QByteArray name = ansiCodePageFor(QString::fromLatin1(locale));
        EXPECT_EQ(name, QByteArray(page)) << locale;
        // Every page must be one the converters know, both ways.
        EXPECT_TRUE(QStringDecoder(name.constData()).isValid()) << page;
        // Each name is checked in both directions, for decoding and for encoding.
        EXPECT_TRUE(QStringEncoder(name.constData()).isValid()) << page;
    }
}

TEST(AnsiCodePage, ComesFromTheSystemLocale)
{
    const QByteArray saved = qgetenv("LC_ALL");
    qputenv("LC_ALL", "zh_CN.UTF-8");
    const QByteArray chinese = ansiCodePage();
    qputenv("LC_ALL", "ja_JP.UTF-8");
    const QByteArray japanese = ansiCodePage();
    // Restored before the third call, which then reads the tests' own locale.
    qputenv("LC_ALL", saved);

    EXPECT_EQ(chinese, QByteArray("GB18030"));
    EXPECT_EQ(japanese, QByteArray("windows-31j"));
    EXPECT_EQ(ansiCodePage(), QByteArray("windows-1252")); // the tests' C.UTF-8
}
