#pragma once

#include "internal/ExponentTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The complete class decision of the sampler for up to three classes, as
// generator states. A pixel's draw is u = state / Modulus, which never
// decreases as the state grows, and class l is taken exactly when u lies
// between two running sums fixed by the pixel's gray value and its counts of
// disagreeing neighbours: so for each gray value and each vector of counts
// the states that take class l form one interval. fill() forms every
// posterior, sum and running sum with the sampler's own expressions and
// finds those intervals, so NaN sums, rounding and exact ties come out
// exactly as in the posterior computation, and the sweep compares integers
// only.
//
// Almost always the intervals of the classes follow each other and cover
// every state, each state taking exactly one class: the entry then holds
// the last state of every class but the last, and the class of a state is
// the number of those bounds below it. The rare entry where that is not so
// (an exact tie takes two classes, a NaN sum none) is marked exact, and
// takenClasses() decides it from the exponents.
//
// Entries are ordered by count vector, then gray value: the few vectors
// that most pixels have (all neighbours agreeing) stay together in the
// cache. A count vector (n[0], ..., n[classes - 1]) of the exponent table's
// digits is numbered as a number in base b = digits(); in an image (b = 9),
// with a label's code 9^(classes - 1 - label) (0 for a label of no class),
// the vector of a pixel with m in-image neighbours whose codes sum to S is
// m x (1 + 9 + ...) - S.
class ThresholdTable final
{
public:
    static constexpr int MaximumClasses = 3;
    static constexpr std::size_t GrayLevels = 256;

    // Marks an entry that takenClasses() decides from the exponents, in its
    // first word.
    static constexpr std::uint32_t Exact = 0x80000000u;

    // Words of an entry: the last state of every class but the last, and
    // one word (only ever Exact or not) for a single class.
    static constexpr std::size_t entryWords(int numberOfClasses)
    {
        return numberOfClasses > 1 ? std::size_t(numberOfClasses - 1) : 1;
    }
    // Bytes between the entries of two consecutive count vectors.
    static constexpr std::size_t vectorBytes(int numberOfClasses)
    {
        return GrayLevels * entryWords(numberOfClasses) * sizeof(std::uint32_t);
    }

    // What a neighbour with label adds to the offset of a pixel's entry
    // (vectorBytes() times 9^(classes - 1 - label)): summed over the
    // neighbours, the codes number the pixel's count vector. A label of no
    // class adds 0.
    static constexpr std::size_t labelCode(int numberOfClasses, unsigned label)
    {
        std::size_t code = label < unsigned(numberOfClasses) ? vectorBytes(numberOfClasses) : 0;
        for (int l = int(label) + 1; l < numberOfClasses; ++l)
            code *= ExponentTable::NeighbourCounts;
        return code;
    }

    static bool isExact(const std::uint32_t* entry) { return (entry[0] & Exact) != 0; }
    // The class of state on an entry of Classes classes that is not exact:
    // adds 1 to counts[class] and returns the class. A branch per
    // boundary, each with its own store: neighbouring pixels mostly take the
    // same class, so the processor predicts the label and the sweep need
    // not wait for it before the next pixel's entry.
    template <int Classes, typename Count>
    static unsigned takeClass(const std::uint32_t* entry, std::int32_t state, Count* counts)
    {
        static_assert(Classes >= 1 && Classes <= MaximumClasses);
        constexpr int Last = int(entryWords(Classes)) - 1;
        const std::uint32_t s = std::uint32_t(state);
        if (Classes == 1 || s <= entry[0]) {
            ++counts[0];
            return 0;
        }
        if (Classes == 2 || s <= entry[std::min(1, Last)]) {
            ++counts[1];
            return 1;
        }
        ++counts[Classes - 1];
        return unsigned(Classes - 1);
    }

    // The most classes that fillEntry() and takeAnyClass() serve.
    static constexpr int EntryClasses = 16;

    // Fills entry (entryWords(classes) words) from the posteriors of
    // classes classes (1 .. EntryClasses), formed as the sampler forms them.
    static void fillEntry(const double* posteriors, int classes, std::uint32_t* entry);
    // takeClass() for any number of classes up to EntryClasses, fixed at
    // compile time when FixedClasses > 0.
    template <int FixedClasses, typename Count>
    static unsigned takeAnyClass(const std::uint32_t* entry, int classes, std::int32_t state,
                                 Count* counts)
    {
        if constexpr (FixedClasses > 0)
            classes = FixedClasses;
        const std::uint32_t s = std::uint32_t(state);
        int l = 0;
        while (l + 1 < classes && s > entry[l])
            ++l;
        ++counts[l];
        return unsigned(l);
    }

    static bool covers(int numberOfClasses)
    {
        return numberOfClasses >= 1 && numberOfClasses <= MaximumClasses;
    }

    // The table of exponents' model; exponents must outlive the table and
    // cover a number of classes that the table covers. The first form
    // serves an image, whose pixels can have every count vector of at most
    // 8 neighbours; the second fills only the vectors reachable (each below
    // digits()^classes) and leaves the others unset. Throws std::bad_alloc.
    explicit ThresholdTable(const ExponentTable& exponents);
    ThresholdTable(const ExponentTable& exponents, std::vector<std::uint32_t> reachable);

    int numberOfClasses() const { return m_Classes; }
    // Count vectors per gray value: digits()^numberOfClasses.
    std::size_t vectors() const { return m_Vectors; }

    // Recomputes the entries of gray values first .. last - 1 from the
    // exponents as they are filled now; ranges apart can be filled side by
    // side.
    void fill(unsigned first, unsigned last);

    // The entry of count vector vector (a reachable one) and gray value
    // gray: entryWords() words.
    const std::uint32_t* entry(std::uint32_t vector, unsigned gray) const
    {
        return m_Words.get() + (std::size_t(vector) * GrayLevels + gray) * m_EntryWords;
    }
    // The entries, vectorBytes() per count vector.
    const unsigned char* entryBytes() const
    {
        return reinterpret_cast<const unsigned char*>(m_Words.get());
    }

    // The classes that state takes with count vector vector and gray value
    // gray, as bit l for class l: several on an exact tie, none on a NaN
    // sum.
    unsigned takenClasses(std::uint32_t vector, unsigned gray, std::int32_t state) const;

private:
    int m_Classes;
    std::size_t m_EntryWords;
    std::size_t m_Vectors;
    // The count vectors that some pixel can have; the others stay unset.
    std::vector<std::uint32_t> m_Reachable;
    std::unique_ptr<std::uint32_t[]> m_Words;
    const ExponentTable& m_Exponents;

    // The vectors of an image's pixels.
    static std::vector<std::uint32_t> imageVectors(int numberOfClasses);

    // The posteriors of count vector vector at gray value gray.
    void posteriorsOf(std::uint32_t vector, unsigned gray, double* posteriors) const;
};
