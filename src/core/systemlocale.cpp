/*
 * Turns the POSIX locale from the environment into a Windows-style locale identifier in upper-case
 * hexadecimal, and that identifier into the interface language index. localeHexFor strips the
 * codeset and modifier, normalises case and looks up "language_TERRITORY" in territoryIds. When
 * that pair is missing it falls back to the language's main territory through languageDefault, and
 * then to 1000. languageIndexForLocale compares the resulting text with the Chinese identifiers.
 */
#include "core/systemlocale.h"

#include <QHash>

namespace korvo {

namespace {

// Windows locale identifiers of the common POSIX locales.
const QHash<QString, unsigned>& territoryIds()
{
    // Keys always take the lower-case language and the upper-case territory, the form localeHexFor
    // builds before looking them up.
    static const QHash<QString, unsigned> ids = {
        {"af_ZA", 0x436},  {"am_ET", 0x45E},  {"ar_AE", 0x3801}, {"ar_DZ", 0x1401},
        {"ar_EG", 0xC01},  {"ar_IQ", 0x801},  {"ar_JO", 0x2C01}, {"ar_KW", 0x3401},
        {"ar_LB", 0x3001}, {"ar_MA", 0x1801}, {"ar_SA", 0x401},  {"ar_SY", 0x2801},
        {"ar_TN", 0x1C01}, {"az_AZ", 0x42C},  {"be_BY", 0x423},  {"bg_BG", 0x402},
        {"bn_BD", 0x845},  {"bn_IN", 0x445},  {"bs_BA", 0x141A}, {"ca_ES", 0x403},
        {"cs_CZ", 0x405},  {"cy_GB", 0x452},  {"da_DK", 0x406},  {"de_AT", 0xC07},
        {"de_CH", 0x807},  {"de_DE", 0x407},  {"de_LI", 0x1407}, {"de_LU", 0x1007},
        {"el_GR", 0x408},  {"en_AU", 0xC09},  {"en_BZ", 0x2809}, {"en_CA", 0x1009},
        {"en_GB", 0x809},  {"en_IE", 0x1809}, {"en_IN", 0x4009}, {"en_JM", 0x2009},
        {"en_MY", 0x4409}, {"en_NZ", 0x1409}, {"en_PH", 0x3409}, {"en_SG", 0x4809},
        {"en_TT", 0x2C09}, {"en_US", 0x409},  {"en_ZA", 0x1C09}, {"en_ZW", 0x3009},
        {"es_AR", 0x2C0A}, {"es_BO", 0x400A}, {"es_CL", 0x340A}, {"es_CO", 0x240A},
        {"es_CR", 0x140A}, {"es_DO", 0x1C0A}, {"es_EC", 0x300A}, {"es_ES", 0xC0A},
        {"es_GT", 0x100A}, {"es_HN", 0x480A}, {"es_MX", 0x80A},  {"es_NI", 0x4C0A},
        {"es_PA", 0x180A}, {"es_PE", 0x280A}, {"es_PR", 0x500A}, {"es_PY", 0x3C0A},
        {"es_SV", 0x440A}, {"es_US", 0x540A}, {"es_UY", 0x380A}, {"es_VE", 0x200A},
        {"et_EE", 0x425},  {"eu_ES", 0x42D},  {"fa_IR", 0x429},  {"fi_FI", 0x40B},
        {"fil_PH", 0x464}, {"fo_FO", 0x438},  {"fr_BE", 0x80C},  {"fr_CA", 0xC0C},
        {"fr_CH", 0x100C}, {"fr_FR", 0x40C},  {"fr_LU", 0x140C}, {"fr_MC", 0x180C},
        {"ga_IE", 0x83C},  {"gl_ES", 0x456},  {"gu_IN", 0x447},  {"he_IL", 0x40D},
        {"hi_IN", 0x439},  {"hr_HR", 0x41A},  {"hu_HU", 0x40E},  {"hy_AM", 0x42B},
        {"id_ID", 0x421},  {"is_IS", 0x40F},  {"it_CH", 0x810},  {"it_IT", 0x410},
        {"ja_JP", 0x411},  {"ka_GE", 0x437},  {"kk_KZ", 0x43F},  {"km_KH", 0x453},
        {"kn_IN", 0x44B},  {"ko_KR", 0x412},  {"ky_KG", 0x440},  {"lb_LU", 0x46E},
        {"lo_LA", 0x454},  {"lt_LT", 0x427},  {"lv_LV", 0x426},  {"mk_MK", 0x42F},
        {"ml_IN", 0x44C},  {"mn_MN", 0x450},  {"mr_IN", 0x44E},  {"ms_BN", 0x83E},
        {"ms_MY", 0x43E},  {"mt_MT", 0x43A},  {"my_MM", 0x455},  {"nb_NO", 0x414},
        {"ne_NP", 0x461},  {"nl_BE", 0x813},  {"nl_NL", 0x413},  {"nn_NO", 0x814},
        {"no_NO", 0x414},  {"pa_IN", 0x446},  {"pl_PL", 0x415},  {"pt_BR", 0x416},
        {"pt_PT", 0x816},  {"ro_RO", 0x418},  {"ru_RU", 0x419},  {"si_LK", 0x45B},
        {"sk_SK", 0x41B},  {"sl_SI", 0x424},  {"sq_AL", 0x41C},  {"sr_RS", 0x281A},
        {"sv_FI", 0x81D},  {"sv_SE", 0x41D},  {"sw_KE", 0x441},  {"ta_IN", 0x449},
        {"te_IN", 0x44A},  {"tg_TJ", 0x428},  {"th_TH", 0x41E},  {"tk_TM", 0x442},
        {"tr_TR", 0x41F},  {"uk_UA", 0x422},  {"ur_PK", 0x420},  {"uz_UZ", 0x443},
        {"vi_VN", 0x42A},  {"zh_CN", 0x804},  {"zh_HK", 0xC04},  {"zh_MO", 0x1404},
        {"zh_SG", 0x1004}, {"zh_TW", 0x404},
    };
    return ids;
}

// The identifier of a language's main territory, for names without a known territory.
unsigned languageDefault(const QString& language)
{
    // This maps a bare language to the territory used for its fallback. "de" looks up "de_DE" and
    // "pt" looks up "pt_BR".
    static const QHash<QString, QString> mainTerritory = {
        {"af", "ZA"}, {"am", "ET"}, {"ar", "SA"},  {"az", "AZ"}, {"be", "BY"}, {"bg", "BG"},
        {"bn", "BD"}, {"bs", "BA"}, {"ca", "ES"},  {"cs", "CZ"}, {"cy", "GB"}, {"da", "DK"},
        {"de", "DE"}, {"el", "GR"}, {"en", "US"},  {"es", "ES"}, {"et", "EE"}, {"eu", "ES"},
        {"fa", "IR"}, {"fi", "FI"}, {"fil", "PH"}, {"fo", "FO"}, {"fr", "FR"}, {"ga", "IE"},
        {"gl", "ES"}, {"gu", "IN"}, {"he", "IL"},  {"hi", "IN"}, {"hr", "HR"}, {"hu", "HU"},
        {"hy", "AM"}, {"id", "ID"}, {"is", "IS"},  {"it", "IT"}, {"ja", "JP"}, {"ka", "GE"},
        {"kk", "KZ"}, {"km", "KH"}, {"kn", "IN"},  {"ko", "KR"}, {"ky", "KG"}, {"lb", "LU"},
        {"lo", "LA"}, {"lt", "LT"}, {"lv", "LV"},  {"mk", "MK"}, {"ml", "IN"}, {"mn", "MN"},
        {"mr", "IN"}, {"ms", "MY"}, {"mt", "MT"},  {"my", "MM"}, {"nb", "NO"}, {"ne", "NP"},
        {"nl", "NL"}, {"nn", "NO"}, {"no", "NO"},  {"pa", "IN"}, {"pl", "PL"}, {"pt", "BR"},
        {"ro", "RO"}, {"ru", "RU"}, {"si", "LK"},  {"sk", "SK"}, {"sl", "SI"}, {"sq", "AL"},
        {"sr", "RS"}, {"sv", "SE"}, {"sw", "KE"},  {"ta", "IN"}, {"te", "IN"}, {"tg", "TJ"},
        {"th", "TH"}, {"tk", "TM"}, {"tr", "TR"},  {"uk", "UA"}, {"ur", "PK"}, {"uz", "UZ"},
        {"vi", "VN"}, {"zh", "CN"},
    };
    const auto territory = mainTerritory.constFind(language);
    if (territory == mainTerritory.constEnd())
        return 0;
    return territoryIds().value(language + QLatin1Char('_') + *territory);
}

} // namespace

QString systemLocaleName()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        // A variable that is set but empty is skipped like an unset one. With all three empty the
        // result is "C".
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("C");
}

QString localeHexFor(const QString& posixName)
{
    // language[_territory][.codeset][@modifier]
    QString name = posixName.trimmed();
    // The '@' modifier is cut before the '.' codeset because it comes last in the name.
    // "sr_RS.UTF-8@latin" becomes "sr_RS.UTF-8", then "sr_RS". When a mark is absent, indexOf
    // gives -1 and left(-1) keeps the whole string.
    name = name.left(name.indexOf(QLatin1Char('@')));
    name = name.left(name.indexOf(QLatin1Char('.')));

    unsigned id = 0;
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) {
        // 0x409 is the table's value for en_US.
        id = 0x409;
    } else {
        const qsizetype underscore = name.indexOf(QLatin1Char('_'));
        const QString language = name.left(underscore).toLower();
        // "ZH_cn" is normalised to "zh_CN". A name with no territory, such as "de", builds the key
        // "de_", which is never found, so the lookup falls to languageDefault.
        const QString territory = underscore < 0 ? QString() : name.mid(underscore + 1).toUpper();
        id = territoryIds().value(language + QLatin1Char('_') + territory);
        // A known language with an unknown territory takes its main territory: "en_XX" gives 409.
        // A wholly unknown "xx_YY" ends at 1000.
        if (id == 0)
            id = languageDefault(language);
        if (id == 0)
            id = 0x1000;
    }
    // Upper-case hex such as "C04" is the form languageIndexForLocale compares against.
    return QString::number(id, 16).toUpper();
}

QString systemLocaleHex()
{
    return localeHexFor(systemLocaleName());
}

qint16 languageIndexForLocale(const QString& localeHex)
{
    if (localeHex.isEmpty())
        return 0;
    // "804", "404" and "C04" are the table's values for zh_CN, zh_TW and zh_HK. The comparison is
    // exact, so zh_SG ("1004"), zh_MO ("1404") and a lower-case "c04" all give 1.
    return localeHex == QLatin1String("804") || localeHex == QLatin1String("404") ||
                   localeHex == QLatin1String("C04")
               ? 0
               : 1;
}

} // namespace korvo
