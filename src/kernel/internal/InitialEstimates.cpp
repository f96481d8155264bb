#include "internal/InitialEstimates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace SegmentationKernel {

GrayStatistics nonZeroStatistics(const unsigned char* input, std::size_t pixels, WorkerTeam& team)
{
    struct Sums
    {
        std::int64_t sum = 0;
        std::int64_t sumOfSquares = 0;
        // 64 bits, so that a volume of more than 2^31 voxels counts too.
        std::int64_t count = 0;
    };
    // A member per 64 Ki pixels at most.
    const std::size_t members =
        std::max<std::size_t>(1, std::min<std::size_t>(std::size_t(team.size()), pixels >> 16));
    std::vector<Sums> blocks(members);
    team.run(
        [&](int member) {
            const std::size_t block = std::size_t(member);
            Sums sums;
            for (std::size_t i = pixels * block / members; i < pixels * (block + 1) / members;
                 ++i) {
                const std::int64_t value = input[i];
                if (value != 0) {
                    sums.sum += value;
                    sums.sumOfSquares += value * value;
                    ++sums.count;
                }
            }
            blocks[block] = sums;
        },
        int(members));
    Sums total;
    for (const Sums& sums : blocks) {
        total.sum += sums.sum;
        total.sumOfSquares += sums.sumOfSquares;
        total.count += sums.count;
    }
    const double mean = double(total.sum) / double(total.count);
    const double variance = (double(total.sumOfSquares) - double(total.sum) * mean)
        / double(total.count);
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
    for (int j = 1; j <= half; ++j) {
        const double offset = double(j) * sigma;
        model.means[std::size_t(upperBase) + std::size_t(j)] = offset * 0.5 + mu;
        model.means[std::size_t(half - j)] = offset * (-0.5) + mu;
    }
    return model;
}

void drawInitialLabels(const unsigned char* seed, LabelGrid& labels, int numberOfClasses,
                       Random& random, WorkerTeam& team)
{
    const std::size_t width = labels.width();
    const std::size_t rows = labels.rows();
    // A block of rows per member, a member per 64 rows at most.
    const std::size_t members = std::min<std::size_t>(std::size_t(team.size()), (rows + 63) / 64);
    const auto firstRow = [&](std::size_t block) { return block * rows / members; };

    // Where every block's draws start: the non-zero seeds before it.
    std::vector<std::uint64_t> draws(members + 1, 0);
    team.run(
        [&](int member) {
            const std::size_t block = std::size_t(member);
            if (block >= members)
                return;
            const unsigned char* begin = seed + firstRow(block) * width;
            const unsigned char* end = seed + firstRow(block + 1) * width;
            draws[block + 1] = std::uint64_t(end - begin - std::count(begin, end, 0));
        },
        int(members));
    for (std::size_t block = 0; block < members; ++block)
        draws[block + 1] += draws[block];

    const double range = double(numberOfClasses + 1);
    const std::int64_t start = random.state();
    team.run(
        [&](int member) {
            const std::size_t block = std::size_t(member);
            if (block >= members)
                return;
            Random generator(Random::advanced(start, draws[block]));
            double values[64];
            for (std::size_t y = firstRow(block); y < firstRow(block + 1); ++y) {
                const unsigned char* from = seed + y * width;
                unsigned char* to = labels.row(y);
                for (std::size_t x0 = 0; x0 < width; x0 += 64) {
                    const std::size_t x1 = std::min(width, x0 + 64);
                    generator.fill(values,
                                   std::size_t((x1 - x0)
                                               - std::size_t(std::count(from + x0, from + x1, 0))));
                    std::size_t next = 0;
                    for (std::size_t x = x0; x < x1; ++x)
                        to[x] = from[x] == 0
                            ? 0
                            : static_cast<unsigned char>(int(values[next++] * range));
                }
            }
        },
        int(members));
    random.skip(draws[members]);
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
        const double position = double(k) / (double(count) - 1.0);
        schedule[k] = std::pow(position, 8.0) * (b * 25.0 - b) + b;
    }
}

} // namespace SegmentationKernel
