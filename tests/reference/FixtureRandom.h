#pragma once

#include <cstdint>

// A small deterministic generator (xorshift32) for synthetic test and
// benchmark images, independent of the generator under test.
class FixtureRandom final
{
public:
    explicit FixtureRandom(std::uint32_t seed) : m_State(seed ? seed : 1u) { }

    std::uint32_t next()
    {
        m_State ^= m_State << 13;
        m_State ^= m_State >> 17;
        m_State ^= m_State << 5;
        return m_State;
    }
    int below(int bound) { return int(next() % std::uint32_t(bound)); }

private:
    std::uint32_t m_State;
};
