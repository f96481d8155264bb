#include "kernel/GrayMapping.h"

namespace SegmentationKernel {

void mapLabelsToGray(const unsigned char* labels, unsigned char* gray, std::size_t count,
                     int numberOfClasses)
{
    // The rule by label value, then one look-up per pixel.
    const int top = numberOfClasses - 1;
    unsigned char table[256];
    for (int v = 0; v < 256; ++v) {
        // One class has no scale (its divisor would be 0): all is class 0.
        if (v == 0 || top == 0)
            table[v] = 0;
        else if (v >= numberOfClasses)
            table[v] = 255;
        else
            table[v] = static_cast<unsigned char>(grayOfClass(v, numberOfClasses));
    }
    for (std::size_t i = 0; i < count; ++i)
        gray[i] = table[labels[i]];
}

} // namespace SegmentationKernel
