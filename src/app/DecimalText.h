#pragma once

#include "kernel/ParameterTable.h"

#include <QString>

#include <string>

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
    // The value of parameter that text stands for, read as toDouble() reads
    // it and checked by the table: empty, with *value set, or the table's
    // refusal ("Capillarity (beta) must be a finite number from 0 to 50,
    // got \"abc\"").
    static std::string parameterProblem(const QString& text,
                                        const ParameterTable::Declaration& parameter,
                                        double* value);
};
