#include "mp3/lameprogress.h"

#include <algorithm>

namespace korvo {

namespace {

constexpr int kKeptMessages = 4;

// Escape sequences lame writes for a terminal ("\x1b[A", "\x1b[K"), and stray NULs.
QByteArray withoutControls(const QByteArray& line)
{
    QByteArray clean;
    clean.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\x1b') {
            // CSI: ESC [ parameters final-byte; any other escape is two bytes.
            if (i + 1 < line.size() && line[i + 1] == '[') {
                i += 2;
                while (i < line.size() && !(line[i] >= '@' && line[i] <= '~'))
                    ++i;
            } else {
                ++i;
            }
            continue;
        }
        if (c != '\0')
            clean.append(c);
    }
    return clean;
}

// The report caption, the bitrate histogram and its footer, printed around every report.
bool isDecoration(const QString& line)
{
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QLatin1String("kbps")))
        return true;
    if (trimmed.startsWith(QLatin1String("Frame")) && trimmed.contains(QLatin1Char('|')))
        return true;
    // " 80 [ 53] *****" (the bar is drawn with "%" on some terminals)
    if (trimmed[0].isDigit() && trimmed.contains(QLatin1Char('[')) &&
        trimmed.contains(QLatin1Char(']')))
        return true;
    // "-----00:03-----" and the figures under the caption
    return std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
        return c.isDigit() || c.isSpace() || c == QLatin1Char('.') || c == QLatin1Char(':') ||
               c == QLatin1Char('-');
    });
}

} // namespace

int LameProgress::reportPercent(const QString& text)
{
    const qsizetype end = text.indexOf(QLatin1String(")|"));
    if (end < 0)
        return -1;
    QString number = text.left(end).right(4);
    number.remove(QLatin1Char('('));
    number = number.trimmed();
    number.remove(QLatin1Char('%'));
    bool ok = false;
    const int percent = number.toInt(&ok);
    return ok ? std::clamp(percent, 0, 100) : 0;
}

int LameProgress::takeLine(const QByteArray& line)
{
    const QString text = QString::fromLocal8Bit(withoutControls(line));
    const int percent = reportPercent(text);
    if (percent >= 0)
        return percent;
    if (isDecoration(text))
        return -1;
    m_messages.append(text.trimmed());
    while (m_messages.size() > kKeptMessages)
        m_messages.removeFirst();
    return -1;
}

int LameProgress::feed(const QByteArray& piece)
{
    m_pending.append(piece);
    int percent = -1;
    qsizetype start = 0;
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        const char c = m_pending[i];
        if (c != '\r' && c != '\n')
            continue;
        const int found = takeLine(m_pending.mid(start, i - start));
        if (found >= 0)
            percent = found;
        start = i + 1;
    }
    m_pending.remove(0, start);
    // A report shows as soon as its percentage is complete, without waiting for the line's end.
    const qsizetype reportEnd = m_pending.indexOf(")|");
    if (reportEnd >= 0) {
        const int found = reportPercent(QString::fromLocal8Bit(withoutControls(m_pending)));
        if (found >= 0)
            percent = found;
    }
    return percent;
}

int LameProgress::finish()
{
    const QByteArray rest = m_pending;
    m_pending.clear();
    return rest.isEmpty() ? -1 : takeLine(rest);
}

QStringList LameProgress::messages() const
{
    return m_messages;
}

} // namespace korvo
