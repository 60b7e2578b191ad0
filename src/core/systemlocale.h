#pragma once

#include <QString>

namespace korvo {

// The POSIX locale that decides the interface: LC_ALL, else LC_MESSAGES, else LANG.
QString systemLocaleName();

// A POSIX locale name ("zh_CN.UTF-8") as the Windows locale identifier the program's tables
// use, in upper-case hexadecimal without leading zeros ("804"). "C" and "POSIX" count as
// en_US; a language the table does not know gives "1000" (an unspecified custom locale).
QString localeHexFor(const QString& posixName);

// localeHexFor(systemLocaleName()).
QString systemLocaleHex();

// 0 (Simplified Chinese) for the locales of PRC, Taiwan and Hong Kong, 1 for every other.
qint16 languageIndexForLocale(const QString& localeHex);

} // namespace korvo
