#include "app/DecimalText.h"

#include <QLocale>

#include <cmath>

bool DecimalText::toFloat(const QString& text, float* value)
{
    // The point first: the settings store and the form's defaults hold it,
    // whatever the locale.
    bool ok = false;
    float parsed = text.toFloat(&ok);
    if (!ok) {
        QLocale locale;
        locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
        parsed = locale.toFloat(text.trimmed(), &ok);
    }
    if (!ok || !std::isfinite(parsed))
        return false;
    *value = parsed;
    return true;
}
