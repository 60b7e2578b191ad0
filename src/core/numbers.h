#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

namespace korvo {

// Length of the decimal number at the very start of text: an optional sign, digits with at
// most one decimal point (at least one digit), then, when withExponent, an optional exponent
// ("e" or "E", an optional sign, digits). 0 when text does not start with such a number.
// One pass, no backtracking: settings lines can be arbitrarily long.
qsizetype decimalNumberLength(QStringView text, bool withExponent);

// The number at the start of text (sign, digits, decimal point, exponent); 0 when there is
// none. Leading blanks are skipped.
double leadingNumber(const QString& text);

// Rounds to the nearest integer, halves to the even one.
double roundHalfEven(double value);

// Rounds a value to a 16-bit integer, halves to even. Throws a Failure "Overflow" (6)
// outside -32768..32767.
qint16 roundToInt16(double value);

// Converts a whole text to a 16-bit integer, rounding halves to even. Throws a Failure
// "Type mismatch" (13) for a text that is not a number, "Overflow" (6) outside -32768..32767.
qint16 toInt16(const QString& text);

} // namespace korvo
