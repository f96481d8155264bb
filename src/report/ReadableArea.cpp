#include "report/ReadableArea.h"

#include <cstddef>

namespace {

// A length as factor x 10^exponent metres.
struct Length
{
    const char* name;
    double factor;
    int exponent;
};

// The units a pixel size is stated in, as TIFF and ImageJ spell them.
const Length KnownLengths[] = {
    {"nm", 1.0, -9}, {"nanometer", 1.0, -9}, {"\xc2\xb5m", 1.0, -6}, {"\xce\xbcm", 1.0, -6},
    {"um", 1.0, -6}, {"micron", 1.0, -6},    {"microns", 1.0, -6},   {"mm", 1.0, -3},
    {"cm", 1.0, -2}, {"m", 1.0, 0},          {"inch", 2.54, -2},     {"in", 2.54, -2},
};

// The units shown, smallest first, by the exponent of their side.
const Length AreaUnits[] = {
    {"nm\xc2\xb2", 1.0, -9}, {"\xc2\xb5m\xc2\xb2", 1.0, -6}, {"mm\xc2\xb2", 1.0, -3},
    {"cm\xc2\xb2", 1.0, -2}, {"m\xc2\xb2", 1.0, 0},
};

const Length* lengthOf(const std::string& unit)
{
    for (const Length& length : KnownLengths) {
        if (unit == length.name)
            return &length;
    }
    return nullptr;
}

// value x 10^exponent with one rounding: the powers of ten up to 10^22 are
// exact doubles, so a pixel size of 0.25 µm gives 250000 nm² and no
// 250000.00000000003.
double timesPowerOfTen(double value, int exponent)
{
    double power = 1.0;
    for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i)
        power *= 10.0;
    return exponent < 0 ? value / power : value * power;
}

} // namespace

ReadableArea ReadableArea::of(std::uint64_t pixels, std::uint64_t pagePixels,
                              const PixelCalibration& calibration)
{
    if (!calibration.isKnown())
        return {};
    const Length* const length = lengthOf(calibration.unit);
    if (!length)
        return {calibration.area(pixels), calibration.unit + "\xc2\xb2"};
    // Areas in (10^exponent m)^2, the square of the stated unit made metric.
    const double pixelArea = calibration.width * length->factor * calibration.height
        * length->factor;
    const double page = double(pagePixels) * pixelArea;
    std::size_t chosen = 0;
    for (std::size_t u = 1; u < sizeof AreaUnits / sizeof AreaUnits[0]; ++u) {
        if (timesPowerOfTen(page, 2 * (length->exponent - AreaUnits[u].exponent)) >= 1.0)
            chosen = u;
    }
    return {timesPowerOfTen(double(pixels) * pixelArea,
                            2 * (length->exponent - AreaUnits[chosen].exponent)),
            AreaUnits[chosen].name};
}
