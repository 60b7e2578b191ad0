#pragma once

#include <QByteArray>
#include <QString>

namespace korvo {

// The legacy code page Windows uses for plain text in the language of a POSIX locale name
// ("zh_CN.UTF-8" gives "GB18030", "ru_RU" "windows-1251"), as a converter name that
// QStringDecoder and QStringEncoder know. The codeset part of the name plays no role: a
// zh_CN.UTF-8 desktop still meets GBK files. Unknown languages, "C" and "POSIX" give
// "windows-1252".
QByteArray ansiCodePageFor(const QString& localeName);

// ansiCodePageFor(systemLocaleName()).
QByteArray ansiCodePage();

} // namespace korvo
