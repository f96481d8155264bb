/*
 * Builds a picture of known phases from a recipe and scores a labelling against such a truth.
 * make() draws a Gaussian field, blurs it with boxed(), ranks the pixels by field value and hands
 * each phase a run of ranks. The pixel noise then comes from the same generator, so the number and
 * order of draws fix the image. accuracy() uses none of this and takes two label vectors.
 */
#include "reference/PhaseScene.h"

#include "reference/FixtureRandom.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace PhaseScene {

namespace {

// A uniform in (0, 1].
double uniform(FixtureRandom& random)
{
    // Adding 1 keeps the result above 0, as the logarithm in gaussian() needs; the highest draw,
    // 2^32 - 1, gives exactly 1.
    return (double(random.next()) + 1.0) / 4294967296.0;
}

// Box-Muller with the cosine half only, so each value costs two draws. They are taken in separate
// statements because the order of evaluation within one expression is not fixed.
double gaussian(FixtureRandom& random)
{
    const double u = uniform(random);
    const double v = uniform(random);
    return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// One pass of a box of radius along rows (step 1) or columns (step width),
// the image continued by its mirror image at the edges.
std::vector<double> boxed(const std::vector<double>& field, int width, int height, int radius,
                          bool rows)
{
    std::vector<double> out(field.size());
    const int length = rows ? width : height;
    const int lines = rows ? height : width;
    for (int line = 0; line < lines; ++line) {
        for (int at = 0; at < length; ++at) {
            double sum = 0.0;
            for (int d = -radius; d <= radius; ++d) {
                int p = at + d;
                // With length 10, position -1 reads 0, -2 reads 1 and 10 reads 9. One reflection
                // is not enough when the radius exceeds the length, hence the clamp after it.
                p = p < 0 ? -p - 1 : (p >= length ? 2 * length - p - 1 : p);
                p = std::clamp(p, 0, length - 1);
                sum += rows ? field[std::size_t(line) * std::size_t(width) + std::size_t(p)]
                            : field[std::size_t(p) * std::size_t(width) + std::size_t(line)];
            }
            const std::size_t i = rows ? std::size_t(line) * std::size_t(width) + std::size_t(at)
                                       : std::size_t(at) * std::size_t(width) + std::size_t(line);
            // The sum is not divided by the box size: that scales the whole field alike, and
            // make() uses only the order of its values.
            out[i] = sum;
        }
    }
    return out;
}

} // namespace

Recipe recipe(int width, int height, std::vector<double> levels, std::vector<double> shares,
              double sigma)
{
    Recipe made;
    made.width = width;
    made.height = height;
    made.levels = std::move(levels);
    made.shares = std::move(shares);
    made.sigma = sigma;
    return made;
}

Scene make(const Recipe& recipe)
{
    FixtureRandom random(recipe.seed);
    const std::size_t count = std::size_t(recipe.width) * std::size_t(recipe.height);
    std::vector<double> field(count);
    for (double& value : field)
        value = gaussian(random);
    for (int pass = 0; pass < 3; ++pass) {
        field = boxed(field, recipe.width, recipe.height, recipe.radius, true);
        field = boxed(field, recipe.width, recipe.height, recipe.radius, false);
    }

    Scene scene;
    scene.width = recipe.width;
    scene.height = recipe.height;
    scene.truth.resize(count);
    std::vector<std::size_t> order(count);
    std::iota(order.begin(), order.end(), std::size_t(0));
    // Stable, so that equal field values keep their pixel order and the result does not depend on
    // the library's sort.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return field[a] < field[b]; });
    double bound = 0.0;
    std::size_t next = 0;
    for (std::size_t phase = 0; phase < recipe.shares.size(); ++phase) {
        bound += recipe.shares[phase];
        // The last phase runs to count, so rounding leaves no pixel without a phase: 10 pixels in
        // three equal shares end at 3, 7 and 10.
        const std::size_t end = phase + 1 == recipe.shares.size()
            ? count
            : std::min(count, std::size_t(std::lround(bound * double(count))));
        for (; next < end; ++next)
            scene.truth[order[next]] = static_cast<unsigned char>(phase);
    }

    scene.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        const long gray = std::lround(recipe.levels[scene.truth[i]]
                                      + recipe.sigma * gaussian(random));
        scene.pixels[i] = static_cast<unsigned char>(std::clamp(gray, 1L, 255L));
    }
    return scene;
}

double accuracy(const std::vector<unsigned char>& labels, int classes,
                const std::vector<unsigned char>& truth, int phases)
{
    // Every assignment of phases to distinct classes: few of each here.
    const std::vector<std::int64_t> none(static_cast<std::size_t>(phases));
    std::vector<std::vector<std::int64_t>> counts(static_cast<std::size_t>(classes), none);
    for (std::size_t i = 0; i < labels.size(); ++i)
        ++counts[labels[i]][truth[i]];
    std::vector<int> chosen(static_cast<std::size_t>(classes));
    std::iota(chosen.begin(), chosen.end(), 0);
    std::int64_t best = 0;
    // Starting from ascending order, this visits every permutation; chosen[p] is the class matched
    // to phase p. Classes beyond the number of phases go unmatched, and their pixels count as
    // wrong.
    do {
        std::int64_t right = 0;
        for (int p = 0; p < phases && p < classes; ++p)
            right += counts[std::size_t(chosen[std::size_t(p)])][std::size_t(p)];
        best = std::max(best, right);
    } while (std::next_permutation(chosen.begin(), chosen.end()));
    return double(best) / double(labels.size());
}

} // namespace PhaseScene
