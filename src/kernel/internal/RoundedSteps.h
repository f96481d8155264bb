#pragma once

#include <cstdint>
#include <cstring>

// Adding non-negative doubles to a running sum in a fixed order, many terms
// at once. While the sum stays in one binade [2^e, 2^(e+1)), it is a
// multiple of the binade's unit u = 2^(e - 52), and sum + t rounds to
// sum + u x round(t / u), unless t / u lies exactly halfway between two
// integers (then the result depends on the sum's last bit). So a run of
// terms that leaves the sum inside its binade adds u times the sum of the
// terms' steps round(t / u): an integer sum, which may be taken in any
// order, and which gives the sum bit for bit.
namespace SegmentationKernel::RoundedSteps {

// Steps of a run that cannot be added at once: a halfway term, or more
// steps than a binade holds.
constexpr std::uint64_t Limit = std::uint64_t(1) << 52;

// The binades these functions handle; smaller or larger sums are added
// term by term.
constexpr int LowestBinade = -960;
constexpr int HighestBinade = 960;
constexpr int NoBinade = -10000;

// The binade of sum: e with 2^e <= sum < 2^(e+1), for a positive finite sum
// in the range above; otherwise NoBinade.
int binadeOf(double sum);

// 1 / u for binade (in the range above): 2^(52 - binade).
inline double scaleOf(int binade)
{
    const std::uint64_t bits = std::uint64_t(52 - binade + 1023) << 52;
    double scale = 0.0;
    std::memcpy(&scale, &bits, sizeof scale);
    return scale;
}

// The steps of term (>= 0, finite) in the binade of scale (from scaleOf),
// or Limit when the term is halfway between two steps or holds Limit steps
// or more.
inline std::uint64_t stepsOf(double term, double scale)
{
    // Scaling by a power of two is exact here (a result too small to be
    // normal lies far below half a step), so scaled is t / u itself, and its
    // fraction is exact too.
    const double scaled = term * scale;
    if (!(scaled < double(Limit)))
        return Limit;
    const auto whole = std::uint64_t(scaled);
    const double fraction = scaled - double(whole);
    if (fraction == 0.5)
        return Limit;
    return whole + (fraction > 0.5 ? 1u : 0u);
}

// total + steps, saturating at Limit (both at most Limit: no overflow).
inline std::uint64_t addSteps(std::uint64_t total, std::uint64_t steps)
{
    const std::uint64_t sum = total + steps;
    return sum < Limit ? sum : Limit;
}

// Adds steps units of binade to sum when sum lies in binade, steps is below
// Limit and the result is still in binade: the result is then exactly that
// of adding the terms the steps came from one by one. Returns false and
// leaves sum as it is otherwise.
bool advance(double& sum, int binade, std::uint64_t steps);

} // namespace SegmentationKernel::RoundedSteps
