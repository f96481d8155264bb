/*
 * Turns a mode's text into a Mode, picks a mapping from that Mode and a histogram of samples, and
 * applies the mapping to 16-bit samples or takes gray values back to raw ones. For the automatic
 * and percentile modes the histogram has to be filled before choose(), which reads the window ends
 * from running counts. The resulting object holds a kind and two ends that no method here changes
 * afterwards, so forward and inverse mapping work from the same numbers. Parse errors travel as
 * text in ParsedMode.
 */
#include "kernel/RangeMapping.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

constexpr std::uint32_t Top = 65535;

std::string trimmed(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text of blanks alone comes back empty, which parseMode() then refuses as an unknown mode.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// from_chars, unlike strtod and streams, ignores the locale, which Qt sets
// from the environment; the whole text must be the number.
template <typename Number> bool readNumber(const std::string& text, Number* value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    const std::from_chars_result result = std::from_chars(text.data(), end, *value);
    // from_chars stops at the first character it cannot use, so "12abc" reads 12 but leaves the
    // pointer short of the end and is refused.
    return result.ec == std::errc() && result.ptr == end;
}

RangeMapping::ParsedMode refused(const std::string& text, const char* why)
{
    // The mode keeps its defaults here; the non-empty error is what makes ok() false.
    RangeMapping::ParsedMode parsed;
    parsed.error = "\"" + text + "\"" + why;
    return parsed;
}

} // namespace

bool RangeMapping::Mode::operator==(const Mode& other) const
{
    // Just the fields that the kind uses are compared, so leftover values in the others do not
    // make two modes differ.
    if (kind != other.kind)
        return false;
    if (kind == Kind::Percentile)
        return percentile == other.percentile;
    if (kind == Kind::Fixed)
        return low == other.low && high == other.high;
    return true;
}

RangeMapping::ParsedMode RangeMapping::parseMode(const std::string& given)
{
    const std::string text = trimmed(given);
    ParsedMode parsed;
    // A default Mode already has kind Auto, so nothing needs setting.
    if (text == "auto")
        return parsed;
    if (text == "raw") {
        parsed.mode.kind = Mode::Kind::Raw;
        return parsed;
    }
    static const std::string percentile = "percentile:";
    if (text.compare(0, percentile.size(), percentile) == 0) {
        double p = 0.0;
        // The comparisons also refuse NaN.
        if (!readNumber(text.substr(percentile.size()), &p) || !(p >= 0.0 && p <= 50.0))
            return refused(text, ": P must be a number from 0 to 50");
        parsed.mode.kind = Mode::Kind::Percentile;
        parsed.mode.percentile = p;
        return parsed;
    }
    // A leading minus also counts as a fixed window, so "-5:10" gets the message about whole
    // numbers instead of the one about unknown modes.
    const std::size_t colon = text.find(':');
    const bool looksFixed = colon != std::string::npos && !text.empty()
        && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'));
    if (!looksFixed)
        return refused(text, " is not a range mode (auto, percentile:P, LOW:HIGH or raw)");
    // The wide signed type lets 70000 or -5 be read as they are and fail the range test, before
    // the casts to 16 bits could wrap them.
    long long low = 0;
    long long high = 0;
    if (!readNumber(text.substr(0, colon), &low) || !readNumber(text.substr(colon + 1), &high)
        || low < 0 || high < 0 || low > Top || high > Top)
        return refused(text, ": LOW and HIGH must be whole numbers from 0 to 65535");
    if (low >= high)
        return refused(text, ": LOW must be below HIGH");
    parsed.mode.kind = Mode::Kind::Fixed;
    parsed.mode.low = std::uint16_t(low);
    parsed.mode.high = std::uint16_t(high);
    return parsed;
}

std::string RangeMapping::modeText(const Mode& mode)
{
    switch (mode.kind) {
    case Mode::Kind::Auto:
        return "auto";
    case Mode::Kind::Raw:
        return "raw";
    case Mode::Kind::Percentile: {
        // The shortest text that reads back as the same double.
        char digits[64];
        const std::to_chars_result result = std::to_chars(digits, digits + sizeof digits,
                                                          mode.percentile);
        return "percentile:" + std::string(digits, result.ptr);
    }
    case Mode::Kind::Fixed:
        return std::to_string(mode.low) + ":" + std::to_string(mode.high);
    }
    return {};
}

bool RangeMapping::needsSamples(const Mode& mode)
{
    return mode.kind == Mode::Kind::Auto || mode.kind == Mode::Kind::Percentile;
}

// One counter for each 16-bit value, so add() can index by sample without a bounds check.
RangeMapping::Histogram::Histogram() : m_Counts(Top + 1, 0)
{
}

void RangeMapping::Histogram::add(const std::uint16_t* samples, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        ++m_Counts[samples[i]];
    m_Total += count;
}

RangeMapping::RangeMapping(Kind kind, std::uint16_t low, std::uint16_t high)
    : m_Kind(kind),
      m_Low(low),
      m_High(high)
{
}

RangeMapping RangeMapping::unmapped()
{
    return RangeMapping(Kind::Unmapped, 0, 255);
}

RangeMapping RangeMapping::raw()
{
    return RangeMapping(Kind::Raw, 0, std::uint16_t(Top));
}

RangeMapping RangeMapping::window(std::uint16_t low, std::uint16_t high)
{
    // A high below low collapses to a flat window at low, so the width m_High - m_Low is never
    // negative.
    return RangeMapping(Kind::Window, low, high < low ? low : high);
}

RangeMapping RangeMapping::choose(const Mode& mode, const Histogram& histogram)
{
    switch (mode.kind) {
    case Mode::Kind::Raw:
        return raw();
    case Mode::Kind::Fixed:
        return window(mode.low, mode.high);
    case Mode::Kind::Auto:
    case Mode::Kind::Percentile:
        break;
    }
    const std::uint64_t n = histogram.nonZeroCount();
    // Must come before the ranks are computed, as n - 1 would wrap at zero.
    if (n == 0)
        return window(0, 0);
    const double p = mode.kind == Mode::Kind::Percentile ? mode.percentile : 0.0;
    // With 11 non-zero samples and P = 10 the rank is floor(10 x 10 / 100) = 1, so low has rank 1
    // and high rank 9. Auto uses P = 0, which gives the ranks 0 and n - 1.
    const auto rank = std::uint64_t(std::floor(double(n - 1) * p / 100.0));
    // The clamp keeps the subtraction for highRank from wrapping.
    const std::uint64_t lowRank = rank < n ? rank : n - 1;
    const std::uint64_t highRank = n - 1 - lowRank;
    // The sample of 0-based rank r is the first value whose running count
    // passes r.
    std::uint16_t low = 0;
    std::uint16_t high = 0;
    std::uint64_t below = 0;
    bool lowFound = false;
    // Starts at 1 to leave the mask value out, matching nonZeroCount(). For the samples 5, 5, 9,
    // 20 in auto mode the count reaches 2 at value 5, passing rank 0, and 4 at value 20, passing
    // rank 3: the window is [5, 20].
    for (std::uint32_t v = 1; v <= Top; ++v) {
        below += histogram.count(std::uint16_t(v));
        if (!lowFound && below > lowRank) {
            low = std::uint16_t(v);
            lowFound = true;
        }
        if (below > highRank) {
            high = std::uint16_t(v);
            break;
        }
    }
    return window(low, high);
}

unsigned char RangeMapping::map(std::uint16_t v) const
{
    switch (m_Kind) {
    case Kind::Unmapped:
        return v > 255 ? 255 : static_cast<unsigned char>(v);
    case Kind::Raw:
        // For example, 128 gives 513 / 514 = 0 and 129 gives 515 / 514 = 1.
        return static_cast<unsigned char>((2u * v + 257u) / 514u);
    case Kind::Window:
        break;
    }
    if (v == 0)
        return 0;
    // The flat window has to be caught before the test against m_High, which would turn samples
    // above it into 255.
    if (v <= m_Low || m_High == m_Low)
        return 1;
    if (v >= m_High)
        return 255;
    const std::uint32_t d = std::uint32_t(v) - m_Low;
    const std::uint32_t w = std::uint32_t(m_High) - m_Low;
    // Here 0 < d < w, so the divisor is not zero, and the numerator stays below 2^26, well within
    // 32 bits. In the window [100, 200] the sample 150 gives 1 + 25500 / 200 = 128.
    return static_cast<unsigned char>(1u + (508u * d + w) / (2u * w));
}

void RangeMapping::map(const std::uint16_t* in, unsigned char* out, std::size_t count) const
{
    // Filling the table takes 65536 calls of map(), so smaller buffers are mapped directly.
    if (count <= Top) {
        for (std::size_t i = 0; i < count; ++i)
            out[i] = map(in[i]);
        return;
    }
    // A large buffer is cheaper through a table of every value: one load
    // per sample instead of a division.
    std::vector<unsigned char> table(Top + 1);
    for (std::uint32_t v = 0; v <= Top; ++v)
        table[v] = map(std::uint16_t(v));
    for (std::size_t i = 0; i < count; ++i)
        out[i] = table[in[i]];
}

double RangeMapping::rawValue(double gray) const
{
    switch (m_Kind) {
    case Kind::Unmapped:
        return gray;
    case Kind::Raw:
        return gray * 257.0;
    case Kind::Window:
        break;
    }
    // Gray 1 lands on low and 255 on high; in the window [100, 200] gray 128 gives 100 + 127 x 100
    // / 254 = 150. A flat window gives low for every gray value.
    return double(m_Low) + (gray - 1.0) * double(m_High - m_Low) / 254.0;
}

double RangeMapping::rawSpread(double sigma) const
{
    switch (m_Kind) {
    case Kind::Unmapped:
        return sigma;
    case Kind::Raw:
        return sigma * 257.0;
    case Kind::Window:
        break;
    }
    // A spread is a difference of values, so it is scaled without adding low; a flat window makes
    // it 0.
    return sigma * double(m_High - m_Low) / 254.0;
}
