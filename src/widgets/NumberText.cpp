/*
 * Turns measured values and units of length or area into the text that tables show.
 */
#include "widgets/NumberText.h"

#include <QObject>

#include <algorithm>
#include <cmath>

QString NumberText::significant(double value)
{
    if (!std::isfinite(value))
        return none();
    const double magnitude = std::abs(value);
    // Digits after the point are 3 less the power of ten: 62.5 gets 3 - 1 = 2 ("62.50"), 0.025
    // gets 3 + 2 = 5 ("0.02500"), 68290 gets -1, clamped to 0. Zero has no logarithm and is
    // handled apart.
    const int digits = magnitude > 0.0
        ? std::clamp(3 - int(std::floor(std::log10(magnitude))), 0, 9)
        : 0;
    return QString::number(value, 'f', digits);
}

QString NumberText::none()
{
    return QStringLiteral("-");
}

QString NumberText::lengthUnit(const std::string& unit)
{
    return unit.empty() ? QObject::tr("pixels") : QString::fromStdString(unit);
}

QString NumberText::areaUnit(const std::string& unit)
{
    // Joined, not through arg(): "%1²" would read as the place marker 12.
    return unit.empty() ? QObject::tr("pixels") : QString::fromStdString(unit) + QChar(0x00b2);
}
