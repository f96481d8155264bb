#include "Random.h"

namespace {

constexpr std::uint64_t Modulus = std::uint64_t(Random::Modulus);

// a x b mod 2^31 - 1 for a, b in 1 .. 2^31 - 2. 2^31 is 1 modulo the
// modulus, so the high bits of the product fold onto the low ones; the
// modulus is prime, so the product is never a multiple of it and one fold
// and one subtraction leave the result in range.
std::uint64_t multiplyModulo(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t product = a * b;
    std::uint64_t folded = (product & Modulus) + (product >> 31);
    if (folded >= Modulus)
        folded -= Modulus;
    return folded;
}

} // namespace

std::int64_t Random::advanced(std::int64_t state, std::uint64_t draws)
{
    std::uint64_t result = std::uint64_t(state);
    std::uint64_t power = std::uint64_t(Multiplier);
    while (draws != 0) {
        if (draws & 1u)
            result = multiplyModulo(result, power);
        power = multiplyModulo(power, power);
        draws >>= 1;
    }
    return std::int64_t(result);
}

void Random::fillStates(std::int32_t* states, std::size_t count)
{
    // next() is one long chain of dependent multiplications. Four streams
    // that each step over four draws at a time run side by side.
    constexpr std::size_t Streams = 4;
    const std::uint64_t stride = std::uint64_t(advanced(1, Streams));
    std::uint64_t state = std::uint64_t(m_State);
    std::size_t k = 0;
    if (count >= Streams) {
        std::uint64_t lane[Streams];
        for (std::size_t s = 0; s < Streams; ++s) {
            state = multiplyModulo(state, std::uint64_t(Multiplier));
            lane[s] = state;
        }
        for (; k + Streams <= count; k += Streams) {
            for (std::size_t s = 0; s < Streams; ++s) {
                states[k + s] = std::int32_t(lane[s]);
                lane[s] = multiplyModulo(lane[s], stride);
            }
        }
        state = std::uint64_t(states[k - 1]);
    }
    for (; k < count; ++k) {
        state = multiplyModulo(state, std::uint64_t(Multiplier));
        states[k] = std::int32_t(state);
    }
    m_State = std::int64_t(state);
}

void Random::fill(double* draws, std::size_t count)
{
    constexpr std::size_t Block = 64;
    std::int32_t states[Block];
    while (count > 0) {
        const std::size_t n = count < Block ? count : Block;
        fillStates(states, n);
        for (std::size_t i = 0; i < n; ++i)
            draws[i] = drawOf(states[i]);
        draws += n;
        count -= n;
    }
}
