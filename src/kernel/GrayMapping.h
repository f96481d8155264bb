#pragma once

#include <cstddef>

// The end of a run: labels become gray values.
namespace SegmentationKernel {

// The gray value class classIndex of numberOfClasses is written as:
// classIndex x 255 / (numberOfClasses - 1) (integer division); 0 with one
// class.
constexpr int grayOfClass(int classIndex, int numberOfClasses)
{
    return numberOfClasses > 1 ? classIndex * 255 / (numberOfClasses - 1) : 0;
}

// The class written as gray, the inverse of grayOfClass(); -1 when gray is
// the value of no class.
constexpr int classOfGray(int gray, int numberOfClasses)
{
    for (int l = 0; l < numberOfClasses; ++l) {
        if (grayOfClass(l, numberOfClasses) == gray)
            return l;
    }
    return -1;
}

// Writes to gray the gray value of each of the count labels: label l of
// 1..numberOfClasses - 1 becomes l x 255 / (numberOfClasses - 1) (integer
// division); label 0 becomes 0. A label that no sweep replaced (the initial
// value numberOfClasses) is written as the top class, 255. With one class
// every pixel becomes 0. gray may be labels itself.
void mapLabelsToGray(const unsigned char* labels, unsigned char* gray, std::size_t count,
                     int numberOfClasses);

} // namespace SegmentationKernel
