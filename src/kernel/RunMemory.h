#pragma once

#include <cstdint>

// What a segmentation run needs per pixel, the rule that the window, the
// command line and the Python module size their runs by. A run with L
// classes holds the kernel's tables, at most 2L + 2 bytes a pixel (the
// per-class sweep counts and the bordered label grid), beside the input and
// the output gray image of one byte each. A volume's run holds at most
// 2L + 4 bytes a voxel (the counts and a label grid with a border round
// every page), beside its input and output volume, plus tables whose size
// does not depend on the volume (its exponents take at most L x 342 KiB).
class RunMemory final
{
public:
    RunMemory() = delete;

    // The kernel's own tables, per pixel, with numberOfClasses classes (at
    // least one is counted).
    static std::uint64_t tableBytesPerPixel(int numberOfClasses);
    // The tables plus the input and output images: what a run costs, per
    // pixel, on top of the process.
    static std::uint64_t runBytesPerPixel(int numberOfClasses);

    // The same per voxel of a volume run (SegmentationKernel::
    // segmentVolume).
    static std::uint64_t tableBytesPerVoxel(int numberOfClasses);
    static std::uint64_t runBytesPerVoxel(int numberOfClasses);
};
