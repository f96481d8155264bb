/*
 * Checks that VarianceSums, which splits the weighted sums of squared deviations among the threads
 * of a WorkerTeam, gives the very bits of a plain loop on one thread. drawCounts fills a
 * MarginalCounts, oneThreadSums computes the reference from it and sameBits compares the two. One
 * VarianceSums object lives through five updates, since it predicts from earlier ones. A second
 * test pins down when VarianceSums::serves accepts a job, which the first test asks before it
 * constructs the object.
 */
#include "internal/MarginalCounts.h"
#include "internal/VarianceSums.h"
#include "kernel/WorkerTeam.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// What one thread adds: the terms of each class in raster order.
std::vector<double> oneThreadSums(const std::vector<unsigned char>& input,
                                  const MarginalCounts& counts, const std::vector<double>& means)
{
    // The cells lie pixel by pixel with one byte per class, so class k of pixel i is at i *
    // classes + k.
    const std::size_t classes = std::size_t(counts.numberOfClasses());
    const std::uint8_t* cells = counts.data<std::uint8_t>();
    std::vector<double> sums(classes, 0.0);
    for (std::size_t k = 0; k < classes; ++k) {
        for (std::size_t i = 0; i < counts.pixelCount(); ++i) {
            const unsigned c = cells[i * classes + k];
            // Zero pixels belong to no sum, and a class that was not sampled at a pixel gets no
            // term from it.
            if (input[i] == 0 || c == 0)
                continue;
            const double d = double(input[i]) - means[k];
            // Floating-point addition and multiplication round at each step, so regrouping this
            // product or changing the order of the pixels could alter the last bits and break the
            // comparison.
            sums[k] += d * d * counts.fraction(c);
        }
    }
    return sums;
}

bool sameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // Comparing bytes is stricter than ==, which takes 0.0 and -0.0 as equal. The size check comes
    // first so that memcmp stays within both vectors.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Counts as sampling leaves them: most pixels keep one class in every
// sweep, the others share the sweeps out. Class 0 may be left empty.
void drawCounts(MarginalCounts& counts, std::mt19937& random, bool emptyFirstClass)
{
    const int classes = counts.numberOfClasses();
    const int sweeps = counts.sweeps();
    // An empty first class needs at least two classes; with one, the remainders below would divide
    // by 0.
    const int first = emptyFirstClass ? 1 : 0;
    std::uint8_t* cells = counts.data<std::uint8_t>();
    for (std::size_t i = 0; i < counts.pixelCount(); ++i) {
        std::uint8_t* pixel = cells + i * std::size_t(classes);
        // The same counts are redrawn for each update, so the old cells have to go before the
        // increments below.
        std::fill(pixel, pixel + classes, std::uint8_t(0));
        const int main = first + int(random() % unsigned(classes - first));
        if (random() % 4 != 0) {
            pixel[main] = std::uint8_t(sweeps);
            continue;
        }
        // Each sweep adds one to some class, so the cells of a pixel add up to sweeps: 5 sweeps
        // over 2 classes may leave 3 and 2.
        for (int s = 0; s < sweeps; ++s)
            ++pixel[first + int(random() % unsigned(classes - first))];
    }
}

} // namespace

class TestVarianceSums final : public QObject
{
    Q_OBJECT

private slots:
    void sumsMatchOneThread_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("sweeps");
        QTest::addColumn<int>("members");
        QTest::addColumn<bool>("emptyFirstClass");
        // The rows that follow all have more members than classes, without which serves would
        // refuse them.
        QTest::newRow("1 class, 1 sweep, 2 members") << 1 << 1 << 2 << false;
        QTest::newRow("2 classes, 5 sweeps, 3 members") << 2 << 5 << 3 << false;
        QTest::newRow("2 classes, 5 sweeps, 4 members") << 2 << 5 << 4 << false;
        QTest::newRow("3 classes, 5 sweeps, 4 members") << 3 << 5 << 4 << false;
        QTest::newRow("2 classes, 5 sweeps, 5 members") << 2 << 5 << 5 << false;
        QTest::newRow("2 classes, 5 sweeps, 16 members") << 2 << 5 << 16 << false;
        QTest::newRow("3 classes, 15 sweeps, 8 members") << 3 << 15 << 8 << false;
        QTest::newRow("3 classes, one empty, 6 members") << 3 << 5 << 6 << true;
    }

    // Over several updates of a run, the first one with nothing to predict
    // from, then with counts and means that change a little, then a lot
    // (the predicted binades are then wrong): every sum equals that of one
    // thread, bit for bit.
    void sumsMatchOneThread()
    {
        QFETCH(int, classes);
        QFETCH(int, sweeps);
        QFETCH(int, members);
        QFETCH(bool, emptyFirstClass);
        const std::size_t pixels = 300 * 311;
        std::mt19937 random(7);
        // A ramp with noise and a band of zeros: the sums grow unevenly.
        std::vector<unsigned char> input(pixels);
        // The zero bands are pixels 15000 to 19999, 50000 to 54999 and 85000 to 89999. Elsewhere
        // the value stays within 1 to 255: near the end 253 + 8 = 261 wraps to 6 and gives 7.
        for (std::size_t i = 0; i < pixels; ++i)
            input[i] = (i / 5000) % 7 == 3
                ? 0
                : (unsigned char)(1 + (i * 254 / pixels + random() % 9) % 255);
        MarginalCounts counts(classes, pixels, sweeps);
        WorkerTeam team(members);
        QVERIFY(VarianceSums::serves(counts, team));
        VarianceSums sums(counts, team);
        for (int update = 0; update < 5; ++update) {
            drawCounts(counts, random, emptyFirstClass);
            std::vector<double> means(std::size_t(classes), 0.0);
            // Class 1 has means 100, 100.37 and 100.74 in updates 0 to 2, then jumps to 247.
            for (int k = 0; k < classes; ++k)
                means[std::size_t(k)] = update < 3 ? 40.0 + 60.0 * k + 0.37 * update
                                                   : 250.0 - 3.0 * k;
            // A whole number can equal a gray level, which makes d exactly 0; the fractional mean
            // it replaces, 40.74, cannot.
            if (update == 2)
                means[0] = 17.0; // some terms are 0
            std::vector<double> variances(std::size_t(classes), 0.0);
            sums.sum(input.data(), means.data(), variances.data());
            QVERIFY2(sameBits(variances, oneThreadSums(input, counts, means)),
                     qPrintable(QStringLiteral("update %1").arg(update)));
        }
    }

    void servesOnlyWhereItPays_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("sweeps");
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("pixels");
        QTest::addColumn<bool>("serves");
        // Against this accepted row, the later ones break a condition: too few members for the
        // classes, too many sweeps or too few pixels.
        QTest::newRow("more members than classes") << 3 << 5 << 4 << 100000 << true;
        QTest::newRow("as many members as classes") << 3 << 5 << 3 << 100000 << false;
        QTest::newRow("one thread") << 1 << 5 << 1 << 100000 << false;
        QTest::newRow("more sweeps than the tables take") << 2 << 16 << 8 << 100000 << false;
        QTest::newRow("a small image") << 2 << 5 << 8 << 20000 << false;
    }

    void servesOnlyWhereItPays()
    {
        QFETCH(int, classes);
        QFETCH(int, sweeps);
        QFETCH(int, members);
        QFETCH(int, pixels);
        QFETCH(bool, serves);
        // No counts are drawn, as the rows differ in dimensions and team size alone.
        const MarginalCounts counts(classes, std::size_t(pixels), sweeps);
        WorkerTeam team(members);
        QCOMPARE(VarianceSums::serves(counts, team), serves);
    }
};

QTEST_APPLESS_MAIN(TestVarianceSums)
#include "tst_variancesums.moc"
