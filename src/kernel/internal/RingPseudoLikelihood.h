#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The Potts model of a label image seen from a ring: each pixel's class
// predicted from the labels of the 16 pixels at Chebyshev distance exactly 2
// (the border of the 5 x 5 square around it), not from its touching
// neighbours. Correlated noise makes a phase's touching pixels agree in
// their errors; a noise blob a pixel wide does not reach the ring, a phase
// does.
//
// The log pseudo-likelihood of the labels x under a weight b is
//   PL(b) = sum over counted pixels i of [ b c_{x_i}(i) - ln sum_k exp(b c_k(i)) ],
// c_k(i) the ring pixels of i labelled k (positions outside the image count
// nothing, nor do labels of no class). It depends on a pixel only through
// its own count and the multiset of its counts, so the pixels are gathered
// into configurations first and PL and its derivatives are sums over those,
// in increasing order of their key: the same bits whatever the order of the
// pixels.
class RingPseudoLikelihood final
{
public:
    // labels: width x height values 0 .. classes - 1, any other value being
    // no class (it is no neighbour of any class); a pixel is counted when
    // counted[i] is not 0, and must then hold a class. classes 1 to 8.
    RingPseudoLikelihood(const unsigned char* labels, const unsigned char* counted,
                         std::size_t width, std::size_t height, int classes);

    struct Value
    {
        double value = 0.0; // PL(b)
        double slope = 0.0; // PL'(b)
        double curvature = 0.0; // PL''(b), never positive
    };
    Value at(double b) const;

    // The weight of the largest PL on [0, MostWeight] by Newton's method from
    // b = 1 (PL is concave in b): a step of -PL'/PL'' (of 1 up the slope
    // where PL'' is 0), clamped to the interval, halved while it lowers PL
    // by more than 1e-9 (at most 14 times); it stops when a step moves b by
    // less than 1e-9 or |PL'| falls below 1e-6 per counted pixel, after 50
    // steps at most.
    struct Fit
    {
        double weight = 0.0;
        double value = 0.0; // PL(weight)
    };
    Fit fit() const;

    std::int64_t pixels() const { return m_Pixels; }
    std::size_t configurations() const { return m_Configurations.size(); }

    static constexpr int MostClasses = 8;
    static constexpr double MostWeight = 20.0;

private:
    struct Configuration
    {
        int own = 0; // the pixel's own class's count
        int counts[MostClasses] = {}; // the non-zero counts, largest first
        int nonZero = 0;
        std::int64_t pixels = 0;
    };

    std::vector<Configuration> m_Configurations;
    int m_Classes = 0;
    std::int64_t m_Pixels = 0;
};
