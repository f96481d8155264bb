#include "kernel/GrayMapping.h"

namespace SegmentationKernel {

void mapLabelsToGray(const unsigned char* labels, unsigned char* gray, std::size_t count,
                     int numberOfClasses)
{
    const int top = numberOfClasses - 1;
    for (std::size_t i = 0; i < count; ++i) {
        const int v = labels[i];
        // One class has no scale (its divisor would be 0): all is class 0.
        if (v == 0 || top == 0)
            gray[i] = 0;
        else if (v >= numberOfClasses)
            gray[i] = 255;
        else
            gray[i] = static_cast<unsigned char>(grayOfClass(v, numberOfClasses));
    }
}

} // namespace SegmentationKernel
