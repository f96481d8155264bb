#pragma once

#include <cstdint>
#include <string>

// The size of one pixel of an input page, as its report rows state it: the
// width and height of a pixel in unit, and unit itself in UTF-8 ("µm",
// "cm", "inch"). An empty unit means the input states no pixel size.
struct PixelCalibration
{
    double width = 0.0;
    double height = 0.0;
    std::string unit;

    bool isKnown() const { return !unit.empty(); }
    // The area of pixels pixels in unit squared; 0 when not known.
    double area(std::uint64_t pixels) const
    {
        return isKnown() ? double(pixels) * width * height : 0.0;
    }
    // The volume of voxels voxels on pages spacing apart (in unit) in unit
    // cubed; 0 when either is not known (spacing 0).
    double volume(std::uint64_t voxels, double spacing) const
    {
        return isKnown() && spacing > 0.0 ? double(voxels) * width * height * spacing : 0.0;
    }
};
