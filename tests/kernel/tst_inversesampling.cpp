/*
 * Compares the classes that takeClasses of the sampling kernel picks for a pixel with those of the
 * reference scanClasses, given the same posteriors and random state. Each data row is one Pixel.
 * literally() turns its state into a draw and runs the scan, while quickly() first builds the
 * running sums that the kernel wants and hands it the state itself. Both collect classes through a
 * callback, so the comparison covers their order and number as well as their values.
 */
#include "internal/InverseSampling.h"
#include "kernel/Random.h"
#include "reference/ReferenceSegmentation.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Classes = std::vector<int>;

// Holds the random state rather than the draw, because the kernel takes the state and the
// reference takes the draw made from it. The posteriors need not sum to 1.
struct Pixel
{
    std::vector<double> posteriors;
    std::int32_t state = 1;
};

Classes literally(const Pixel& pixel)
{
    Classes taken;
    Reference::scanClasses(pixel.posteriors.data(), int(pixel.posteriors.size()),
                           Random::drawOf(pixel.state), [&](int l) { taken.push_back(l); });
    return taken;
}

// As the sampler calls it: the running sums start at the first posterior.
template <int FixedClasses> Classes quickly(const Pixel& pixel)
{
    const int classes = int(pixel.posteriors.size());
    std::vector<double> partial(pixel.posteriors.size());
    double sum = 0.0;
    for (int l = 0; l < classes; ++l) {
        // An infinite or NaN posterior carries on into the later sums: {0.3, NaN, 0.2} gives 0.3,
        // NaN, NaN.
        sum = l == 0 ? pixel.posteriors[0] : sum + pixel.posteriors[std::size_t(l)];
        partial[std::size_t(l)] = sum;
    }
    Classes taken;
    SegmentationKernel::InverseSampling::takeClasses<FixedClasses>(
        pixel.posteriors.data(), partial.data(), classes, pixel.state,
        [&](int l) { taken.push_back(l); });
    return taken;
}

Classes quicklyAnyWay(const Pixel& pixel)
{
    // Two and three classes have instances with the count fixed at compile time; 0 stands for a
    // count known only at run time.
    switch (pixel.posteriors.size()) {
    case 2:
        return quickly<2>(pixel);
    case 3:
        return quickly<3>(pixel);
    default:
        return quickly<0>(pixel);
    }
}

constexpr double Infinity = std::numeric_limits<double>::infinity();
constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Lets a Pixel travel through the QVariant of a test column. The macro specialises a Qt template
// and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Pixel)

class TestInverseSampling final : public QObject
{
    Q_OBJECT

private slots:
    // Exact ties (two classes taken), draws next to them, and sums that are
    // 0, tiny, huge, infinite or NaN: the quick decision must take exactly
    // the classes of the literal scan.
    void choosesTheClassesOfTheLiteralScan_data()
    {
        QTest::addColumn<Pixel>("pixel");
        // A tie: the first running sum is exactly the draw.
        const std::int32_t s = 1234567890;
        // The posteriors keep this u while the state moves by delta, so the tie belongs to the
        // rows with delta 0.
        const double u = Random::drawOf(s);
        for (const std::int32_t delta : {-1, 0, 1}) {
            QTest::addRow("tie of two, state %+d", delta) << Pixel{{u, 1.0 - u}, s + delta};
            // The empty middle class leaves the running sum at u, so two sums in a row equal the
            // draw when delta is 0.
            QTest::addRow("tie of three, state %+d", delta) << Pixel{{u, 0.0, 1.0 - u}, s + delta};
        }
        QTest::addRow("all zero") << Pixel{{0.0, 0.0}, s};
        QTest::addRow("NaN") << Pixel{{0.3, NotANumber, 0.2}, s};
        QTest::addRow("infinite") << Pixel{{Infinity, 1.0}, s};
        QTest::addRow("two infinite") << Pixel{{Infinity, Infinity}, s};
        // The smallest positive double and twice that value: at this size products can only be
        // whole multiples of the first, so rounding is coarse.
        QTest::addRow("subnormal") << Pixel{{4.9e-324, 9.9e-324}, s};
        QTest::addRow("tiny") << Pixel{{1e-300, 3e-300, 2e-300}, s};
        // The running sums are 1e300, about 1.7e308 and then infinity, since 1.8e308 is beyond the
        // largest double.
        QTest::addRow("huge") << Pixel{{1e300, 1.7e308, 1e307}, s};
        QTest::addRow("one class") << Pixel{{0.25}, s};
        QTest::addRow("one empty class") << Pixel{{0.0}, s};
        QTest::addRow("smallest draw") << Pixel{{1e-12, 1.0}, 1};
        QTest::addRow("largest draw") << Pixel{{1.0, 1e-12}, 2147483646};

        // Random posteriors over the whole range of exp().
        QRandomGenerator random(4711);
        // The fixed seed gives the same rows in each run. They have 1 to 7 classes, so the fixed
        // and the general instances both get their share.
        for (int row = 0; row < 300; ++row) {
            Pixel pixel;
            const int classes = 1 + random.bounded(7);
            // Exponents run from -750 to just below 750. Below about -745 exp() gives 0 and above
            // about 709 infinity, so such posteriors can turn up among ordinary ones.
            for (int l = 0; l < classes; ++l)
                pixel.posteriors.push_back(std::exp(random.bounded(1500.0) - 750.0));
            pixel.state = std::int32_t(1 + random.bounded(2147483646));
            QTest::addRow("random %d", row) << pixel;
        }
    }

    void choosesTheClassesOfTheLiteralScan()
    {
        QFETCH(Pixel, pixel);
        QCOMPARE(quicklyAnyWay(pixel), literally(pixel));
        // Pixels of two or three classes went through a fixed instance above; this sends them
        // through the general one too.
        QCOMPARE(quickly<0>(pixel), literally(pixel));
    }

    // The fixture of the ties above really takes two classes.
    void anExactTieTakesBothClasses()
    {
        const std::int32_t s = 1234567890;
        const double u = Random::drawOf(s);
        const Pixel tie{{u, 1.0 - u}, s};
        // Without this check the tie rows could lose their tie and still pass, as both sides would
        // then agree on a single class.
        QCOMPARE(literally(tie), Classes({0, 1}));
        QCOMPARE(quickly<2>(tie), Classes({0, 1}));
    }
};

QTEST_APPLESS_MAIN(TestInverseSampling)
#include "tst_inversesampling.moc"
