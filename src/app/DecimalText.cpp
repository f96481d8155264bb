/*
 * Reads typed numbers in two attempts, with the point and then by the user's locale, and passes
 * what was read to the parameter table for its verdict.
 */
#include "app/DecimalText.h"

#include <QLocale>

bool DecimalText::toDouble(const QString& text, double* value)
{
    // The point first: the settings store and the form's defaults hold it,
    // whatever the locale.
    bool ok = false;
    double parsed = text.toDouble(&ok);
    if (!ok) {
        QLocale locale;
        // Where the comma is the decimal separator, "5,5" fails above and gives 5.5 here, while
        // "1.234,5" is refused for its group separator.
        locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        parsed = locale.toDouble(text.trimmed(), &ok);
    }
    if (!ok)
        return false;
    *value = parsed;
    return true;
}

std::string DecimalText::parameterProblem(const QString& text,
                                          const ParameterTable::Declaration& parameter,
                                          double* value)
{
    if (!toDouble(text, value))
        return ParameterTable::refusal(parameter, ParameterTable::quoted(text.toStdString()));
    return ParameterTable::check(parameter, *value);
}
