#pragma once

#include <array>
#include <cstddef>

// A labelled page, or a volume of labelled pages, as the particle census
// reads it: width x height x depth values, page after page, each page row
// after row, and the class each value stands for. It does not own the
// values; they must outlive it and stay unchanged while it is read.
struct LabelVolume
{
    // The value of no class in classOf.
    static constexpr int NoClass = -1;

    const unsigned char* values = nullptr;
    int width = 0;
    int height = 0;
    int depth = 1;
    // Laid out as values; a pixel where it is 0 lies outside the mask:
    // it belongs to no class, as a value of no class does. May be null.
    const unsigned char* inside = nullptr;
    // Classes 0 .. classes - 1.
    int classes = 0;
    // The class of each value, or NoClass.
    std::array<int, 256> classOf{};

    std::size_t pagePixels() const { return std::size_t(width) * std::size_t(height); }
    std::size_t pixels() const { return pagePixels() * std::size_t(depth); }

    // Values that are class indices: firstLabel + l stands for class l
    // (0 <= l < classes), any other value for no class.
    static LabelVolume ofClassIndices(const unsigned char* labels, int width, int height, int depth,
                                      int classes, int firstLabel = 0);
    // Values that are the gray values a run writes (kernel/GrayMapping):
    // a class's gray value stands for it, any other value for no class.
    static LabelVolume ofGray(const unsigned char* gray, int width, int height, int depth,
                              int classes);
};
