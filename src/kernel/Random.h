#pragma once

#include <cstddef>
#include <cstdint>

// Park-Miller minimal standard generator (multiplier 16807, modulus
// 2^31 - 1) in Schrage's form. Every run of the segmentation reseeds it with
// Random::DefaultSeed, so a run is reproducible.
//
// The state after k draws from state s is 16807^k x s mod (2^31 - 1), so a
// generator can be moved to any later draw at once (advanced()); the
// sampler uses that to start every image row at its own draw.
class Random final
{
public:
    static constexpr std::int64_t DefaultSeed = 6157;
    static constexpr std::int64_t Modulus = 2147483647;
    static constexpr std::int64_t Multiplier = 16807;

    explicit Random(std::int64_t seed = DefaultSeed) : m_State(seed) { }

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

    // The states that the next count draws reach, written to states; draw k
    // is drawOf(states[k]), exactly what the k-th call of next() would
    // return. The state moves past them. Faster than next() for long runs.
    // The state must lie in 1 .. Modulus - 1, as every state reached from a
    // seed in that range does.
    void fillStates(std::int32_t* states, std::size_t count);
    static double drawOf(std::int32_t state)
    {
        return static_cast<double>(state) / static_cast<double>(Modulus);
    }

    // The next count draws, as count calls of next() would return them.
    void fill(double* draws, std::size_t count);

    // Moves the state past draws draws without producing them.
    void skip(std::uint64_t draws) { m_State = advanced(m_State, draws); }

    // The state that draws further draws reach from state (in
    // 1 .. Modulus - 1).
    static std::int64_t advanced(std::int64_t state, std::uint64_t draws);
    // The same with jump = advanced(1, draws), in one multiplication.
    static std::int64_t jumped(std::int64_t state, std::int64_t jump);

private:
    std::int64_t m_State;
};
