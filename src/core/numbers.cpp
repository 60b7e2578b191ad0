#include "core/numbers.h"

#include "core/failure.h"

#include <QRegularExpression>
#include <cmath>

namespace korvo {

double leadingNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)"));
    const auto match = number.match(text);
    if (!match.hasMatch())
        return 0.0;
    return match.captured(1).toDouble();
}

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
    return std::nearbyint(value);
}

qint16 toInt16(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?\\s*$"));
    if (!number.match(text).hasMatch())
        throw Failure(13, QStringLiteral("Type mismatch"));
    const double rounded = roundHalfEven(text.trimmed().toDouble());
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        throw Failure(6, QStringLiteral("Overflow"));
    return static_cast<qint16>(rounded);
}

} // namespace korvo
