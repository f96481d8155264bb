/*
 * Prepares the start of a run: a gray histogram gives the mean and deviation of the non-zero
 * pixels, and these place the class means; the first labels and the smoothing weights are made
 * separately. Passes over the pixels are cut into blocks shared among the team. Their results do
 * not depend on who takes which block, because counts are added as integers and each block's place
 * in the random sequence is worked out before it draws.
 */
#include "internal/InitialEstimates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace SegmentationKernel {

std::vector<unsigned char> GrayHistogram::present() const
{
    std::vector<unsigned char> grays;
    for (unsigned g = 0; g < 256; ++g)
        if (counts[g] != 0)
            grays.push_back(static_cast<unsigned char>(g));
    return grays;
}

GrayHistogram grayHistogram(const unsigned char* input, std::size_t pixels, WorkerTeam& team,
                            const SweepRoster* roster)
{
    // Pieces of 64 Ki pixels at least, a few per member, so that a member
    // the system holds up leaves its share to the others.
    const std::size_t pieces = std::clamp<std::size_t>(pixels >> 16, 1,
                                                       4 * std::size_t(team.size()));
    std::vector<GrayHistogram> members(std::size_t(team.size()));
    shareAmong(team, roster, pieces, [&](int member, std::size_t piece) {
        // Both ends use the same rounded formula, so neighbouring pieces meet without gap or
        // overlap: 200000 pixels in 3 pieces split at 66666 and 133333.
        const unsigned char* p = input + pixels * piece / pieces;
        const unsigned char* const end = input + pixels * (piece + 1) / pieces;
        // Four histograms in turn: consecutive pixels of one gray value
        // would otherwise wait for each other's increment.
        std::uint64_t counts[4][256] = {};
        for (; end - p >= 4; p += 4) {
            ++counts[0][p[0]];
            ++counts[1][p[1]];
            ++counts[2][p[2]];
            ++counts[3][p[3]];
        }
        for (; p < end; ++p)
            ++counts[0][*p];
        GrayHistogram& own = members[std::size_t(member)];
        // Added rather than assigned, since one member may count several pieces.
        for (unsigned g = 0; g < 256; ++g)
            own.counts[g] += counts[0][g] + counts[1][g] + counts[2][g] + counts[3][g];
    });
    GrayHistogram total;
    for (const GrayHistogram& histogram : members)
        for (unsigned g = 0; g < 256; ++g)
            total.counts[g] += histogram.counts[g];
    return total;
}

GrayStatistics nonZeroStatistics(const GrayHistogram& histogram)
{
    // Integer sums are exact and independent of pixel order. The largest term per pixel is 255 x
    // 255 = 65025, so sumOfSquares has room for about 1.4 x 10^14 pixels.
    std::int64_t sum = 0;
    std::int64_t sumOfSquares = 0;
    std::int64_t count = 0;
    for (std::int64_t g = 1; g < 256; ++g) {
        const std::int64_t n = std::int64_t(histogram.counts[std::size_t(g)]);
        sum += g * n;
        sumOfSquares += g * g * n;
        count += n;
    }
    // Without non-zero pixels this is 0 / 0, and the NaN carries on into the deviation.
    const double mean = double(sum) / double(count);
    // The sum is divided by the count itself, not by one less: grays 10 and 20 give sums 30 and
    // 500, mean 15, variance (500 - 450) / 2 = 25 and deviation 5.
    const double variance = (double(sumOfSquares) - double(sum) * mean) / double(count);
    return {mean, std::sqrt(variance)};
}

ClassModel initialClassModel(const GrayStatistics& statistics, int numberOfClasses, float gamma)
{
    const std::size_t classes = std::size_t(numberOfClasses);
    ClassModel model;
    model.means.assign(classes, 0.0);
    model.variances.assign(classes, 20.0);
    model.gamma.assign(classes, double(gamma));

    const double mu = statistics.mean;
    const double sigma = statistics.deviation;
    const int half = numberOfClasses / 2;
    // Odd counts centre one class on the mean; even counts straddle it.
    const int upperBase = (numberOfClasses % 2 == 1) ? half : half - 1;
    if (numberOfClasses % 2 == 1)
        model.means[std::size_t(half)] = mu;
    // Each step fills one class above and one below, so the means increase with the class index.
    // Five classes get mu at 2, mu + sigma / 2 at 3, mu - sigma / 2 at 1, and mu plus and minus
    // sigma at 4 and 0; four classes leave out the one at mu.
    for (int j = 1; j <= half; ++j) {
        const double offset = double(j) * sigma;
        model.means[std::size_t(upperBase) + std::size_t(j)] = offset * 0.5 + mu;
        model.means[std::size_t(half - j)] = offset * (-0.5) + mu;
    }
    return model;
}

InitialLabelOfState::InitialLabelOfState(int numberOfClasses)
    : m_Range(std::uint64_t(numberOfClasses) + 1)
{
    const unsigned top = unsigned(numberOfClasses);
    // No state is below 1, so the downward correction in operator() never fires at label 0.
    m_First[0] = 1;
    for (unsigned label = 1; label <= top; ++label) {
        // The least state in 1 .. Modulus - 1 whose label is label or more;
        // Modulus, which no state reaches, where none is.
        std::int64_t low = 1;
        // The search relies on labels never decreasing with the state. The middle stays below
        // high, so byDraw is never asked about Modulus itself.
        std::int64_t high = Random::Modulus;
        while (low < high) {
            const std::int64_t middle = low + (high - low) / 2;
            if (byDraw(std::int32_t(middle), numberOfClasses) >= label)
                high = middle;
            else
                low = middle + 1;
        }
        m_First[label] = std::int32_t(low);
    }
    // The entry past the last label lets operator() read label + 1 at the top label without
    // correcting upwards.
    m_First[top + 1] = std::int32_t(Random::Modulus);
}

unsigned InitialLabelOfState::byDraw(std::int32_t state, int numberOfClasses)
{
    // The cast truncates: with four classes a draw of 0.5 gives 2.5 and so label 2.
    return unsigned(int(Random::drawOf(state) * double(numberOfClasses + 1)));
}

void drawInitialLabels(const unsigned char* seed, LabelGrid& labels, int numberOfClasses,
                       Random& random, WorkerTeam& team, const SweepRoster* roster)
{
    const std::size_t width = labels.width();
    const std::size_t rows = labels.rows();
    // Blocks of 64 rows at least, a few per member, so that a member the
    // system holds up leaves its share to the others.
    const std::size_t blocks = std::clamp<std::size_t>((rows + 63) / 64, 1,
                                                       4 * std::size_t(team.size()));
    const auto firstRow = [&](std::size_t block) { return block * rows / blocks; };

    // Where every block's draws start: the non-zero seeds before it.
    std::vector<std::uint64_t> draws(blocks + 1, 0);
    shareAmong(team, roster, blocks, [&](int, std::size_t block) {
        const unsigned char* begin = seed + firstRow(block) * width;
        const unsigned char* end = seed + firstRow(block + 1) * width;
        // Stored one entry further on, so that the running sum below turns counts into starting
        // places: blocks with 5, 3 and 7 non-zero seeds give 0, 5, 8 and the total 15.
        draws[block + 1] = std::uint64_t(end - begin - std::count(begin, end, 0));
    });
    for (std::size_t block = 0; block < blocks; ++block)
        draws[block + 1] += draws[block];

    const InitialLabelOfState labelOf(numberOfClasses);
    const std::int64_t start = random.state();
    shareAmong(team, roster, blocks, [&](int, std::size_t block) {
        // Every block advances from the same saved state; random itself stays untouched until all
        // blocks are done.
        Random generator(Random::advanced(start, draws[block]));
        constexpr std::size_t Columns = 128;
        std::int32_t states[Columns];
        for (std::size_t y = firstRow(block); y < firstRow(block + 1); ++y) {
            const unsigned char* from = seed + y * width;
            unsigned char* to = labels.row(y);
            labels.fillRowEnds(y);
            for (std::size_t x0 = 0; x0 < width; x0 += Columns) {
                const std::size_t x1 = std::min(width, x0 + Columns);
                // Takes one state per non-zero seed of the strip, as many as the loop below
                // consumes. A strip with 28 zeros among 128 seeds takes 100, which leaves the
                // generator at the next strip's first draw.
                generator.fillStates(states,
                                     (x1 - x0) - std::size_t(std::count(from + x0, from + x1, 0)));
                std::size_t next = 0;
                for (std::size_t x = x0; x < x1; ++x)
                    to[x] = from[x] == 0 ? 0 : static_cast<unsigned char>(labelOf(states[next++]));
            }
        }
    });
    // Leaves random where drawing all labels one after another would have left it, so later draws
    // do not depend on the number of blocks.
    random.skip(draws[blocks]);
}

void fillBetaSchedule(double* schedule, float beta, int emIterations)
{
    const double b = double(beta);
    // The general formula would divide 0 by 0 for a single iteration.
    if (emIterations == 1) {
        schedule[0] = b;
        return;
    }
    const unsigned count = unsigned(emIterations);
    for (unsigned k = 0; k < count; ++k) {
        // Runs from 0 at the first iteration to exactly 1 at the last.
        const double position = double(k) / (double(count) - 1.0);
        // The eighth power keeps the weight near beta until late in the run: with beta 2 and five
        // iterations, the middle one gets 48 / 256 + 2 = 2.1875, the last 50.
        schedule[k] = std::pow(position, 8.0) * (b * 25.0 - b) + b;
    }
}

} // namespace SegmentationKernel
