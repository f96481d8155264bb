#pragma once

#include "report/PixelCalibration.h"

#include <cstdint>
#include <string>

// An area in the metric unit squared that suits the page it lies on: the
// largest of nm², µm², mm², cm² and m² in which the whole page measures at
// least 1 (nm² for a page smaller than that), so that every class of a page
// is told in one unit and none in powers of ten. A pixel size in inches
// becomes metric; a unit that is no known length keeps its own square.
struct ReadableArea
{
    double value = 0.0;
    // In UTF-8 ("µm²"); empty when the pixel size is not known.
    std::string unit;

    // The area of pixels pixels of a page of pagePixels pixels, each of the
    // size calibration states.
    static ReadableArea of(std::uint64_t pixels, std::uint64_t pagePixels,
                           const PixelCalibration& calibration);
};
