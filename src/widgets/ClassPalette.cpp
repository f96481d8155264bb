/*
 * Maps class indices to colours and names, and builds colour tables from them. slotOf() wraps an
 * index for both lookups, so a class's name and colour agree.
 */
#include "widgets/ClassPalette.h"

#include "kernel/GrayMapping.h"

namespace {

// Blue, orange, bluish green, vermillion, sky blue, reddish purple,
// yellow, black.
const QRgb Colours[ClassPalette::Size] = {0xff0072b2, 0xffe69f00, 0xff009e73, 0xffd55e00,
                                          0xff56b4e9, 0xffcc79a7, 0xfff0e442, 0xff000000};

// In the order of Colours, since one slot indexes both.
const char* const Names[ClassPalette::Size] = {"blue",       "orange",   "bluish green",
                                               "vermillion", "sky blue", "reddish purple",
                                               "yellow",     "black"};

int slotOf(int classIndex)
{
    // The remainder of a negative number is negative in C++, so Size is added before the second
    // one: -1 gives 7, and 9 gives 1.
    return ((classIndex % ClassPalette::Size) + ClassPalette::Size) % ClassPalette::Size;
}

} // namespace

QString ClassPalette::nameOf(int classIndex)
{
    return QString::fromLatin1(Names[slotOf(classIndex)]);
}

QColor ClassPalette::colourOf(int classIndex)
{
    return QColor::fromRgb(Colours[slotOf(classIndex)]);
}

QList<QRgb> ClassPalette::colourTable(int numberOfClasses)
{
    QList<QRgb> table;
    table.reserve(256);
    for (int g = 0; g < 256; ++g)
        table.append(qRgb(g, g, g));
    // Must follow the gray ramp, whose entries it overwrites.
    for (int c = 0; c < numberOfClasses; ++c)
        table[SegmentationKernel::grayOfClass(c, numberOfClasses)] = colourOf(c).rgb();
    return table;
}
