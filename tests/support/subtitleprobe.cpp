/*
 * Reads subtitle timing and audio length for tests, from an LRC file by pattern matching and from
 * other files through the ffprobe command-line tool. Both ffprobe-based functions share one
 * helper. It runs ffprobe quietly and returns its standard output, or nothing after recording a
 * non-fatal test failure.
 */
#include "support/subtitleprobe.h"

#include "support/testfiles.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

namespace korvo::test {

namespace {

QByteArray probe(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("ffprobe"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error")} + arguments);
    // A run that does not finish within a minute, or that exits non-zero, yields empty output:
    // callers then get no cues, or -1 for the duration.
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        ADD_FAILURE() << "ffprobe: " << process.readAllStandardError().toStdString();
        return {};
    }
    return process.readAllStandardOutput();
}

} // namespace

std::vector<qint64> lrcStartTimes(const QString& lrcPath)
{
    std::vector<qint64> starts;
    static const QRegularExpression tag(QStringLiteral("^\\[(\\d+):(\\d\\d)\\.(\\d{3})\\](.+)$"),
                                        QRegularExpression::MultilineOption);
    // Carriage returns are dropped so the end anchor matches in CRLF files, and a tag with no text
    // after it does not match; "[01:02.345]Hi" gives 60000 + 2000 + 345 = 62345.
    auto lines = tag.globalMatch(QString::fromUtf8(readAll(lrcPath)).remove(u'\r'));
    while (lines.hasNext()) {
        const auto line = lines.next();
        starts.push_back(line.captured(1).toLongLong() * 60000 +
                         line.captured(2).toLongLong() * 1000 + line.captured(3).toLongLong());
    }
    return starts;
}

std::vector<qint64> playerCueStarts(const QString& path)
{
    std::vector<qint64> starts;
    const QByteArray output =
        probe({QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time"),
               QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    for (const QByteArray& line : output.split('\n')) {
        // Blank lines, such as the trailing one, are skipped; seconds become rounded milliseconds,
        // 1.25 giving 1250.
        if (!line.trimmed().isEmpty())
            starts.push_back(std::llround(line.trimmed().toDouble() * 1000));
    }
    return starts;
}

double playerDuration(const QString& path)
{
    bool ok = false;
    const double seconds =
        probe({QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
               QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
            .trimmed()
            .toDouble(&ok);
    return ok ? seconds : -1;
}

} // namespace korvo::test
