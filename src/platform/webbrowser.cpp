#include "platform/webbrowser.h"

#include <QProcess>

namespace korvo {

WebBrowser::~WebBrowser() = default;

QList<QStringList> DesktopBrowser::candidates()
{
    QList<QStringList> programs;
    // $BROWSER is a colon-separated list of commands; "%s" stands for the address.
    for (const QString& entry :
         qEnvironmentVariable("BROWSER").split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        QStringList command = QProcess::splitCommand(entry);
        if (command.isEmpty())
            continue;
        if (!command.contains(QStringLiteral("%s")))
            command.append(QStringLiteral("%s"));
        programs.append(command);
    }
    for (const char* program : {"x-www-browser", "sensible-browser", "xdg-open"})
        programs.append({QString::fromLatin1(program), QStringLiteral("%s")});
    return programs;
}

bool DesktopBrowser::open(const QString& address)
{
    for (QStringList command : candidates()) {
        const QString program = command.takeFirst();
        command.replaceInStrings(QStringLiteral("%s"), address);
        if (QProcess::startDetached(program, command))
            return true;
    }
    return false;
}

} // namespace korvo
