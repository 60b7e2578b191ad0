#pragma once

#include <QByteArray>
#include <QString>
#include <ostream>

// Readable QString and QByteArray values in test failure messages.
inline void PrintTo(const QString& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QByteArray& value, std::ostream* out)
{
    *out << '"' << value.toStdString() << '"';
}
