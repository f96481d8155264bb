#include "kernel/Random.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

std::int64_t Random::jumped(std::int64_t state, std::int64_t jump)
{
    return std::int64_t(multiplyModulo(std::uint64_t(state), std::uint64_t(jump)));
}

void Random::fillStates(std::int32_t* states, std::size_t count)
{
    // next() is one long chain of dependent multiplications. Eight streams
    // that each step over eight draws at a time run side by side, two to a
    // vector register where the processor has them.
    constexpr std::size_t Streams = 8;
    const std::uint64_t stride = std::uint64_t(advanced(1, Streams));
    std::uint64_t state = std::uint64_t(m_State);
    std::size_t k = 0;
    if (count >= Streams) {
        std::uint64_t lane[Streams];
        for (std::size_t s = 0; s < Streams; ++s) {
            state = multiplyModulo(state, std::uint64_t(Multiplier));
            lane[s] = state;
        }
#if defined(__SSE2__)
        // The product of two residues below 2^31 folded twice is the
        // residue of the product: the first fold leaves less than 2^32,
        // the second less than the modulus, as the product is never a
        // multiple of it. No comparison is needed.
        const __m128i modulus = _mm_set1_epi64x(std::int64_t(Modulus));
        const __m128i factor = _mm_set1_epi64x(std::int64_t(stride));
        const auto step = [&](__m128i x) {
            const __m128i product = _mm_mul_epu32(x, factor);
            const __m128i once = _mm_add_epi64(_mm_and_si128(product, modulus),
                                               _mm_srli_epi64(product, 31));
            return _mm_add_epi64(_mm_and_si128(once, modulus), _mm_srli_epi64(once, 31));
        };
        // The low halves of the 64-bit lanes of a and b, in order.
        const auto low = [](__m128i a, __m128i b) {
            return _mm_unpacklo_epi64(_mm_shuffle_epi32(a, _MM_SHUFFLE(2, 0, 2, 0)),
                                      _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 0, 2, 0)));
        };
        __m128i x0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane));
        __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane + 2));
        __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane + 4));
        __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lane + 6));
        for (; k + Streams <= count; k += Streams) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(states + k), low(x0, x1));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(states + k + 4), low(x2, x3));
            x0 = step(x0);
            x1 = step(x1);
            x2 = step(x2);
            x3 = step(x3);
        }
#else
        for (; k + Streams <= count; k += Streams) {
            for (std::size_t s = 0; s < Streams; ++s) {
                states[k + s] = std::int32_t(lane[s]);
                lane[s] = multiplyModulo(lane[s], stride);
            }
        }
#endif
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
