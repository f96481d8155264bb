/*
 * Checks that MeanSums adds up class weights and weighted gray values to the very same bits as a
 * plain loop over the pixels. For each row the test draws an input image and fills a
 * MarginalCounts through drawCounts(), then takes the expected sums from oneByOne() and the actual
 * ones from MeanSums. The cells hold one run of class counts per pixel, and the width that
 * MarginalCounts reports selects the count type for both helpers.
 */
#include "internal/MarginalCounts.h"
#include "internal/MeanSums.h"

#include <QtTest>

#include <cstring>
#include <random>
#include <vector>

namespace {

// One entry per lane, where lane k stands for class first + k. means holds sums of gray values
// times fractions, not yet divided by the weights.
struct Sums
{
    std::vector<double> weights;
    std::vector<double> means;
};

// What the update's definition adds: the terms of each class, one pixel at
// a time in raster order.
template <typename Count>
Sums oneByOne(const std::vector<unsigned char>& input, const MarginalCounts& counts, int first,
              int lanes)
{
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    const Count* cells = counts.data<Count>();
    Sums sums{std::vector<double>(std::size_t(lanes), 0.0),
              std::vector<double>(std::size_t(lanes), 0.0)};
    // Rounding makes a sum depend on the order of its terms, so raster order within a class is
    // part of the expected result. The order of the classes is not, as each has its own sums.
    for (int k = 0; k < lanes; ++k) {
        for (std::size_t i = 0; i < counts.pixelCount(); ++i) {
            // With 6 classes and first = 2, lane 1 of pixel 10 reads cell 10 * 6 + 3 = 63. first +
            // lanes must not exceed the classes, or the index would run into the next pixel.
            const Count c = cells[i * classes + std::size_t(first + k)];
            // Gray 0 adds nothing, not even to the weights. A count of 0 is skipped only if there
            // were sweeps; without any, each count is 0 and fraction() still decides what is
            // added.
            if (input[i] == 0 || (counts.sweeps() > 0 && c == 0))
                continue;
            const double p = counts.fraction(c);
            sums.weights[std::size_t(k)] += p;
            sums.means[std::size_t(k)] += p * double(input[i]);
        }
    }
    return sums;
}

// Stricter than == on doubles: it tells 0.0 from -0.0 and allows no tolerance.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Counts as sampling leaves them: long stretches of pixels that keep one
// class in every sweep, and others that share the sweeps out.
template <typename Count> void drawCounts(MarginalCounts& counts, std::mt19937& random)
{
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    const std::uint32_t sweeps = std::uint32_t(counts.sweeps());
    Count* cells = counts.data<Count>();
    std::size_t main = 0;
    for (std::size_t i = 0; i < counts.pixelCount(); ++i) {
        Count* pixel = cells + i * classes;
        std::fill(pixel, pixel + classes, Count(0));
        // A stretch lasts about 300 pixels on average, and the new class may be the old one again.
        if (random() % 300 == 0)
            main = random() % classes;
        if (random() % 8 != 0) {
            pixel[main] = Count(sweeps);
            continue;
        }
        // Shares the sweeps out so that the counts of a pixel add up to them: with 7 sweeps and 3
        // classes, say 4, then 2 of the 3 left, then 1. When nothing is left early, the remaining
        // classes keep the 0 from the fill.
        std::uint32_t left = sweeps;
        for (std::size_t k = 0; k + 1 < classes && left > 0; ++k) {
            const std::uint32_t c = std::uint32_t(random() % (left + 1));
            pixel[k] = Count(c);
            left -= c;
        }
        pixel[classes - 1] = Count(left);
    }
}

} // namespace

class TestMeanSums final : public QObject
{
    Q_OBJECT

private slots:
    void sumsMatchOneByOne_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("lanes");
        QTest::addColumn<int>("sweeps");
        QTest::addColumn<int>("pieces");
        QTest::newRow("1 class, 1 sweep") << 1 << 0 << 1 << 1 << 1;
        QTest::newRow("2 classes, 5 sweeps") << 2 << 0 << 2 << 5 << 1;
        QTest::newRow("2 classes, the second alone, in pieces") << 2 << 1 << 1 << 5 << 7;
        QTest::newRow("3 classes, 3 sweeps") << 3 << 0 << 3 << 3 << 1;
        QTest::newRow("6 classes, 4 of them, in pieces") << 6 << 2 << 4 << 7 << 13;
        // 300 sweeps do not fit in one byte, nor the 70000 of the next row in two, so the rows
        // together reach the three count widths of the switch below.
        QTest::newRow("2 classes, 300 sweeps (two bytes)") << 2 << 0 << 2 << 300 << 3;
        QTest::newRow("2 classes, 70000 sweeps (four bytes)") << 2 << 0 << 2 << 70000 << 3;
        QTest::newRow("2 classes, no sweep") << 2 << 0 << 2 << 0 << 2;
    }

    // Bit for bit the sums of one pixel at a time, also when the pixels
    // are added in pieces, as the sampler adds them.
    void sumsMatchOneByOne()
    {
        QFETCH(int, classes);
        QFETCH(int, first);
        QFETCH(int, lanes);
        QFETCH(int, sweeps);
        QFETCH(int, pieces);
        // 67591 pixels, a product of two primes that none of the piece counts above 1 divides, so
        // the pieces differ in length.
        const std::size_t pixels = 257 * 263;
        std::mt19937 random(11);
        // Gray values of all sizes with bands of zeros.
        std::vector<unsigned char> input(pixels);
        // Pixels 6000 to 8999 are 0, then 21000 to 23999 and so on; single zeros also turn up
        // among the random values.
        for (std::size_t i = 0; i < pixels; ++i)
            input[i] = (i / 3000) % 5 == 2 ? 0 : (unsigned char)(random() % 256);
        MarginalCounts counts(classes, pixels, sweeps);
        Sums expected;
        switch (counts.width()) {
        case MarginalCounts::Width::Byte:
            drawCounts<std::uint8_t>(counts, random);
            expected = oneByOne<std::uint8_t>(input, counts, first, lanes);
            break;
        case MarginalCounts::Width::Short:
            drawCounts<std::uint16_t>(counts, random);
            expected = oneByOne<std::uint16_t>(input, counts, first, lanes);
            break;
        case MarginalCounts::Width::Word:
            drawCounts<std::uint32_t>(counts, random);
            expected = oneByOne<std::uint32_t>(input, counts, first, lanes);
            break;
        }
        MeanSums sums(counts, first, lanes);
        // addUpTo() is given the end of a piece, not its length, and the same object carries the
        // sums on. With 7 pieces the ends are 9655, 19311 and so on; the last is exactly the
        // number of pixels.
        for (int piece = 1; piece <= pieces; ++piece)
            sums.addUpTo(input.data(), pixels * std::size_t(piece) / std::size_t(pieces));
        Sums actual{std::vector<double>(std::size_t(lanes)),
                    std::vector<double>(std::size_t(lanes))};
        for (int k = 0; k < lanes; ++k) {
            actual.weights[std::size_t(k)] = sums.weight(k);
            actual.means[std::size_t(k)] = sums.mean(k);
        }
        QVERIFY(sameBits(actual.weights, expected.weights));
        QVERIFY(sameBits(actual.means, expected.means));
    }
};

QTEST_APPLESS_MAIN(TestMeanSums)
#include "tst_meansums.moc"
