#pragma once

#include <QString>

#include <string>

// How the window's tables and plots show a measured figure: with about
// four significant digits, never in powers of ten ("6829", "62.50",
// "0.02500"), and "-" for a value that is not finite; and the unit of a
// length or an area measured in a pixel size's unit.
class NumberText final
{
public:
    NumberText() = delete;

    static QString significant(double value);
    // A cell with no value, as a report leaves it empty.
    static QString none();
    // "µm" and "µm²" for a pixel size in µm (UTF-8), "pixels" for both
    // without one.
    static QString lengthUnit(const std::string& unit);
    static QString areaUnit(const std::string& unit);
};
