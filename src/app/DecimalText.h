#pragma once

#include <QString>

// How the window reads a decimal number that the user typed: with a point,
// or with the decimal separator of the user's locale ("5,5" where the comma
// is the decimal separator). Group separators are not accepted, so that
// "5,5" never reads as 55 where the comma groups digits; leading and
// trailing spaces are. "inf", "-inf" and "nan" read as the infinities and
// NaN, which the caller may refuse.
class DecimalText final
{
public:
    DecimalText() = delete;

    // The number text stands for, in *value; false, with *value unchanged,
    // when it stands for none or for one beyond the range of double.
    static bool toDouble(const QString& text, double* value);
};
