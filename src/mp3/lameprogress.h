#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace korvo {

// Reads lame's console output as it arrives: progress reports such as
// "\r   100/2298   ( 4%)|    0:00/    0:00|..." and the messages around them. Pieces may end in
// the middle of a line; terminal escape codes are dropped.
class LameProgress
{
public:
    // Takes the next piece of output. Returns the percentage of the last progress report
    // completed by it (0..100), or -1 when it completed none.
    int feed(const QByteArray& piece);
    // Takes what is left once the encoder has closed its output; the same result as feed().
    int finish();

    // The last lines that are neither progress reports nor the bitrate histogram, oldest first
    // (at most a few): what lame said about a failure.
    QStringList messages() const;

    // The percentage of one report: the text before its first ")|", of which the last four
    // characters are kept, "(" and "%" and surrounding spaces dropped. A report whose number
    // cannot be read counts 0; a text without ")|" is no report (-1).
    static int reportPercent(const QString& text);

private:
    int takeLine(const QByteArray& line);

    QByteArray m_pending; // the unfinished line
    QStringList m_messages;
};

} // namespace korvo
