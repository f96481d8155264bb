#pragma once

#include <QColor>
#include <QList>
#include <QRgb>
#include <QString>

// The fixed colours of the classes when labels are shown in colour: the
// eight colours of the Okabe-Ito palette, which stay distinct under the
// common forms of colour blindness, in an order that keeps neighbouring
// classes apart in hue and lightness. Classes beyond the eighth repeat the
// palette from its start.
class ClassPalette final
{
public:
    ClassPalette() = delete;

    static constexpr int Size = 8;

    static QColor colourOf(int classIndex);
    // The colour's name as the legend gives it: "blue", "orange", ...
    static QString nameOf(int classIndex);
    // A colour table of 256 entries for a gray label image of
    // numberOfClasses classes: the gray each class is written as maps to the
    // class's colour, every other gray to itself.
    static QList<QRgb> colourTable(int numberOfClasses);
};
