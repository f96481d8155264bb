#include "GrayMapping.h"

namespace SegmentationKernel {

void mapLabelsToGray(unsigned char* labels, std::size_t pixels, int numberOfClasses)
{
    const int top = numberOfClasses - 1;
    for (std::size_t i = 0; i < pixels; ++i) {
        const int v = labels[i];
        if (v == 0)
            continue;
        // One class has no scale (its divisor would be 0): all is class 0.
        if (top == 0)
            labels[i] = 0;
        else if (v >= numberOfClasses)
            labels[i] = 255;
        else
            labels[i] = static_cast<unsigned char>((v * 255) / top);
    }
}

} // namespace SegmentationKernel
