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
        locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        parsed = locale.toDouble(text.trimmed(), &ok);
    }
    if (!ok)
        return false;
    *value = parsed;
    return true;
}
