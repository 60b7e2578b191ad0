#pragma once

#include <QString>
#include <QtGlobal>

namespace korvo {

// The number at the start of text (sign, digits, decimal point, exponent); 0 when there is
// none. Leading blanks are skipped.
double leadingNumber(const QString& text);

// Rounds to the nearest integer, halves to the even one.
double roundHalfEven(double value);

// Converts a whole text to a 16-bit integer, rounding halves to even. Throws a Failure
// "Type mismatch" (13) for a text that is not a number, "Overflow" (6) outside -32768..32767.
qint16 toInt16(const QString& text);

} // namespace korvo
