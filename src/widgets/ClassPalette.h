#pragma once

#include "report/ClassColours.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QRgb>
#include <QString>

// The colours of the classes when labels are shown in colour, as Qt takes
// them: those of ClassColours, which palette label files carry too.
class ClassPalette final
{
public:
    ClassPalette() = delete;

    static constexpr int Size = ClassColours::Size;

    static QColor colourOf(int classIndex);
    // The colour's name as the legend gives it: "blue", "orange", ...
    static QString nameOf(int classIndex);
    // A small square of the class's colour, the tables' legend.
    static QIcon swatchOf(int classIndex);
    // A colour table of 256 entries for a gray label image of
    // numberOfClasses classes: the gray each class is written as maps to the
    // class's colour, every other gray to itself.
    static QList<QRgb> colourTable(int numberOfClasses);
};
