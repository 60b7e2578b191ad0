#pragma once

#include <QByteArray>
#include <QString>

namespace korvo::bench {

struct SofficeRun
{
    double milliseconds = 0;
    // Size of the converted file; 0 when none was made (its exit code says nothing).
    qint64 outputBytes = 0;
    // What it printed, for the report when nothing was made.
    QByteArray output;
};

// `soffice --headless --convert-to format` of file, with a fresh profile of its own so that it
// starts cold like our office; outputName is the name the converted file gets.
SofficeRun convertWithSoffice(const QString& soffice, const QString& file, const QString& format,
                              const QString& outputName);

} // namespace korvo::bench
