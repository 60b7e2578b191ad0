#include "core/numbers.h"

#include "core/failure.h"

#include <cmath>

namespace korvo {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isSign(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

// The blanks the number formats allow around a number: ASCII white space only.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || (c >= QLatin1Char('\t') && c <= QLatin1Char('\r'));
}

} // namespace

qsizetype decimalNumberLength(QStringView text, bool withExponent)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    if (i < size && isSign(text[i]))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < size; ++i) {
        if (isDigit(text[i]))
            digits = true;
        else if (text[i] == QLatin1Char('.') && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return 0;
    if (withExponent && i < size && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        qsizetype j = i + 1;
        if (j < size && isSign(text[j]))
            ++j;
        const qsizetype exponentDigits = j;
        while (j < size && isDigit(text[j]))
            ++j;
        if (j > exponentDigits)
            i = j; // an "e" without digits is not part of the number
    }
    return i;
}

double leadingNumber(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && isBlank(text.at(start)))
        ++start;
    const QStringView rest = QStringView(text).mid(start);
    const qsizetype length = decimalNumberLength(rest, true);
    return length == 0 ? 0.0 : rest.left(length).toDouble();
}

double roundHalfEven(double value)
{
    // nearbyint follows the current rounding mode, which is round-to-nearest-even by default.
    return std::nearbyint(value);
}

qint16 roundToInt16(double value)
{
    const double rounded = roundHalfEven(value);
    // Also false for NaN, so nothing outside the range reaches the cast.
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        throw Failure(FailureNumber::kOverflow);
    return static_cast<qint16>(rounded);
}

qint16 toInt16(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isBlank(text.at(start)))
        ++start;
    while (end > start && isBlank(text.at(end - 1)))
        --end;
    const QStringView number = QStringView(text).mid(start, end - start);
    if (number.isEmpty() || decimalNumberLength(number, true) != number.size())
        throw Failure(FailureNumber::kTypeMismatch);
    return roundToInt16(number.toDouble());
}

} // namespace korvo
