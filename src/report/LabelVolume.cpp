/*
 * Wraps a caller's label values with a 256-entry table from value to class, which starts with no
 * class anywhere and gets only the values that stand for one.
 */
#include "report/LabelVolume.h"

#include "kernel/GrayMapping.h"

namespace {

LabelVolume shaped(const unsigned char* values, int width, int height, int depth, int classes)
{
    LabelVolume volume{values, width, height, depth, nullptr, classes, {}};
    // Needed because the empty initialiser leaves zeros, which would make every value class 0.
    volume.classOf.fill(LabelVolume::NoClass);
    return volume;
}

} // namespace

LabelVolume LabelVolume::ofClassIndices(const unsigned char* labels, int width, int height,
                                        int depth, int classes, int firstLabel)
{
    LabelVolume volume = shaped(labels, width, height, depth, classes);
    for (int l = 0; l < classes; ++l) {
        const int value = firstLabel + l;
        // Values beyond a byte get no entry: with firstLabel 250 and 10 classes, classes 6 to 9
        // have none.
        if (value >= 0 && value < int(volume.classOf.size()))
            volume.classOf[std::size_t(value)] = l;
    }
    return volume;
}

LabelVolume LabelVolume::ofGray(const unsigned char* gray, int width, int height, int depth,
                                int classes)
{
    LabelVolume volume = shaped(gray, width, height, depth, classes);
    for (int l = 0; l < classes; ++l)
        volume.classOf[std::size_t(SegmentationKernel::grayOfClass(l, classes))] = l;
    return volume;
}
