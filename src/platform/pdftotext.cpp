#include "platform/pdftotext.h"

#include "core/failure.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>

namespace korvo {

namespace {

QString shown(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// pdftotext's diagnostics, without the blank lines; long ones keep their end, where the decisive
// error usually is.
QString diagnostics(const QByteArray& output)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines.append(line.trimmed());
    }
    while (lines.size() > 6)
        lines.removeFirst();
    return lines.join(QLatin1Char('\n'));
}

} // namespace

PdfToText::PdfToText()
    : PdfToText(qEnvironmentVariableIsEmpty("KORVO_PDFTOTEXT")
                    ? QStringLiteral("pdftotext")
                    : qEnvironmentVariable("KORVO_PDFTOTEXT"))
{
}

PdfToText::PdfToText(const QString& program) : m_program(program) {}

void PdfToText::convert(const QString& pdfPath, const QString& outputPath)
{
    // Absolute paths cannot be taken for options ("-opw", or "-" for standard output).
    const QStringList arguments = {
        QStringLiteral("-raw"),
        QStringLiteral("-nopgbrk"),
        QStringLiteral("-layout"),
        QFileInfo(pdfPath).absoluteFilePath(),
        QFileInfo(outputPath).absoluteFilePath(),
    };
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(m_program, arguments);

    if (QCoreApplication::instance()) {
        // The windows stay painted while a long PDF is read.
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
        while (process.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    } else {
        process.waitForFinished(-1);
    }

    if (process.error() == QProcess::FailedToStart)
        throw Failure(kProgramMissing,
                      QStringLiteral("pdftotext could not be started (%1). Install the package "
                                     "poppler-utils.")
                          .arg(process.errorString()));
    if (process.exitStatus() == QProcess::CrashExit)
        throw Failure(kConversionFailure,
                      QStringLiteral("pdftotext crashed while reading %1.").arg(shown(pdfPath)));
    if (process.exitCode() != 0) {
        QString reason = diagnostics(process.readAllStandardError());
        if (reason.isEmpty())
            reason = QStringLiteral("exit code %1").arg(process.exitCode());
        throw Failure(
            kConversionFailure,
            QStringLiteral("pdftotext could not convert %1:\n%2").arg(shown(pdfPath), reason));
    }
}

} // namespace korvo
