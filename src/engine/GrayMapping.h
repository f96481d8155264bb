#pragma once

#include <cstddef>

// The end of a run: labels become gray values.
namespace SegmentationKernel {

// Maps every label l of 1..numberOfClasses - 1 to l x 255 / (numberOfClasses
// - 1) (integer division); label 0 stays 0. A label that no sweep replaced
// (the initial value numberOfClasses) is written as the top class, 255. With
// one class every pixel becomes 0.
void mapLabelsToGray(unsigned char* labels, std::size_t pixels, int numberOfClasses);

} // namespace SegmentationKernel
