#include "platform/webbrowser.h"

#include "core/longoperation.h"

#include <QCoreApplication>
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

namespace {

// xdg-open and its kind report a missing browser within a moment by their exit code; a browser
// itself keeps running.
constexpr int kVerdictMs = 2000;

bool launched(const QString& program, const QStringList& arguments)
{
    auto* process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Ends itself with the program it runs, which may outlive this call.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(program, arguments);
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    if (QCoreApplication::instance()) {
        EventWait wait;
        wait.wakeOn(process, &QProcess::finished);
        wait.until([process] { return process->state() == QProcess::NotRunning; }, kVerdictMs);
    } else {
        process->waitForFinished(kVerdictMs);
    }
    if (process->state() != QProcess::NotRunning)
        return true;
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

} // namespace

bool DesktopBrowser::open(const QString& address)
{
    for (QStringList command : candidates()) {
        const QString program = command.takeFirst();
        command.replaceInStrings(QStringLiteral("%s"), address);
        if (launched(program, command))
            return true;
    }
    return false;
}

} // namespace korvo
