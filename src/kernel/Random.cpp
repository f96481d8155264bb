#include "kernel/Random.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VARNIX_WIDE_STATES 1
#endif

namespace {

constexpr std::uint64_t Modulus = std::uint64_t(Random::Modulus);

// a x b mod 2^31 - 1 for a, b in 1 .. 2^31 - 2. 2^31 is 1 modulo the
// modulus, so the high bits of the product fold onto the low ones; the
// modulus is prime, so the product is never a multiple of it and one fold
// and one subtraction leave the result in range.
constexpr std::uint64_t multiplyModulo(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t product = a * b;
    std::uint64_t folded = (product & Modulus) + (product >> 31);
    if (folded >= Modulus)
        folded -= Modulus;
    return folded;
}

// The multiplier to the powers 2^k, k = 0 .. 63: a jump over draws draws
// multiplies by those of its bits.
struct DoublingPowers
{
    std::uint64_t of[64] = {};

    constexpr DoublingPowers()
    {
        std::uint64_t power = std::uint64_t(Random::Multiplier);
        for (int k = 0; k < 64; ++k) {
            of[k] = power;
            power = multiplyModulo(power, power);
        }
    }
};
constexpr DoublingPowers Doubling;

// Streams of draws that fillStates() steps side by side, and the multiplier
// to the powers 0 .. WideStreams: stream s starts at s + 1 draws from the
// state and steps over as many draws as there are streams.
constexpr std::size_t Streams = 8;
constexpr std::size_t WideStreams = 16;
struct StreamPowers
{
    std::uint64_t of[WideStreams + 1] = {};

    constexpr StreamPowers()
    {
        std::uint64_t power = 1;
        for (std::size_t s = 0; s <= WideStreams; ++s) {
            of[s] = power;
            power = multiplyModulo(power, std::uint64_t(Random::Multiplier));
        }
    }
};
constexpr StreamPowers Powers;

#if defined(VARNIX_WIDE_STATES)
// Sixteen streams, four to a 256-bit register, where the processor has
// them: twice the states per instruction of the two-lane registers every
// x86-64 processor has. The states are integers, the same on either path.
// Fills states with blocks x WideStreams states from state; returns the
// last.
// x times factor, modulo the modulus, in each 64-bit lane: as the
// two-lane step in fillStates(), two folds leave the residue.
__attribute__((target("avx2"), always_inline)) inline __m256i stepWide(__m256i x, __m256i factor,
                                                                       __m256i modulus)
{
    const __m256i product = _mm256_mul_epu32(x, factor);
    const __m256i once = _mm256_add_epi64(_mm256_and_si256(product, modulus),
                                          _mm256_srli_epi64(product, 31));
    return _mm256_add_epi64(_mm256_and_si256(once, modulus), _mm256_srli_epi64(once, 31));
}

// The low halves of the 64-bit lanes of a and then b.
__attribute__((target("avx2"), always_inline)) inline __m256i lowHalves(__m256i a, __m256i b)
{
    const __m256i gather = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    return _mm256_blend_epi32(_mm256_permutevar8x32_epi32(a, gather),
                              _mm256_permutevar8x32_epi32(b, gather), 0xf0);
}

__attribute__((target("avx2"))) std::uint64_t fillWide(std::uint64_t state, std::int32_t* states,
                                                       std::size_t blocks)
{
    const __m256i modulus = _mm256_set1_epi64x(std::int64_t(Modulus));
    const __m256i factor = _mm256_set1_epi64x(std::int64_t(Powers.of[WideStreams]));
    std::uint64_t lane[WideStreams];
    for (std::size_t s = 0; s < WideStreams; ++s)
        lane[s] = multiplyModulo(state, Powers.of[s + 1]);
    __m256i x0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane));
    __m256i x1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane + 4));
    __m256i x2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane + 8));
    __m256i x3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lane + 12));
    for (std::size_t b = 0; b < blocks; ++b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + b * WideStreams),
                            lowHalves(x0, x1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(states + b * WideStreams + 8),
                            lowHalves(x2, x3));
        x0 = stepWide(x0, factor, modulus);
        x1 = stepWide(x1, factor, modulus);
        x2 = stepWide(x2, factor, modulus);
        x3 = stepWide(x3, factor, modulus);
    }
    return std::uint64_t(std::uint32_t(states[blocks * WideStreams - 1]));
}

bool hasWideStates()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

} // namespace

std::int64_t Random::advanced(std::int64_t state, std::uint64_t draws)
{
    std::uint64_t result = std::uint64_t(state);
    for (int k = 0; draws != 0; ++k, draws >>= 1) {
        if (draws & 1u)
            result = multiplyModulo(result, Doubling.of[k]);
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
    // vector register where the processor has them; each stream starts
    // from the state at once, not from the stream before it.
    constexpr std::uint64_t stride = Powers.of[Streams];
    std::uint64_t state = std::uint64_t(m_State);
    std::size_t k = 0;
#if defined(VARNIX_WIDE_STATES)
    if (count >= WideStreams && hasWideStates()) {
        k = count / WideStreams * WideStreams;
        state = fillWide(state, states, count / WideStreams);
    }
#endif
    if (count - k >= Streams) {
        std::uint64_t lane[Streams];
        for (std::size_t s = 0; s < Streams; ++s)
            lane[s] = multiplyModulo(state, Powers.of[s + 1]);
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
