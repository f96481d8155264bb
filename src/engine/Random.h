#pragma once

#include <cstdint>

// Park-Miller minimal standard generator (multiplier 16807, modulus
// 2^31 - 1) in Schrage's form. Every run of the segmentation reseeds it with
// Random::DefaultSeed, so a run is reproducible.
class Random final
{
public:
    static constexpr std::int64_t DefaultSeed = 6157;
    static constexpr std::int64_t Modulus = 2147483647;
    static constexpr std::int64_t Multiplier = 16807;

    explicit Random(std::int64_t seed = DefaultSeed) : m_State(seed) {}

    void setSeed(std::int64_t seed) { m_State = seed; }
    std::int64_t state() const { return m_State; }

    // One draw, strictly between 0 and 1. Advances the state once.
    double next()
    {
        const std::int64_t hi = m_State / 127773;
        const std::int64_t lo = m_State - hi * 127773;
        m_State = 16807 * lo - 2836 * hi;
        if (m_State <= 0)
            m_State += Modulus;
        return static_cast<double>(m_State) / static_cast<double>(Modulus);
    }

private:
    std::int64_t m_State;
};
