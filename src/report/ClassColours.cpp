/*
 * Gives each class index a fixed colour and its name, starting over when the palette is used up.
 */
#include "report/ClassColours.h"

namespace {

// Blue, orange, bluish green, vermillion, sky blue, reddish purple,
// yellow, black.
const std::uint32_t Colours[ClassColours::Size] = {0x0072b2, 0xe69f00, 0x009e73, 0xd55e00,
                                                   0x56b4e9, 0xcc79a7, 0xf0e442, 0x000000};

// In the order of Colours, since one slot indexes both.
const char* const Names[ClassColours::Size] = {"blue",       "orange",   "bluish green",
                                               "vermillion", "sky blue", "reddish purple",
                                               "yellow",     "black"};

// The remainder of a negative index is negative in C++, so Size is added and the remainder taken
// again: -1 gives the last slot.
int slotOf(int classIndex)
{
    return ((classIndex % ClassColours::Size) + ClassColours::Size) % ClassColours::Size;
}

} // namespace

std::uint32_t ClassColours::rgbOf(int classIndex)
{
    return Colours[slotOf(classIndex)];
}

const char* ClassColours::nameOf(int classIndex)
{
    return Names[slotOf(classIndex)];
}
