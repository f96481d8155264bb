#pragma once

#include "internal/ExponentTable.h"
#include "internal/ThresholdTable.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// The class decision of a pixel whose eight neighbours all lie in the image
// and all have one class, for more classes than the threshold table covers:
// the threshold table's entries (ThresholdTable::fillEntry()) for just those
// count vectors, 0 disagreeing neighbours for that class and 8 for every
// other (in a volume: the exponent digits of no and of all neighbours
// disagreeing). Most pixels of a segmentation lie inside a region of one
// class, so a sweep compares integers for them and forms the posteriors only
// for the rest, and for the rare entry marked exact.
class UniformTable final
{
public:
    static constexpr int MaximumClasses = ThresholdTable::EntryClasses;
    static constexpr std::size_t GrayLevels = ThresholdTable::GrayLevels;

    static bool covers(int numberOfClasses)
    {
        return numberOfClasses > ThresholdTable::MaximumClasses
            && numberOfClasses <= MaximumClasses;
    }

    // The table of exponents' model; exponents must outlive the table and
    // cover a number of classes that the table covers. allDisagree is the
    // exponent digit of a class that no neighbour has (8 in an image).
    // Throws std::bad_alloc.
    explicit UniformTable(const ExponentTable& exponents,
                          int allDisagree = ExponentTable::NeighbourCounts - 1);

    int numberOfClasses() const { return m_Classes; }

    // Recomputes the entries of gray values first .. last - 1 from the
    // exponents as they are filled now; ranges apart can be filled side by
    // side.
    void fill(unsigned first, unsigned last);

    // The entry of a pixel of gray value gray whose neighbours all have
    // class cls: ThresholdTable::entryWords() words.
    const std::uint32_t* entry(int cls, unsigned gray) const
    {
        return m_Words.get() + offset(cls, gray, m_EntryWords);
    }
    // Words from entry (0, 0) to that of cls and gray, entries being words
    // long: for a sweep that holds entry (0, 0) and fixes the words.
    static constexpr std::size_t offset(int cls, unsigned gray, std::size_t words)
    {
        return (std::size_t(cls) * GrayLevels + gray) * words;
    }

private:
    int m_Classes;
    std::size_t m_EntryWords;
    int m_AllDisagree;
    std::unique_ptr<std::uint32_t[]> m_Words;
    const ExponentTable& m_Exponents;
};
