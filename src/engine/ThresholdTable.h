#pragma once

#include "ExponentTable.h"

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
// turns them into those intervals, so NaN sums, rounding and exact ties
// come out exactly as in the posterior computation, and the sweep compares
// integers only.
//
// Entries are ordered by count vector, then gray value, then class: the few
// vectors that most pixels have (all neighbours agreeing) stay together in
// the cache. A count vector (n[0], ..., n[classes - 1]) is numbered as a
// base-9 number; with a label's code 9^(classes - 1 - label) (0 for a label
// of no class), the vector of a pixel with m in-image neighbours whose codes
// sum to S is m x (1 + 9 + ...) - S.
class ThresholdTable final
{
public:
    static constexpr int MaximumClasses = 3;
    static constexpr std::size_t GrayLevels = 256;

    // The states of one class: taken exactly when
    // std::uint32_t(state - first) <= span.
    struct Interval
    {
        std::uint32_t first;
        std::uint32_t span;
    };

    static bool covers(int numberOfClasses)
    {
        return numberOfClasses >= 1 && numberOfClasses <= MaximumClasses;
    }

    // Throws std::bad_alloc. numberOfClasses must be covered.
    explicit ThresholdTable(int numberOfClasses);

    int numberOfClasses() const { return m_Classes; }
    // Count vectors per gray value: 9^numberOfClasses.
    std::size_t vectors() const { return m_Vectors; }

    // Recomputes the intervals of gray values first .. last - 1 from
    // exponents (filled for the same model and smoothing weight).
    void fill(const ExponentTable& exponents, unsigned first, unsigned last);

    // The entries of count vector vector: numberOfClasses() intervals per
    // gray value.
    const Interval* forVector(std::uint32_t vector) const
    {
        return m_Intervals.get() + std::size_t(vector) * GrayLevels * std::size_t(m_Classes);
    }

private:
    int m_Classes;
    std::size_t m_Vectors;
    // The count vectors that some pixel can have; the others stay unset.
    std::vector<std::uint32_t> m_Reachable;
    std::unique_ptr<Interval[]> m_Intervals;
};
