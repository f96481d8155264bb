/*
 * Turns the colours and names of ClassColours into Qt's types. Swatches and colour tables both
 * take their colour from colourOf(), so the legend and a coloured label image agree.
 */
#include "widgets/ClassPalette.h"

#include "kernel/GrayMapping.h"
#include "report/ClassColours.h"

#include <QPixmap>

QString ClassPalette::nameOf(int classIndex)
{
    return QString::fromLatin1(ClassColours::nameOf(classIndex));
}

QColor ClassPalette::colourOf(int classIndex)
{
    return QColor::fromRgb(QRgb(0xff000000u | ClassColours::rgbOf(classIndex)));
}

QList<QRgb> ClassPalette::colourTable(int numberOfClasses)
{
    QList<QRgb> table;
    table.reserve(256);
    for (int g = 0; g < 256; ++g)
        table.append(qRgb(g, g, g));
    // The gray ramp must be complete before this, as class colours replace entries by index.
    for (int c = 0; c < numberOfClasses; ++c)
        table[SegmentationKernel::grayOfClass(c, numberOfClasses)] = colourOf(c).rgb();
    return table;
}

QIcon ClassPalette::swatchOf(int classIndex)
{
    QPixmap swatch(12, 12);
    swatch.fill(colourOf(classIndex));
    return QIcon(swatch);
}
