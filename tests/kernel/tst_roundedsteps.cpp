#include "internal/RoundedSteps.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

Q_DECLARE_METATYPE(std::vector<double>)

namespace Steps = SegmentationKernel::RoundedSteps;

namespace {

bool sameBits(double a, double b)
{
    // The bits, not the values, on purpose.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The steps of terms in the binade of start, as a block would take them.
std::uint64_t stepsFor(double start, const std::vector<double>& terms)
{
    const double scale = Steps::scaleOf(Steps::binadeOf(start));
    std::uint64_t steps = 0;
    for (const double t : terms)
        steps = Steps::addSteps(steps, Steps::stepsOf(t, scale));
    return steps;
}

double oneByOne(double start, const std::vector<double>& terms)
{
    for (const double t : terms)
        start += t;
    return start;
}

} // namespace

class TestRoundedSteps final : public QObject
{
    Q_OBJECT

private slots:
    void advanceAddsOrRefuses_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<std::vector<double>>("terms");
        QTest::addColumn<bool>("taken");
        const double u = std::ldexp(1.0, -52); // the unit of [1, 2)
        QTest::newRow("terms that round up and down")
            << 1.0 << std::vector<double>{0.3 * u, 0.7 * u, 1.25 * u, 3.0 * u} << true;
        QTest::newRow("zero terms") << 1.5 << std::vector<double>{0.0, 0.0} << true;
        QTest::newRow("a term halfway between two steps")
            << 1.0 << std::vector<double>{u, 0.5 * u} << false;
        QTest::newRow("a sum that reaches the next power of two")
            << 1.75 << std::vector<double>{0.125, 0.125} << false;
        QTest::newRow("a sum that passes it") << 1.75 << std::vector<double>{0.2, 0.1} << false;
        QTest::newRow("a term larger than the binade") << 1.0 << std::vector<double>{3.0} << false;
        QTest::newRow("a large sum")
            << std::ldexp(1.0, 40) + 12345.0 << std::vector<double>{0.1, 1e-4, 3.3, 255.0} << true;
    }

    // Where advance takes a run, the sum is that of adding its terms one
    // by one, bit for bit; where the run would leave the binade or holds a
    // halfway term, it refuses and leaves the sum alone.
    void advanceAddsOrRefuses()
    {
        QFETCH(double, start);
        QFETCH(std::vector<double>, terms);
        QFETCH(bool, taken);
        double sum = start;
        QCOMPARE(Steps::advance(sum, Steps::binadeOf(start), stepsFor(start, terms)), taken);
        QVERIFY(sameBits(sum, taken ? oneByOne(start, terms) : start));
    }

    // Random runs at random magnitudes: a run is taken exactly when no term
    // lies halfway and one-by-one addition ends below the next power of
    // two, and then it gives the same bits.
    void randomRunsMatchOneByOne()
    {
        std::mt19937_64 random(20261221);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        int taken = 0;
        for (int trial = 0; trial < 20000; ++trial) {
            const double start = std::ldexp(1.0 + unit(random), int(random() % 80) - 30);
            const int binade = Steps::binadeOf(start);
            const double scale = Steps::scaleOf(binade);
            std::vector<double> terms(1 + random() % 300);
            bool halfway = false;
            // One run in four also holds multiples of half a step.
            const bool halves = random() % 4 == 0;
            for (double& t : terms) {
                t = halves && random() % 8 == 0
                    ? std::ldexp(double(random() % 64), binade - 53)
                    : start * std::ldexp(unit(random), -int(8 + random() % 52));
                const double scaled = t * scale;
                halfway = halfway || scaled - std::floor(scaled) == 0.5;
            }
            const double expected = oneByOne(start, terms);
            const bool fits = !halfway && expected < std::ldexp(1.0, binade + 1);
            double sum = start;
            const bool advanced = Steps::advance(sum, binade, stepsFor(start, terms));
            QCOMPARE(advanced, fits);
            QVERIFY(sameBits(sum, advanced ? expected : start));
            taken += advanced ? 1 : 0;
        }
        // Both outcomes occur often.
        QVERIFY2(taken > 2000 && taken < 18000, qPrintable(QString::number(taken)));
    }

    void binadesOfOddSums()
    {
        QCOMPARE(Steps::binadeOf(0.0), Steps::NoBinade);
        QCOMPARE(Steps::binadeOf(-1.0), Steps::NoBinade);
        QCOMPARE(Steps::binadeOf(std::ldexp(1.0, -1000)), Steps::NoBinade);
        QCOMPARE(Steps::binadeOf(HUGE_VAL), Steps::NoBinade);
        QCOMPARE(Steps::binadeOf(3.0), 1);
        double sum = 0.0;
        QVERIFY(!Steps::advance(sum, Steps::binadeOf(sum), 0));
    }
};

QTEST_APPLESS_MAIN(TestRoundedSteps)
#include "tst_roundedsteps.moc"
