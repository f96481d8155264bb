#pragma once

#include <cstdint>

// The fixed colours of the classes wherever labels are shown or written in
// colour (the window's coloured labels, legend and histogram, and palette
// label files): the eight colours of the Okabe-Ito palette, which stay
// distinct under the common forms of colour blindness, in an order that
// keeps neighbouring classes apart in hue and lightness. Classes beyond the
// eighth repeat the palette from its start. Plain C++, no Qt.
class ClassColours final
{
public:
    ClassColours() = delete;

    static constexpr int Size = 8;

    // The colour of class classIndex as 0xRRGGBB.
    static std::uint32_t rgbOf(int classIndex);
    // Its name as a legend gives it: "blue", "orange", ...
    static const char* nameOf(int classIndex);
};
