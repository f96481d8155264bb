/*
 * Checks the logarithms of the normal distribution against known numbers, and the label criterion
 * with its ring pseudo-likelihood against slow versions written out here. fixture() makes a gray
 * image and its label image; literalCriterion() scores them pixel by pixel, calling
 * pseudoLikelihood() inside a search for the best weight, and the result is held against
 * LabelCriterion::of. A further test makes its own labels and looks at the fit of
 * RingPseudoLikelihood directly. The images come from fixed seeds.
 */
#include "internal/LabelCriterion.h"
#include "internal/RingPseudoLikelihood.h"
#include "kernel/GrayMapping.h"
#include "kernel/NormalDistribution.h"
#include "reference/FixtureRandom.h"

#include <QtTest>

#include <cmath>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A label image of blocks of about block pixels with a share of labels
// scattered at random, and its gray image: class c's pixels around gray
// 40 + 50 c with a deviation of spread, some at the extremes 1 and 255,
// and a share of mask pixels (gray 0). Class empty gets no pixel.
struct Fixture
{
    // Neither side is a multiple of the block sizes in use, so blocks are cut off at the right and
    // lower borders.
    int width = 37;
    int height = 29;
    Bytes gray;
    Bytes segmented;
    int classes = 0;
};

// block must be above 0, as it divides the coordinates. masked is a share from 0 to 1, and empty
// is a class number or -1 to leave no class out. Leaving one out needs at least two classes, or
// its pixels would have nowhere to go.
Fixture fixture(int classes, int block, double masked, int empty, std::uint32_t seed)
{
    Fixture made;
    made.classes = classes;
    FixtureRandom random(seed);
    const std::size_t count = std::size_t(made.width) * std::size_t(made.height);
    made.gray.resize(count);
    made.segmented.resize(count);
    for (int y = 0; y < made.height; ++y) {
        for (int x = 0; x < made.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(made.width) + std::size_t(x);
            // With 5 classes and blocks of 4, the pixel x = 9, y = 4 lies in block (2, 1) and gets
            // (14 + 3) % 5 = 2. If class 2 is to stay empty, the step below moves it on to 3.
            int label = ((x / block) * 7 + (y / block) * 3) % classes;
            if (random.below(100) < 15)
                label = random.below(classes);
            if (label == empty)
                label = (label + 1) % classes;
            // The label image stores the gray value that stands for a class, not the class number;
            // readers turn it back with classOfGray and the same number of classes.
            made.segmented[i] = static_cast<unsigned char>(
                SegmentationKernel::grayOfClass(label, classes));
            const int roll = random.below(1000);
            // Up to 20 either side of the centre. From class 5 on this is at least 270 and ends up
            // clamped to 255, which matters for the eight-class fixture.
            int gray = 40 + 50 * label + random.below(41) - 20;
            if (roll < 10)
                gray = 1;
            else if (roll < 20)
                gray = 255;
            // Comes last so that the mask also overrides the extremes. The number is drawn even
            // when masked is 0, which keeps the later draws the same whatever the share.
            if (random.below(1000) < int(masked * 1000.0))
                gray = 0;
            made.gray[i] = static_cast<unsigned char>(std::clamp(gray, 0, 255));
        }
    }
    return made;
}

// The pseudo-likelihood pixel by pixel, as its definition reads.
double pseudoLikelihood(const Bytes& labels, const Bytes& counted, int width, int height,
                        int classes, double b)
{
    double total = 0.0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
            // A pixel left out adds no term of its own, but its label still counts in the rings of
            // its neighbours.
            if (!counted[i])
                continue;
            std::vector<int> c(std::size_t(classes), 0);
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int xx = x + dx;
                    const int yy = y + dy;
                    // Of the 25 offsets this keeps the 16 on the outer ring, fewer near a border:
                    // the corner pixel (0, 0) has 5.
                    if (std::max(std::abs(dx), std::abs(dy)) != 2 || xx < 0 || yy < 0 || xx >= width
                        || yy >= height)
                        continue;
                    const int label =
                        labels[std::size_t(yy) * std::size_t(width) + std::size_t(xx)];
                    // Unused classes carry the label 255 and are passed over. A counted pixel must
                    // have a label below classes, because its own label indexes c further down.
                    if (label < classes)
                        ++c[std::size_t(label)];
                }
            }
            double sum = 0.0;
            for (const int n : c)
                sum += std::exp(b * n);
            // The log of the share that the pixel's own label has among the weights exp(b n). With
            // ring counts 10, 4, 2, b = 0.5 and own label 0 this is 5 - log(e^5 + e^2 + e^1),
            // about -0.066. At b = 0 each term is -log(classes).
            total += b * c[labels[i]] - std::log(sum);
        }
    }
    return total;
}

// The counterpart of LabelCriterion::Score; used doubles as the next free number while classes are
// renumbered.
struct Literal
{
    double value = 0.0;
    double weight = 0.0;
    int used = 0;
};

// The criterion by its definition: sums pixel by pixel, the weight by a
// golden-section search rather than Newton's method.
Literal literalCriterion(const Fixture& f)
{
    const std::size_t count = f.gray.size();
    int lowest = 256;
    int highest = 0;
    std::vector<int> pixels(std::size_t(f.classes), 0);
    for (std::size_t i = 0; i < count; ++i) {
        if (f.gray[i] == 0)
            continue;
        lowest = std::min(lowest, int(f.gray[i]));
        highest = std::max(highest, int(f.gray[i]));
        // Extremes count here, although the gray sums leave them out, so a class whose pixels are
        // all extreme is still a used one.
        ++pixels[std::size_t(SegmentationKernel::classOfGray(f.segmented[i], f.classes))];
    }
    std::vector<int> renumbered(std::size_t(f.classes), 255);
    Literal literal;
    // Closes the gaps left by empty classes: of five classes with number 2 empty, the new numbers
    // are 0, 1, 255, 2, 3 and used ends at 4.
    for (int c = 0; c < f.classes; ++c) {
        if (pixels[std::size_t(c)] > 0)
            renumbered[std::size_t(c)] = literal.used++;
    }
    Bytes labels(count);
    Bytes counted(count);
    double gray = 0.0;
    for (int c = 0; c < f.classes; ++c) {
        double sum = 0.0;
        double n = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const int g = f.gray[i];
            // The strict bounds drop both extremes. They drop the mask as well, since lowest is at
            // least 1 once a pixel is unmasked.
            if (SegmentationKernel::classOfGray(f.segmented[i], f.classes) == c && g > lowest
                && g < highest) {
                sum += g;
                n += 1.0;
            }
        }
        // Happens with eight classes: classes 5 to 7 sit at 255, the highest gray, apart from a
        // few at 1. They add no gray term but still count in used.
        if (n == 0.0)
            continue;
        const double mean = sum / n;
        double squares = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            const int g = f.gray[i];
            if (SegmentationKernel::classOfGray(f.segmented[i], f.classes) == c && g > lowest
                && g < highest)
                squares += (g - mean) * (g - mean);
        }
        // The floor keeps the deviation at 0.5 or more; a class of a single gray value would
        // otherwise have 0.
        const double deviation = std::sqrt(std::max(squares / n, 0.25));
        for (std::size_t i = 0; i < count; ++i) {
            const int g = f.gray[i];
            if (SegmentationKernel::classOfGray(f.segmented[i], f.classes) == c && g > lowest
                && g < highest)
                gray += NormalDistribution::logBin(g, mean, deviation);
        }
    }
    std::int64_t n = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Masked pixels get a label too, because pseudoLikelihood() looks at them as neighbours.
        labels[i] = static_cast<unsigned char>(
            renumbered[std::size_t(SegmentationKernel::classOfGray(f.segmented[i], f.classes))]);
        counted[i] = f.gray[i] != 0;
        n += counted[i];
    }
    double low = 0.0;
    double high = RingPseudoLikelihood::MostWeight;
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    // Each step keeps about 0.618 of the interval, on the side of the larger value. That finds the
    // maximum because the pseudo-likelihood is concave in the weight and so has no second peak.
    // After 200 steps the interval is as narrow as doubles allow.
    for (int step = 0; step < 200; ++step) {
        const double a = high - ratio * (high - low);
        const double b = low + ratio * (high - low);
        if (pseudoLikelihood(labels, counted, f.width, f.height, literal.used, a)
            < pseudoLikelihood(labels, counted, f.width, f.height, literal.used, b))
            low = a;
        else
            high = b;
    }
    literal.weight = (low + high) / 2.0;
    const double pl = pseudoLikelihood(labels, counted, f.width, f.height, literal.used,
                                       literal.weight);
    // The form of the Bayesian information criterion: each used class costs two parameters, its
    // mean and deviation, and the weight costs one, so four classes pay 9 log(n). Here n counts
    // the extremes as well.
    literal.value = -2.0 * (pl + gray) + (2 * literal.used + 1) * std::log(double(n));
    return literal;
}

} // namespace

class TestLabelCriterion final : public QObject
{
    Q_OBJECT

private slots:
    void normalDistribution_data()
    {
        QTest::addColumn<double>("z");
        QTest::addColumn<double>("logCdf");
        // scipy.special.log_ndtr.
        QTest::newRow("-40") << -40.0 << -804.6084420137539;
        // This row and the next lie 2e-7 apart on either side of -30, so a jump there would show
        // up in one of them.
        QTest::newRow("just below the series") << -30.0000001 << -454.3212469596693;
        QTest::newRow("just above it") << -29.9999999 << -454.3212409530172;
        QTest::newRow("-10") << -10.0 << -53.23128515051248;
        QTest::newRow("0") << 0.0 << -0.6931471805599453;
        // Phi is so close to 1 here that the log of its rounded value would miss the relative
        // tolerance of 1e-12. At -40 Phi itself is too small for a double.
        QTest::newRow("5") << 5.0 << -2.8665161296376305e-07;
    }

    void normalDistribution()
    {
        QFETCH(double, z);
        QFETCH(double, logCdf);
        QVERIFY(std::fabs(NormalDistribution::logCdf(z) - logCdf) <= 1e-12 * std::fabs(logCdf));
    }

    // A bin far out in a tail, where the difference of Phi would be 0.
    void logBinStaysExactFarFromTheMean()
    {
        const double far = NormalDistribution::logBin(250.0, 20.0, 3.0);
        QVERIFY(std::fabs(far - -2931.3814000755615) < 1e-9 * 2931.4);
        // Values where the plain difference still has enough digits to compare with. It reaches 17
        // below the mean but only 7 above, because far above it both terms are near 1 and their
        // difference loses digits.
        for (const double v : {3.0, 20.0, 27.0}) {
            const double direct = std::log(NormalDistribution::cdf((v + 0.5 - 20.0) / 3.0)
                                           - NormalDistribution::cdf((v - 0.5 - 20.0) / 3.0));
            QVERIFY(std::fabs(NormalDistribution::logBin(v, 20.0, 3.0) - direct) < 1e-12);
        }
    }

    void matchesItsDefinition_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("block");
        QTest::addColumn<double>("masked");
        QTest::addColumn<int>("empty");
        QTest::newRow("two classes") << 2 << 6 << 0.0 << -1;
        QTest::newRow("four, a mask") << 4 << 5 << 0.1 << -1;
        // The empty class lies in the middle, so the classes after it have to be renumbered.
        QTest::newRow("five, one empty") << 5 << 4 << 0.05 << 2;
        QTest::newRow("eight, fine blocks") << 8 << 2 << 0.0 << -1;
    }

    void matchesItsDefinition()
    {
        QFETCH(int, classes);
        QFETCH(int, block);
        QFETCH(double, masked);
        QFETCH(int, empty);
        const Fixture f = fixture(classes, block, masked, empty, 1234u + unsigned(classes));
        const LabelCriterion::Score score = LabelCriterion::of(f.gray.data(), f.segmented.data(),
                                                               f.width, f.height, f.classes);
        const Literal literal = literalCriterion(f);
        QCOMPARE(score.classesUsed, literal.used);
        // Checks the fixture as well: each class but the empty one must have received an unmasked
        // pixel.
        QCOMPARE(score.classesUsed, empty >= 0 ? classes - 1 : classes);
        QVERIFY2(std::fabs(score.value - literal.value) < 1e-9 * std::fabs(literal.value),
                 qPrintable(QString::number(score.value, 'g', 17) + " against "
                            + QString::number(literal.value, 'g', 17)));
        // Looser than the value's tolerance because the curve is flat at its top: a small error in
        // the weight changes the value by only about its square, so comparing values cannot place
        // the maximum more exactly.
        QVERIFY2(std::fabs(score.weight - literal.weight) < 1e-5,
                 qPrintable(QString::number(score.weight) + " against "
                            + QString::number(literal.weight)));
    }

    // The fitted weight is where the slope is 0, or an end of the interval
    // where the slope points out of it.
    void theWeightIsTheMaximum_data()
    {
        QTest::addColumn<int>("block");
        QTest::addColumn<bool>("atZero");
        QTest::newRow("coarse labels") << 8 << false;
        // Block 0 is no size but asks for labels drawn independently of their neighbours.
        QTest::newRow("labels at random") << 0 << true;
    }

    void theWeightIsTheMaximum()
    {
        QFETCH(int, block);
        QFETCH(bool, atZero);
        const int width = 60;
        const int height = 50;
        FixtureRandom random(99);
        Bytes labels(std::size_t(width * height));
        // i % width is x and i / width is y. With blocks of 8, i = 620 is x = 20, y = 10, so block
        // (2, 1) and label 3 % 3 = 0.
        for (int i = 0; i < width * height; ++i)
            labels[std::size_t(i)] = static_cast<unsigned char>(
                block > 0 ? ((i % width) / block + (i / width) / block) % 3 : random.below(3));
        const Bytes counted(labels.size(), 1);
        const RingPseudoLikelihood ring(labels.data(), counted.data(), std::size_t(width),
                                        std::size_t(height), 3);
        const RingPseudoLikelihood::Fit fit = ring.fit();
        const RingPseudoLikelihood::Value at = ring.at(fit.weight);
        QCOMPARE(at.value, fit.value);
        QVERIFY(at.curvature <= 0.0);
        // At the lower end the slope may be negative, as the weight cannot go below 0. Random
        // labels can also fit a small positive weight by chance, and then the slope must vanish as
        // usual. The tolerance grows with the number of pixels because the slope is a sum over
        // them.
        if (atZero && fit.weight == 0.0)
            QVERIFY(at.slope <= 0.0);
        else
            QVERIFY(std::fabs(at.slope) < 1e-6 * double(labels.size()));
        // Coarse labels must fit a weight above 0.5; for random ones 0.5 or less is enough, not
        // exactly 0.
        QCOMPARE(fit.weight > 0.5, !atZero);
        QVERIFY(
            std::fabs(fit.value - pseudoLikelihood(labels, counted, width, height, 3, fit.weight))
            < 1e-9 * std::fabs(fit.value));
        // Most pixels share a handful of configurations.
        QVERIFY(ring.configurations() < labels.size() / 10);
    }
};

QTEST_APPLESS_MAIN(TestLabelCriterion)
#include "tst_labelcriterion.moc"
