#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// How samples of more than 8 bits become the 8-bit gray values that the
// segmentation works on. The window, the command-line tool and the Python
// module choose and apply the mapping through this class, so all three turn
// the same file into the same bytes.
//
// A window [low, high] of raw values is mapped linearly onto 1..255:
//   0                                       stays 0 (the mask);
//   v != 0, v <= low                        becomes 1;
//   v >= high (high > low)                  becomes 255;
//   low < v < high, d = v - low, w = high - low:
//                                           1 + (508 d + w) / (2 w)
// in unsigned integer arithmetic, that is 1 + round(d x 254 / w) with halves
// rounded up. A flat window (high == low) maps every non-zero sample to 1. No
// data sample ever becomes the mask value 0.
//
// Raw mapping: v becomes round(v / 257), computed as (2 v + 257) / 514 in
// integer arithmetic (257 is odd, so no quotient is a half): the division
// Qt applies when it narrows a 16-bit sample to 8 bits.
class RangeMapping final
{
public:
    // How the window is chosen. Its text form, the same on the command line
    // and in the window:
    //   "auto"          low and high are the least and the greatest
    //                   non-zero sample;
    //   "percentile:P"  the P-th and the (100 - P)-th percentile of the
    //                   non-zero samples, 0 <= P <= 50;
    //   "LOW:HIGH"      fixed raw values, whole numbers, 0 <= LOW < HIGH
    //                   <= 65535;
    //   "raw"           no window: the raw mapping above.
    struct Mode
    {
        enum class Kind {
            Auto,
            Percentile,
            Fixed,
            Raw
        };
        Kind kind = Kind::Auto;
        double percentile = 0.0;
        std::uint16_t low = 0;
        std::uint16_t high = 0;

        bool operator==(const Mode& other) const;
        bool operator!=(const Mode& other) const { return !(*this == other); }
    };

    // The result of reading a mode's text: a mode, or why the text is
    // refused (error empty on success). The error names the text and says
    // what is allowed; the command line puts its option's name before it,
    // the window shows it as it stands.
    struct ParsedMode
    {
        Mode mode;
        std::string error;
        bool ok() const { return error.empty(); }
    };

    // Reads a mode's text form, surrounding blanks ignored. Numbers are
    // read in the C locale whatever the process's locale.
    static ParsedMode parseMode(const std::string& given);
    // The text form of mode, which parseMode() reads back as mode.
    static std::string modeText(const Mode& mode);
    // Whether choose() needs the samples for mode (auto and percentile).
    static bool needsSamples(const Mode& mode);

    // How many samples of each value 0..65535 the pages of one file hold.
    // Every page is added to one histogram, so that a stack gets one
    // mapping and class means compare across its pages.
    class Histogram final
    {
    public:
        Histogram();
        void add(const std::uint16_t* samples, std::size_t count);
        // Samples of value v so far.
        std::uint64_t count(std::uint16_t v) const { return m_Counts[v]; }
        std::uint64_t nonZeroCount() const { return m_Total - m_Counts[0]; }

    private:
        std::vector<std::uint64_t> m_Counts;
        std::uint64_t m_Total = 0;
    };

    enum class Kind {
        // 8-bit input: the bytes are used as they are; map() is not used.
        Unmapped,
        Raw,
        Window
    };

    // The mapping of 8-bit input, which is never mapped.
    static RangeMapping unmapped();
    static RangeMapping raw();
    // The window [low, high]; requires low <= high.
    static RangeMapping window(std::uint16_t low, std::uint16_t high);

    // The mapping that mode chooses for the samples counted in histogram
    // (the histogram is not looked at for the fixed and the raw mode).
    // Percentiles are taken by rank among the N non-zero samples sorted in
    // ascending order: low is the sample of rank r = floor((N - 1) x P / 100)
    // (0-based, in double arithmetic), high the one of rank N - 1 - r. With
    // no non-zero sample auto and percentile give the flat window [0, 0].
    static RangeMapping choose(const Mode& mode, const Histogram& histogram);

    Kind kind() const { return m_Kind; }
    // The window; raw gives [0, 65535] and unmapped [0, 255], the values
    // that become the ends of the gray scale.
    std::uint16_t low() const { return m_Low; }
    std::uint16_t high() const { return m_High; }

    // The gray value of sample v (Raw and Window; Unmapped gives v clamped
    // to 255).
    unsigned char map(std::uint16_t v) const;
    // map() of count samples from in into out.
    void map(const std::uint16_t* in, unsigned char* out, std::size_t count) const;

    // A gray value and a spread of gray values back in the file's own
    // values: the linear inverse of the mapping, which ignores its rounding
    // and its clamping. Window: low + (gray - 1) x (high - low) / 254 and
    // sigma x (high - low) / 254; raw: gray x 257 and sigma x 257;
    // unmapped: as they are.
    double rawValue(double gray) const;
    double rawSpread(double sigma) const;

private:
    RangeMapping(Kind kind, std::uint16_t low, std::uint16_t high);

    Kind m_Kind;
    std::uint16_t m_Low;
    std::uint16_t m_High;
};
