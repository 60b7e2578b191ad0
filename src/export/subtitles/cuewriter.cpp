/*
 * Turns timed spoken pieces into SubRip or WebVTT cue text. Both formats go through one cue loop
 * that differs only in the separator before the milliseconds, the cue numbering and the text
 * filter. Each cue ends where the next piece starts, or at the end of the audio for the last
 * piece.
 */
#include "export/subtitles/cuewriter.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace korvo {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString cueTime(qint64 ms, QChar beforeMilliseconds)
{
    // Negative times are clamped to zero. For example, 3723004 ms gives "01:02:03,004". Hours are
    // not wrapped, so a long audio gives more than 24 hours.
    ms = std::max<qint64>(ms, 0);
    return QStringLiteral("%1:%2:%3%4%5")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(beforeMilliseconds)
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// A blank line would end the cue early: the text's lines, without empty ones.
QString cueLines(const QString& text)
{
    static const QRegularExpression kBreaks(QStringLiteral("[\\r\\n]+"));
    QStringList lines = text.split(kBreaks, Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    // Trimming can leave lines that were only spaces empty, so these are dropped after the split.
    lines.removeAll(QString());
    return lines.join(kCrLf);
}

// number (0: none), times and text of every cue.
QString cues(const std::vector<TimedText>& pieces, qint64 audioMs, QChar beforeMilliseconds,
             bool numbered, const std::function<QString(const QString&)>& written)
{
    QString out;
    int number = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QString text = cueLines(pieces[i].text);
        if (text.isEmpty())
            continue;
        const qint64 start = pieces[i].startMs;
        // The end is taken from the next piece even when that piece gives no cue, so a blank piece
        // ends the cue before it. max keeps an out-of-order start from giving an end before the
        // start.
        const qint64 end = std::max(start, i + 1 < pieces.size() ? pieces[i + 1].startMs : audioMs);
        // Only cues that are written are counted, so skipped pieces leave no gap in the SubRip
        // numbers.
        ++number;
        if (numbered)
            out += QString::number(number) + kCrLf;
        out += cueTime(start, beforeMilliseconds) + QStringLiteral(" --> ") +
               cueTime(end, beforeMilliseconds) + kCrLf + written(text) + kCrLf + kCrLf;
    }
    return out;
}

QString escapedForVtt(const QString& text)
{
    QString escaped = text;
    // "&" is replaced first so the ampersands of "&lt;" and "&gt;" are not escaped a second time.
    escaped.replace(u'&', QStringLiteral("&amp;"));
    escaped.replace(u'<', QStringLiteral("&lt;"));
    escaped.replace(u'>', QStringLiteral("&gt;"));
    return escaped;
}

} // namespace

QString srtText(const std::vector<TimedText>& pieces, qint64 audioMs)
{
    return cues(pieces, audioMs, u',', true, [](const QString& text) { return text; });
}

QString webVttText(const std::vector<TimedText>& pieces, qint64 audioMs)
{
    return QStringLiteral("WEBVTT") + kCrLf + kCrLf +
           cues(pieces, audioMs, u'.', false, escapedForVtt);
}

} // namespace korvo
