/*
 * Segments by alternating two steps: drawing a label for every pixel from its class posteriors,
 * and re-estimating each class's mean and variance from how often the pixels took it. segment()
 * and segmentVolume() differ only in the sampler they hand to estimate(), which holds the start
 * values, the schedule of beta, the update and the final gray levels. Labels and generator state
 * pass by reference from one sampler call to the next, so each draw depends on the ones before it.
 * The order of pixels and of floating-point operations is therefore part of the result.
 */
#include "reference/ReferenceSegmentation.h"

#include <cmath>
#include <cstdlib>

namespace Reference {

namespace {

// Park-Miller, Schrage's form, on a bare state.
double nextDraw(std::int64_t& state)
{
    // The modulus 2147483647 is 16807 x 127773 + 2836, which lets the product be formed from two
    // small parts. The state must lie in 1 .. 2147483646; the result is then strictly between 0
    // and 1.
    std::int64_t hi = state / 127773;
    std::int64_t lo = state - hi * 127773;
    state = 16807 * lo - 2836 * hi;
    // A negative difference is brought back by adding the modulus: state 127773 gives hi 1, lo 0,
    // then -2836, and ends as 2147480811.
    if (state <= 0)
        state = state + 2147483647;
    return double(state) / double(2147483647);
}

// Whether the voxel at (dx, dy) on the page above or below is a neighbour.
bool outOfPlaneNeighbour(int neighbours, int dx, int dy)
{
    // Counts per adjacent page: 1 voxel for 6, the centre and its four edge neighbours for 18, and
    // all 9 for any other value. The in-plane neighbours are not restricted by this number.
    if (neighbours == 6)
        return dx == 0 && dy == 0;
    if (neighbours == 18)
        return std::abs(dx) + std::abs(dy) <= 1;
    return true;
}

// The likelihood table of one sampler call, every marginal reset to 0.
std::vector<std::vector<double>> likelihoodsOf(const std::vector<std::uint8_t>& input,
                                               const std::vector<double>& means,
                                               const std::vector<double>& variances,
                                               std::vector<std::vector<double>>& marginals)
{
    int L = int(means.size());
    int N = int(input.size());

    std::vector<double> c(L);
    std::vector<double> s(L);
    for (int l = 0; l < L; l++) {
        // c and s split the logarithm of the normal density into a constant and a divisor, so that
        // x * x / s + c is the log-likelihood. An infinite variance makes it minus infinity, and
        // the class gets posterior 0.
        c[l] = -std::log(std::sqrt(variances[l]) * 2.5066282746310002);
        s[l] = variances[l] * (-2.0);
    }

    std::vector<std::vector<double>> likelihoods(L, std::vector<double>(N));
    for (int i = 0; i < N; i++) {
        for (int l = 0; l < L; l++) {
            // The caller provides the table of classes by pixels; clearing it here keeps the
            // counts of the previous EM iteration out of this one.
            marginals[l][i] = 0;
            double x = double(input[i]) - means[l];
            likelihoods[l][i] = (x * x) / s[l] + c[l];
        }
    }
    return likelihoods;
}

// One draw for pixel i, its class from the posteriors e, and its count.
void takeClass(const std::vector<double>& e, int i, std::vector<std::uint8_t>& labels,
               std::vector<std::vector<double>>& marginals, std::int64_t& state)
{
    // One draw is used per pixel whatever the scan takes. With posteriors 1 and 3 and u exactly
    // 0.25, both classes are taken: both are counted and the later one stays as the label. If all
    // posteriors underflow to 0, the quotients are NaN, no class is taken and the old label stays.
    double u = nextDraw(state);
    scanClasses(e.data(), int(e.size()), u, [&](int l) {
        labels[i] = std::uint8_t(l);
        marginals[l][i] = marginals[l][i] + 1.0;
    });
}

// Turns counts into shares: a class taken in 3 of 10 sweeps gets 0.3. sweeps must not be 0.
void divideBySweeps(std::vector<std::vector<double>>& marginals, int sweeps)
{
    for (std::vector<double>& marginal : marginals)
        for (double& m : marginal)
            m = m / double(sweeps);
}

} // namespace

// Labels are updated in place, so the neighbours above and to the left already carry this sweep's
// labels, while those to the right and below still carry the previous ones. Sampling into a second
// buffer would give other results.
void sample(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& labels,
            std::vector<std::vector<double>>& marginals, double beta,
            const std::vector<double>& gamma, const std::vector<double>& means,
            const std::vector<double>& variances, int width, int height, int sweeps,
            std::int64_t& generatorState)
{
    int L = int(means.size());
    std::vector<std::vector<double>> likelihoods = likelihoodsOf(input, means, variances,
                                                                 marginals);

    std::vector<double> e(L);
    for (int sweep = 0; sweep < sweeps; sweep++) {
        for (int y = 0; y < height; y++) {
            for (int x = 0; x < width; x++) {
                int i = y * width + x;
                for (int l = 0; l < L; l++) {
                    unsigned int n = 0;
                    for (int dy = -1; dy <= 1; dy++) {
                        for (int dx = -1; dx <= 1; dx++) {
                            if (dx == 0 && dy == 0)
                                continue;
                            int nx = x + dx;
                            int ny = y + dy;
                            // Neighbours outside the image are left out rather than mirrored, so a
                            // corner pixel has 3 and an edge pixel 5.
                            if (nx < 0 || ny < 0 || nx >= width || ny >= height)
                                continue;
                            // A label equal to the class count, which the random start can give,
                            // disagrees with every class and so favours none.
                            if (int(labels[ny * width + nx]) != l)
                                n = n + 1;
                        }
                    }
                    double nBeta = double(n) * beta;
                    // Not normalised here, since scanClasses() divides by the sum. The parentheses
                    // fix the order of the subtractions; another order could round differently and
                    // tip a draw.
                    e[l] = std::exp((likelihoods[l][i] - nBeta) - gamma[l]);
                }
                takeClass(e, i, labels, marginals, generatorState);
            }
        }
    }

    divideBySweeps(marginals, sweeps);
}

// The same scheme as sample() with a third axis. For a single page every neighbour with dz other
// than 0 falls outside, nOut stays 0, and with a finite weight the posteriors and draws equal
// those of sample().
void sampleVolume(const std::vector<std::uint8_t>& input, std::vector<std::uint8_t>& labels,
                  std::vector<std::vector<double>>& marginals, double beta,
                  const std::vector<double>& gamma, const std::vector<double>& means,
                  const std::vector<double>& variances, int width, int height, int depth,
                  const VolumeParameters& volume, int sweeps, std::int64_t& generatorState)
{
    int L = int(means.size());
    std::vector<std::vector<double>> likelihoods = likelihoodsOf(input, means, variances,
                                                                 marginals);

    std::vector<double> e(L);
    for (int sweep = 0; sweep < sweeps; sweep++) {
        for (int z = 0; z < depth; z++) {
            for (int y = 0; y < height; y++) {
                for (int x = 0; x < width; x++) {
                    // With width 4 and height 3, the voxel x = 1, y = 2 on page 1 has index (1 * 3
                    // + 2) * 4 + 1 = 21.
                    int i = (z * height + y) * width + x;
                    for (int l = 0; l < L; l++) {
                        unsigned int nIn = 0;
                        unsigned int nOut = 0;
                        for (int dz = -1; dz <= 1; dz++) {
                            for (int dy = -1; dy <= 1; dy++) {
                                for (int dx = -1; dx <= 1; dx++) {
                                    if (dx == 0 && dy == 0 && dz == 0)
                                        continue;
                                    if (dz != 0 && !outOfPlaneNeighbour(volume.neighbours, dx, dy))
                                        continue;
                                    int nx = x + dx;
                                    int ny = y + dy;
                                    int nz = z + dz;
                                    if (nx < 0 || ny < 0 || nz < 0 || nx >= width || ny >= height
                                        || nz >= depth)
                                        continue;
                                    if (int(labels[(nz * height + ny) * width + nx]) == l)
                                        continue;
                                    if (dz == 0)
                                        nIn = nIn + 1;
                                    else
                                        nOut = nOut + 1;
                                }
                            }
                        }
                        // Three disagreeing neighbours on the page and two off it count as 4 at a
                        // weight of 0.5.
                        double weighted = double(nIn) + volume.outOfPlaneWeight * double(nOut);
                        double nBeta = weighted * beta;
                        e[l] = std::exp((likelihoods[l][i] - nBeta) - gamma[l]);
                    }
                    takeClass(e, i, labels, marginals, generatorState);
                }
            }
        }
    }

    divideBySweeps(marginals, sweeps);
}

namespace {

// The samples of one EM iteration: labels, marginals, beta, gamma, means,
// variances and the generator state, as sample() takes them.
using Sampler = std::function<void(
    std::vector<std::uint8_t>& labels, std::vector<std::vector<double>>& marginals, double beta,
    const std::vector<double>& gamma, const std::vector<double>& means,
    const std::vector<double>& variances, std::int64_t& state)>;

// The run on N pixels with sampleOnce for the sampling of every EM
// iteration.
Result estimate(const std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& seed,
                int N, const SegmentationParameters& run, const Observer& observer,
                const Sampler& sampleOnce)
{
    int L = run.numberOfClasses;
    int E = run.emIterations;
    std::vector<std::uint8_t> output = seed;

    // Statistics of the non-zero pixels.
    std::int64_t sum = 0;
    // Squares are summed in 64 bits: 255 x 255 overflows a signed 32-bit sum after some 33000
    // bright pixels.
    std::int64_t sumOfSquares = 0;
    std::int32_t count = 0;
    for (int i = 0; i < N; i++) {
        if (input[i] != 0) {
            sum = sum + input[i];
            sumOfSquares = sumOfSquares + std::int64_t(input[i]) * std::int64_t(input[i]);
            count = count + 1;
        }
    }
    // For pixels 10 and 20 the sums are 30 and 500, so mu is 15, the variance (500 - 30 * 15) / 2
    // = 25 and sigma 5.
    double mu = double(sum) / double(count);
    double variance = (double(sumOfSquares) - double(sum) * mu) / double(count);
    double sigma = std::sqrt(variance);

    // Initial means.
    std::vector<double> means(L);
    // The means are spread evenly about mu in steps of half a sigma, except that an even count
    // leaves a full sigma between the middle two. With mu 100 and sigma 20, three classes start at
    // 90, 100, 110 and four at 80, 90, 110, 120.
    int h = L / 2;
    if (L % 2 == 1) {
        means[h] = mu;
        for (int j = 1; j <= h; j++) {
            means[h + j] = (double(j) * sigma) * 0.5 + mu;
            means[h - j] = (double(j) * sigma) * (-0.5) + mu;
        }
    } else {
        for (int j = 1; j <= h; j++) {
            means[h - 1 + j] = (double(j) * sigma) * 0.5 + mu;
            means[h - j] = (double(j) * sigma) * (-0.5) + mu;
        }
    }

    std::vector<double> variances(L, 20.0);
    std::vector<double> gamma(L, double(run.gamma));
    std::vector<std::vector<double>> marginals(L, std::vector<double>(N));

    std::int64_t state = 6157;
    // Only non-zero seed pixels take a draw; the others start in class 0. The label ranges over 0
    // .. L, one more than there are classes: with L = 4, u = 0.5 gives 2 and u = 0.9 gives 4.
    for (int i = 0; i < N; i++) {
        if (output[i] != 0) {
            double u = nextDraw(state);
            output[i] = std::uint8_t(int(u * double(L + 1)));
        }
    }

    double beta = double(run.beta);
    std::vector<double> schedule(E);
    // Beta rises from its given value to 25 times that, and the eighth power keeps it low for most
    // of the run: halfway, at k = 5 of E = 11, it is only 1.09375 times beta. E = 1 would divide 0
    // by 0, hence its own case.
    for (unsigned k = 0; k < unsigned(E); k++) {
        if (E == 1)
            schedule[k] = beta;
        else
            schedule[k] = std::pow(double(k) / (double(unsigned(E)) - 1.0), 8.0)
                    * (beta * 25.0 - beta)
                + beta;
    }

    for (int k = 0; k < E; k++) {
        sampleOnce(output, marginals, schedule[k], gamma, means, variances, state);
        if (observer)
            observer(k, output, marginals);

        // The old means and variances may be cleared only now, after the sampler has used them.
        std::vector<double> weight(L, 0.0);
        for (int l = 0; l < L; l++) {
            means[l] = 0.0;
            variances[l] = 0.0;
        }
        // Pixels of value 0 are sampled like the rest but do not enter the estimates, matching the
        // statistics at the start.
        for (int l = 0; l < L; l++) {
            for (int i = 0; i < N; i++) {
                if (input[i] == 0)
                    continue;
                double p = marginals[l][i];
                weight[l] = weight[l] + p;
                means[l] = means[l] + p * double(input[i]);
            }
        }
        for (int l = 0; l < L; l++)
            if (weight[l] != 0)
                means[l] = means[l] / weight[l];
        // A second pass, since the deviations need the finished means. Values 10 and 40 with
        // marginals 0.5 and 1 give weight 1.5, mean 30 and variance (200 + 100) / 1.5 = 200.
        for (int l = 0; l < L; l++) {
            for (int i = 0; i < N; i++) {
                if (input[i] == 0)
                    continue;
                double d = double(input[i]) - means[l];
                variances[l] = variances[l] + d * d * marginals[l][i];
            }
        }
        for (int l = 0; l < L; l++) {
            if (weight[l] != 0)
                variances[l] = variances[l] / weight[l];
            // The infinite variance keeps an empty class at posterior 0 in the next sampling. A
            // zero variance would make the likelihood divide by 0; 1/12 is the variance of a
            // uniform spread over one gray level.
            if (weight[l] == 0 || std::isnan(weight[l]))
                variances[l] = INFINITY;
            else if (variances[l] == 0 || std::isnan(variances[l]) || std::isinf(variances[l]))
                variances[l] = 1.0 / 12.0;
        }
    }

    for (int i = 0; i < N; i++) {
        int v = output[i];
        if (v == 0)
            continue;
        // One class is handled first, because its label 1 would otherwise become 255 in the next
        // branch. With L = 3, labels 1 and 2 become 127 and 255.
        if (L == 1)
            output[i] = 0;
        else if (v >= L)
            output[i] = 255;
        else
            output[i] = std::uint8_t((v * 255) / (L - 1));
    }

    // The means and variances come from the update after the last sampling, so they are not the
    // ones the returned labels were drawn with.
    return {output, means, variances};
}

} // namespace

Result segment(const std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& seed,
               int width, int height, const SegmentationParameters& run, const Observer& observer)
{
    return estimate(input, seed, width * height, run, observer,
                    [&](std::vector<std::uint8_t>& labels,
                        std::vector<std::vector<double>>& marginals, double beta,
                        const std::vector<double>& gamma, const std::vector<double>& means,
                        const std::vector<double>& variances, std::int64_t& state) {
                        sample(input, labels, marginals, beta, gamma, means, variances, width,
                               height, run.mpmIterations, state);
                    });
}

Result segmentVolume(const std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& seed,
                     int width, int height, int depth, const SegmentationParameters& run,
                     const VolumeParameters& volume, const Observer& observer)
{
    return estimate(input, seed, width * height * depth, run, observer,
                    [&](std::vector<std::uint8_t>& labels,
                        std::vector<std::vector<double>>& marginals, double beta,
                        const std::vector<double>& gamma, const std::vector<double>& means,
                        const std::vector<double>& variances, std::int64_t& state) {
                        sampleVolume(input, labels, marginals, beta, gamma, means, variances, width,
                                     height, depth, volume, run.mpmIterations, state);
                    });
}

} // namespace Reference
