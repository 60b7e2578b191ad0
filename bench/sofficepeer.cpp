/*
 * Runs LibreOffice's headless converter on one file as a child process and returns its wall time,
 * the converted file's size and its merged console output. Each call gets a fresh temporary
 * profile and output folder, so no run reuses another's settings or finds an earlier result.
 */
#include "sofficepeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

namespace korvo::bench {

SofficeRun convertWithSoffice(const QString& soffice, const QString& file, const QString& format,
                              const QString& outputName)
{
    QTemporaryDir profile;
    QTemporaryDir output;
    QProcess peer;
    peer.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    peer.start(soffice, {QStringLiteral("--headless"), QStringLiteral("--norestore"),
                         QStringLiteral("-env:UserInstallation=") +
                             QUrl::fromLocalFile(profile.path()).toString(QUrl::FullyEncoded),
                         QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"),
                         output.path(), file});
    peer.waitForFinished(-1);
    SofficeRun run;
    run.milliseconds = timer.nsecsElapsed() / 1e6;
    // Read while output still exists, before it is removed at return; QFileInfo sizes a missing
    // file as 0, which callers take as a failed conversion.
    run.outputBytes = QFileInfo(QDir(output.path()).filePath(outputName)).size();
    run.output = peer.readAll();
    return run;
}

} // namespace korvo::bench
