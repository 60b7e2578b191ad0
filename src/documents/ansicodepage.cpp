#include "documents/ansicodepage.h"

#include "core/systemlocale.h"

#include <QHash>

namespace korvo {

namespace {

// Default ANSI code pages of the Windows locales, by language.
const QHash<QString, QByteArray>& languageCodePages()
{
    static const QHash<QString, QByteArray> pages = [] {
        QHash<QString, QByteArray> table;
        const auto add = [&table](const QByteArray& page, std::initializer_list<const char*> list) {
            for (const char* language : list)
                table.insert(QString::fromLatin1(language), page);
        };
        add("GB18030", {"zh"});
        add("windows-31j", {"ja"});
        add("windows-949", {"ko"});
        add("windows-1250", {"cs", "hr", "hu", "pl", "ro", "sk", "sl", "sq", "bs", "tk"});
        add("windows-1251",
            {"ru", "uk", "be", "bg", "mk", "sr", "kk", "ky", "mn", "tg", "tt", "ba", "sah"});
        add("windows-1253", {"el"});
        add("windows-1254", {"tr", "az", "uz"});
        add("windows-1255", {"he", "yi"});
        add("windows-1256", {"ar", "fa", "ur", "ug", "ckb"});
        add("windows-1257", {"lt", "lv", "et"});
        add("windows-1258", {"vi"});
        add("windows-874", {"th"});
        return table;
    }();
    return pages;
}

} // namespace

QByteArray ansiCodePageFor(const QString& localeName)
{
    // language[_territory][.codeset][@modifier]
    QString name = localeName.trimmed();
    const qsizetype at = name.indexOf(QLatin1Char('@'));
    const QString modifier = at < 0 ? QString() : name.mid(at + 1).toLower();
    name = name.left(at);
    name = name.left(name.indexOf(QLatin1Char('.')));
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    const QString language = name.left(underscore).toLower();
    const QString territory = underscore < 0 ? QString() : name.mid(underscore + 1).toUpper();

    if (language == QLatin1String("zh")) {
        if (territory == QLatin1String("TW") || territory == QLatin1String("MO"))
            return "Big5";
        if (territory == QLatin1String("HK"))
            return "Big5-HKSCS";
        return "GB18030";
    }
    // The script modifier overrides the language's usual alphabet (sr_RS@latin, uz_UZ@cyrillic).
    if (modifier == QLatin1String("latin") && language == QLatin1String("sr"))
        return "windows-1250";
    if (modifier == QLatin1String("cyrillic"))
        return "windows-1251";
    return languageCodePages().value(language, "windows-1252");
}

QByteArray ansiCodePage()
{
    return ansiCodePageFor(systemLocaleName());
}

} // namespace korvo
