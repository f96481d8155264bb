/*
 * Checks the warnings that SegmentationKernel::checkClasses gives about a segmentation whose
 * classes look wrong, from the rule that fires to the words the user reads. Some tests hand it
 * pixel counts, means and variances made up to sit on either side of a limit; the fit rule gets
 * synthetic histograms from countsOfShapes; others segment a generated image, count with
 * countClasses and check the real outcome. summary reduces warnings to kind and classes, so rules
 * are tested apart from wording. groupWarnings then merges warnings that share an advice.
 */
#include "internal/EmUpdate.h"
#include "kernel/ClassWarnings.h"
#include "kernel/GrayMapping.h"
#include "kernel/NormalDistribution.h"
#include "kernel/SegmentationKernel.h"
#include "reference/NoisyPhases.h"
#include "reference/PhaseScene.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Counts = QList<qint64>;
using Values = QList<double>;

constexpr double Infinity = std::numeric_limits<double>::infinity();

// Builds the counts by hand. grays is not filled, so these rows carry no histograms for the fit
// rule to judge. pixels and nonZero are indexed by class and must have the same length; the totals
// are passed in rather than summed here.
ClassCounts countsOf(const Counts& pixels, const Counts& nonZero, qint64 total, qint64 nonZeroTotal)
{
    ClassCounts counts;
    counts.pixels.assign(pixels.begin(), pixels.end());
    counts.nonZeroPixels.assign(nonZero.begin(), nonZero.end());
    counts.total = total;
    counts.nonZeroTotal = nonZeroTotal;
    return counts;
}

// The warnings of a result whose pixels are all non-zero.
std::vector<ClassWarning> checked(const Counts& pixels, const Values& means,
                                  const Values& variances)
{
    qint64 total = 0;
    for (const qint64 p : pixels)
        total += p;
    return SegmentationKernel::checkClasses(
        countsOf(pixels, pixels, total, total), std::vector<double>(means.begin(), means.end()),
        std::vector<double>(variances.begin(), variances.end()));
}

// Each warning as "kind:class[,class]".
QStringList summary(const std::vector<ClassWarning>& warnings)
{
    // The order of the warnings is kept, which makes it part of what the tests compare. A pair
    // gives two numbers, as in close_means:0,1.
    QStringList lines;
    for (const ClassWarning& warning : warnings) {
        QStringList classes;
        for (const int c : warning.classes)
            classes.append(QString::number(c));
        lines.append(QString::fromLatin1(SegmentationKernel::kindName(warning.kind)) + ':'
                     + classes.join(','));
    }
    return lines;
}

// A class of the fit rule: Gaussians of the given means and pixels, spread
// over the grays by their rounded densities, plus pixels at gray 255.
struct Shape
{
    // sigma applies to every part, so two parts model two phases with the same noise that ended up
    // in one class.
    QList<QPair<double, qint64>> parts; // mean, pixels
    double sigma = 20.0;
    qint64 saturated = 0;
};

// The histograms lie one after another in grays, Grays entries per class, so class c and gray g
// sit at c * Grays + g; countsMatchADirectCount expects the same layout from countClasses.
ClassCounts countsOfShapes(const QList<Shape>& shapes)
{
    ClassCounts counts;
    counts.grays.assign(std::size_t(shapes.size()) * ClassCounts::Grays, 0);
    for (qsizetype c = 0; c < shapes.size(); ++c) {
        std::int64_t* histogram = counts.grays.data() + std::size_t(c) * ClassCounts::Grays;
        for (const auto& [mean, pixels] : shapes[c].parts) {
            // The exponential of the log gives the share of the Gaussian that falls in bin g,
            // which is scaled by the pixels and rounded. Grays 0 and 255 are left out: 0 does not
            // count towards the model, and 255 is filled from saturated below, so that clipping is
            // set apart from a phase that is merely bright.
            for (int g = 1; g < 255; ++g)
                histogram[g] += std::llround(
                    double(pixels)
                    * std::exp(NormalDistribution::logBin(g, mean, shapes[c].sigma)));
        }
        histogram[255] += shapes[c].saturated;
        // Summed from the bins, not taken from parts, because rounding and the tails cut off at
        // both ends change the number. With gray 0 empty, the total is also the non-zero total.
        std::int64_t total = 0;
        for (int g = 0; g < ClassCounts::Grays; ++g)
            total += histogram[g];
        counts.pixels.push_back(total);
        counts.nonZeroPixels.push_back(total);
        counts.total += total;
        counts.nonZeroTotal += total;
    }
    return counts;
}

Shape phase(double mean, qint64 pixels = 10000, double sigma = 20.0)
{
    return {{{mean, pixels}}, sigma, 0};
}

using Shapes = QList<Shape>;

} // namespace

class TestClassWarnings : public QObject
{
    Q_OBJECT

private slots:
    void rules_data();
    void rules();
    void textSaysWhatToTry_data();
    void textSaysWhatToTry();
    void causeDecidesTheAdvice_data();
    void causeDecidesTheAdvice();
    void groupsSayEachAdviceOnce_data();
    void groupsSayEachAdviceOnce();
    void segmentedFixture_data();
    void segmentedFixture();
    void countsMatchADirectCount();
    void fitRule_data();
    void fitRule();
    void fitOfASegmentation_data();
    void fitOfASegmentation();
};

void TestClassWarnings::rules_data()
{
    QTest::addColumn<Counts>("pixels");
    QTest::addColumn<Counts>("nonZero");
    QTest::addColumn<Values>("means");
    QTest::addColumn<Values>("variances");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("clean three classes")
        << Counts{3000, 3000, 4000} << Counts{3000, 3000, 4000} << Values{60, 128, 200}
        << Values{400, 400, 400} << QStringList{};
    // An empty class is reported once: its share of 0% does not add a small_class warning as well.
    QTest::newRow("empty class") << Counts{5000, 0, 5000} << Counts{5000, 0, 5000}
                                 << Values{80, 0, 170} << Values{2500, Infinity, 2500}
                                 << QStringList{"empty_class:1"};
    // 99 of 10000 pixels is 0.99%, under the limit of 1%; the next row with 100 sits on the limit
    // and passes, so the comparison is strict.
    QTest::newRow("just below one percent")
        << Counts{5000, 99, 4901} << Counts{5000, 99, 4901} << Values{60, 128, 200}
        << Values{400, 400, 400} << QStringList{"small_class:1"};
    QTest::newRow("exactly one percent is enough")
        << Counts{5000, 100, 4900} << Counts{5000, 100, 4900} << Values{60, 128, 200}
        << Values{400, 400, 400} << QStringList{};
    // 9000 zero pixels in class 0: the share counts only the 1000 the model
    // was estimated from, of which class 1 holds 5 (0.05% of all pixels).
    QTest::newRow("share over the non-zero pixels")
        << Counts{9500, 5, 495} << Counts{500, 5, 495} << Values{60, 128, 200}
        << Values{400, 400, 400} << QStringList{"small_class:1"};
    // Class 1 holds 100 of the 1000 non-zero pixels, 10%. Over all 10000 pixels it would be 1%,
    // right at the limit.
    QTest::newRow("zero pixels do not hide a large class")
        << Counts{9500, 100, 400} << Counts{500, 100, 400} << Values{60, 128, 200}
        << Values{400, 400, 400} << QStringList{};
    // sigma 40: half of it is 20.
    QTest::newRow("means closer than half the larger sigma")
        << Counts{4000, 3000, 3000} << Counts{4000, 3000, 3000} << Values{60, 150, 169.9}
        << Values{400, 1600, 900} << QStringList{"close_means:1,2"};
    // Counterpart of the row above: 170 - 150 is exactly half of sigma 40, and the limit itself
    // does not warn, while 19.9 did. The larger sigma has moved to the other class, so either one
    // of a pair may set the limit.
    QTest::newRow("means half the larger sigma apart")
        << Counts{4000, 3000, 3000} << Counts{4000, 3000, 3000} << Values{60, 150, 170}
        << Values{400, 900, 1600} << QStringList{};
    // Classes 0 and 2 are neighbours in gray though not in number: 10 apart, under half of sigma
    // 30.
    QTest::newRow("close pair found in any order of means")
        << Counts{4000, 3000, 3000} << Counts{4000, 3000, 3000} << Values{160, 60, 150}
        << Values{400, 400, 900} << QStringList{"close_means:0,2"};
    // The floor itself warns, unlike the limits for share and distance; the next row, 1% above it,
    // does not.
    QTest::newRow("variance floor")
        << Counts{5000, 5000} << Counts{5000, 5000} << Values{80, 255}
        << Values{300, SegmentationKernel::VarianceFloor} << QStringList{"variance_floor:1"};
    QTest::newRow("a variance just above the floor")
        << Counts{5000, 5000} << Counts{5000, 5000} << Values{80, 255}
        << Values{300, SegmentationKernel::VarianceFloor * 1.01} << QStringList{};
    // An empty class keeps mean 0: it is not compared with a class near 0.
    QTest::newRow("an empty class is not a close pair")
        << Counts{0, 5000, 5000} << Counts{0, 5000, 5000} << Values{0, 5, 200}
        << Values{Infinity, 400, 400} << QStringList{"empty_class:0"};
    // Warnings about single classes come first in class order, pairs last. Class 1 has 50 of 20000
    // pixels, 0.25%, and is small, yet it still counts for the pair: 1 gray apart against half of
    // sigma 30.
    QTest::newRow("several at once, class by class")
        << Counts{9950, 50, 0, 10000} << Counts{9950, 50, 0, 10000} << Values{100, 101, 0, 255}
        << Values{900, 900, Infinity, SegmentationKernel::VarianceFloor}
        << QStringList{"small_class:1", "empty_class:2", "variance_floor:3", "close_means:0,1"};
    QTest::newRow("one class") << Counts{100} << Counts{100} << Values{128} << Values{400}
                               << QStringList{};
}

void TestClassWarnings::rules()
{
    QFETCH(Counts, pixels);
    QFETCH(Counts, nonZero);
    QFETCH(Values, means);
    QFETCH(Values, variances);
    QFETCH(QStringList, expected);

    qint64 total = 0;
    qint64 nonZeroTotal = 0;
    for (qsizetype c = 0; c < pixels.size(); ++c) {
        total += pixels[c];
        nonZeroTotal += nonZero[c];
    }
    const ClassCounts counts = countsOf(pixels, nonZero, total, nonZeroTotal);
    const std::vector<ClassWarning> warnings =
        SegmentationKernel::checkClasses(counts, std::vector<double>(means.begin(), means.end()),
                                         std::vector<double>(variances.begin(), variances.end()));
    QCOMPARE(summary(warnings), expected);
}

void TestClassWarnings::textSaysWhatToTry_data()
{
    // Texts are spelled out in full, so a change of wording has to be made here as well. A class
    // is named with the gray it is written as, class * 255 / (classes - 1) rounded down: class 1
    // of three is 127.
    QTest::addColumn<Counts>("pixels");
    QTest::addColumn<Values>("means");
    QTest::addColumn<Values>("variances");
    QTest::addColumn<QString>("text");

    // The class left at 200 is twice as wide as that at 60: two phases
    // merged (see causeDecidesTheAdvice).
    QTest::newRow("small") << Counts{5000, 10, 4990} << Values{60, 128, 200}
                           << Values{400, 400, 1600}
                           << "Class 1 (gray 127) holds 0.1% of the pixels: two phases may have "
                              "merged. Try a lower Capillarity, more EM loops, or fewer classes.";
    // 0.996% must not read as 1.0%.
    QTest::newRow("rounded down") << Counts{4502, 996, 94502} << Values{60, 128, 200}
                                  << Values{400, 400, 1600}
                                  << "Class 1 (gray 127) holds 0.9% of the pixels: two phases may "
                                     "have merged. Try a lower Capillarity, more EM loops, or "
                                     "fewer classes.";
    QTest::newRow("tiny") << Counts{50000, 1, 49999} << Values{60, 128, 200}
                          << Values{400, 400, 1600}
                          << "Class 1 (gray 127) holds less than 0.1% of the pixels: two phases "
                             "may have merged. Try a lower Capillarity, more EM loops, or fewer "
                             "classes.";
    // The two classes left have sigma 20 and 40, a ratio of 2, hence the advice for merged phases.
    QTest::newRow("empty") << Counts{5000, 5000, 0} << Values{60, 128, 0}
                           << Values{400, 1600, Infinity}
                           << "Class 2 (gray 255) holds no pixels: two phases may have merged. "
                              "Try a lower Capillarity, more EM loops, or fewer classes.";
    // The means are 10.25 apart, under 15. 110.25 is exact in binary and lies midway between two
    // decimals, so printing to one decimal gives the even digit, 110.2.
    QTest::newRow("close") << Counts{5000, 5000} << Values{100, 110.25} << Values{400, 900}
                           << QString::fromUtf8("Classes 0 and 1 have means 100.0 and 110.2, "
                                                "closer than half the larger σ (30.0): they may "
                                                "describe one phase. Try fewer classes or more "
                                                "EM loops.");
    QTest::newRow("floor")
        << Counts{5000, 5000} << Values{100, 255} << Values{400, SegmentationKernel::VarianceFloor}
        << "Class 1 (gray 255) sits on a single gray value (its variance is "
           "at or below the floor of 1/12): it may hold only clipped or "
           "constant pixels. Try fewer classes, or check the input for saturation.";
}

void TestClassWarnings::textSaysWhatToTry()
{
    QFETCH(Counts, pixels);
    QFETCH(Values, means);
    QFETCH(Values, variances);
    QFETCH(QString, text);

    const std::vector<ClassWarning> warnings = checked(pixels, means, variances);
    QCOMPARE(warnings.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(warnings.front().text), text);
}

void TestClassWarnings::causeDecidesTheAdvice_data()
{
    QTest::addColumn<Counts>("pixels");
    QTest::addColumn<Values>("means");
    QTest::addColumn<Values>("variances");
    QTest::addColumn<QString>("text");

    // The two endings that a small or empty class can get. The classes left over decide: one that
    // is much wider, or a pair that overlaps, points to merged phases; classes that are alike and
    // apart point to an image with too few phases.
    const QString merged = QStringLiteral("two phases may have merged. Try a lower Capillarity, "
                                          "more EM loops, or fewer classes.");
    const QString fewer = QStringLiteral("the image may have fewer phases than classes. Try "
                                         "fewer classes.");
    const QString empty = QStringLiteral("Class 1 (gray 127) holds no pixels: ");
    // sigma 20 and 21, 140 apart: each class left took a phase.
    QTest::newRow("the classes left are apart and alike")
        << Counts{5000, 0, 5000} << Values{60, 0, 200} << Values{400, Infinity, 441}
        << empty + fewer;
    // sigma 20 and 40: one class spans two phases.
    QTest::newRow("one class left is twice as wide")
        << Counts{5000, 0, 5000} << Values{60, 0, 200} << Values{400, Infinity, 1600}
        << empty + merged;
    // The wider sigma is 29.98 against 20, a ratio of 1.499; the next row has 30 against 20,
    // exactly 1.5, and the advice changes. The means stay 140 apart, beyond three times either
    // sigma, so the spread alone decides.
    QTest::newRow("just under the spread ratio") << Counts{5000, 0, 5000} << Values{60, 0, 200}
                                                 << Values{400, Infinity, 899} << empty + fewer;
    QTest::newRow("at the spread ratio") << Counts{5000, 0, 5000} << Values{60, 0, 200}
                                         << Values{400, Infinity, 900} << empty + merged;
    // Two phases shared out between the classes left widen both alike, but
    // leave them close for their spread: 89 apart at sigma 51.
    QTest::newRow("the classes left overlap") << Counts{5000, 0, 5000} << Values{88, 0, 177}
                                              << Values{2600, Infinity, 2450} << empty + merged;
    // 60 apart at sigma 20 is exactly three sigma and still counts as apart; the next row, at
    // 59.9, counts as overlapping. Equal sigmas keep the spread ratio at 1, so the distance alone
    // decides.
    QTest::newRow("three sigma apart") << Counts{5000, 0, 5000} << Values{60, 0, 120}
                                       << Values{400, Infinity, 400} << empty + fewer;
    QTest::newRow("just under three sigma apart") << Counts{5000, 0, 5000} << Values{60, 0, 119.9}
                                                  << Values{400, Infinity, 400} << empty + merged;
    // Two of the classes left share a phase: the run had classes to spare,
    // however the others lie.
    QTest::newRow("two classes left on one phase")
        << Counts{4000, 0, 2000, 2000, 4000} << Values{60, 0, 128, 131, 140}
        << Values{400, Infinity, 400, 400, 2500}
        << QStringLiteral("Class 1 (gray 63) holds no pixels: ") + fewer;
    // With one class left there is nothing to compare it with.
    QTest::newRow("one class left")
        << Counts{10000, 0} << Values{128, 0} << Values{400, Infinity}
        << QStringLiteral("Class 1 (gray 255) holds no pixels: ") + merged;
    // A class that is all but gone, or sits on one gray value, says
    // nothing about the spread of a phase.
    QTest::newRow("a small class is not compared")
        << Counts{5000, 50, 4950} << Values{60, 130, 200} << Values{400, 10000, 420}
        << QStringLiteral("Class 1 (gray 127) holds 0.5% of the pixels: ") + fewer;
    // Class 3 has the floor's variance of 1/12, a sigma of about 0.29. Compared with 20 it would
    // look like a ratio of some 70 and turn the advice to merged phases. Class 1 of four is
    // written as gray 85.
    QTest::newRow("a clipped class is not compared")
        << Counts{5000, 0, 5000, 5000} << Values{60, 0, 200, 255}
        << Values{400, Infinity, 420, SegmentationKernel::VarianceFloor}
        << QStringLiteral("Class 1 (gray 85) holds no pixels: ") + fewer;
}

void TestClassWarnings::causeDecidesTheAdvice()
{
    QFETCH(Counts, pixels);
    QFETCH(Values, means);
    QFETCH(Values, variances);
    QFETCH(QString, text);

    const std::vector<ClassWarning> warnings = checked(pixels, means, variances);
    // A row may raise more than one warning, as the clipped class does, so the first one is
    // compared; front() needs a non-empty list.
    QVERIFY(!warnings.empty());
    QCOMPARE(QString::fromStdString(warnings.front().text), text);
    // finding is the text up to the first colon and space, the part that states what was measured,
    // without the cause and the advice.
    QCOMPARE(QString::fromStdString(warnings.front().finding),
             text.section(QStringLiteral(": "), 0, 0));
}

void TestClassWarnings::groupsSayEachAdviceOnce_data()
{
    QTest::addColumn<Counts>("pixels");
    QTest::addColumn<Values>("means");
    QTest::addColumn<Values>("variances");
    QTest::addColumn<QStringList>("groups");

    QTest::newRow("none") << Counts{5000, 5000} << Values{60, 200} << Values{400, 400}
                          << QStringList{};
    QTest::newRow("one warning keeps its text")
        << Counts{5000, 0, 5000} << Values{60, 0, 200} << Values{400, Infinity, 400}
        << QStringList{"Class 1 (gray 127) holds no pixels: the image may have fewer phases "
                       "than classes. Try fewer classes."};
    // Six classes on two phases: four empty or all but empty classes, one
    // advice.
    QTest::newRow("the emptied classes together")
        << Counts{5000, 0, 20, 0, 0, 4980} << Values{60, 0, 128, 0, 0, 200}
        << Values{400, Infinity, 400, Infinity, Infinity, 420}
        << QStringList{"Classes 1 (gray 51), 3 (gray 153) and 4 (gray 204) hold no pixels; Class 2 "
                       "(gray 102) holds 0.2% of the pixels: the image may have fewer phases than "
                       "classes. Try fewer classes."};
    // Classes 0 and 1 share a phase: the run had classes to spare.
    QTest::newRow("each cause a group, in the order found")
        << Counts{3000, 3000, 0, 2000, 2000} << Values{100, 101, 0, 200, 255}
        << Values{900, 900, Infinity, 900, SegmentationKernel::VarianceFloor}
        << QStringList{"Class 2 (gray 127) holds no pixels: the image may have fewer phases "
                       "than classes. Try fewer classes.",
                       "Class 4 (gray 255) sits on a single gray value (its variance is at or "
                       "below the floor of 1/12): it may hold only clipped or constant pixels. "
                       "Try fewer classes, or check the input for saturation.",
                       QString::fromUtf8("Classes 0 and 1 have means 100.0 and 101.0, closer than "
                                         "half the larger σ (30.0): they may describe one phase. "
                                         "Try fewer classes or more EM loops.")};
    // Two warnings of a kind share one ending, which changes to the plural: "they may hold", "each
    // pair may describe". The findings are joined by semicolons. Both pairs are 1 gray apart with
    // a larger sigma of 30, so they are well under the limit of 15.
    QTest::newRow("pairs and clipped classes in the plural")
        << Counts{2500, 2500, 2500, 2500} << Values{100, 101, 200, 201}
        << Values{SegmentationKernel::VarianceFloor, 900, SegmentationKernel::VarianceFloor, 900}
        << QStringList{"Class 0 (gray 0) sits on a single gray value (its variance is at or "
                       "below the floor of 1/12); Class 2 (gray 170) sits on a single gray value "
                       "(its variance is at or below the floor of 1/12): they may hold only "
                       "clipped or constant pixels. Try fewer classes, or check the input for "
                       "saturation.",
                       QString::fromUtf8("Classes 0 and 1 have means 100.0 and 101.0, closer than "
                                         "half the larger σ (30.0); Classes 2 and 3 have means "
                                         "200.0 and 201.0, closer than half the larger σ (30.0): "
                                         "each pair may describe one phase. Try fewer classes or "
                                         "more EM loops.")};
}

// The order of the groups is compared along with their texts. Findings with the same cause and
// advice end up in one text: in the row with six classes, three empty classes and one with 20 of
// 10000 pixels make a single group, the empty ones first although class 2 lies between them.
void TestClassWarnings::groupsSayEachAdviceOnce()
{
    QFETCH(Counts, pixels);
    QFETCH(Values, means);
    QFETCH(Values, variances);
    QFETCH(QStringList, groups);

    const std::vector<ClassWarning> warnings = checked(pixels, means, variances);
    QStringList texts;
    for (const ClassWarningGroup& group :
         SegmentationKernel::groupWarnings(warnings, int(pixels.size())))
        texts.append(QString::fromStdString(group.text));
    QCOMPARE(texts, groups);
}

void TestClassWarnings::segmentedFixture_data()
{
    // phases is what the image holds and classes what the segmentation is asked for; rows where
    // they differ show the advice for too many classes. advice is the ending expected of each
    // warning in the row.
    QTest::addColumn<int>("phases");
    QTest::addColumn<double>("sigma");
    QTest::addColumn<float>("beta");
    QTest::addColumn<int>("em");
    QTest::addColumn<int>("classes");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("advice");

    // The window's defaults merge two of the three phases at this noise:
    // the middle class is left with no pixel, and the class that took two
    // phases is the wider.
    QTest::newRow("sigma 45, defaults")
        << 3 << 45.0 << 5.5f << 5 << 3 << QStringList{"empty_class:1"}
        << "two phases may have merged. Try a lower Capillarity, more EM loops, or fewer classes.";
    // A weaker smoothing and more EM loops separate them again.
    QTest::newRow("sigma 45, capillarity 0.5, 20 EM loops")
        << 3 << 45.0 << 0.5f << 20 << 3 << QStringList{} << QString();
    QTest::newRow("sigma 10, defaults")
        << 3 << 10.0 << 5.5f << 5 << 3 << QStringList{} << QString();
    // Same noise and settings as the first row and the same empty class, but another advice: here
    // the two classes left match the two phases.
    QTest::newRow("two phases, sigma 45, three classes")
        << 2 << 45.0 << 5.5f << 5 << 3 << QStringList{"empty_class:1"}
        << "the image may have fewer phases than classes. Try fewer classes.";
    // More classes than the image has phases.
    QTest::newRow("two phases, four classes")
        << 2 << 10.0 << 5.5f << 5 << 4 << QStringList{"empty_class:1", "empty_class:3"}
        << "the image may have fewer phases than classes. Try fewer classes.";
}

void TestClassWarnings::segmentedFixture()
{
    QFETCH(int, phases);
    QFETCH(double, sigma);
    QFETCH(float, beta);
    QFETCH(int, em);
    QFETCH(int, classes);
    QFETCH(QStringList, expected);
    QFETCH(QString, advice);

    constexpr int Size = 64;
    Bytes input = NoisyPhases::image(Size, sigma, 12345);
    if (phases == 2) {
        // The bright phase takes the middle one's pixels, noise and all.
        const Bytes phase = NoisyPhases::phases(Size);
        // Middle pixels are raised by 64 and clamped to 1 to 255: 200 becomes 255, where the cast
        // alone would wrap 264 to 8. The lower bound keeps out gray 0, which would not count
        // towards the model.
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (phase[i] == 1)
                input[i] = static_cast<unsigned char>(std::clamp(int(input[i]) + 64, 1, 255));
        }
    }
    // segment takes its starting state from the output buffer and overwrites it, so the image
    // itself serves as the seed.
    Bytes output = input;
    SegmentationParameters parameters;
    parameters.beta = beta;
    parameters.gamma = 0.1f;
    parameters.emIterations = em;
    parameters.mpmIterations = 5;
    parameters.numberOfClasses = classes;
    const SegmentationOutcome outcome = SegmentationKernel::segment(input.data(), output.data(),
                                                                    Size, Size, parameters);
    QVERIFY(outcome.finished());

    const ClassCounts counts = SegmentationKernel::countClasses(input.data(), output.data(),
                                                                output.size(), classes);
    const std::vector<ClassWarning> warnings =
        SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances);
    QCOMPARE(summary(warnings), expected);
    // In rows that expect no warning the loop has nothing to visit, so advice is not looked at.
    for (const ClassWarning& warning : warnings)
        QVERIFY2(QString::fromStdString(warning.text).endsWith(advice), warning.text.c_str());
}

void TestClassWarnings::countsMatchADirectCount()
{
    // Four classes (grays 0, 85, 170, 255), a gray no class is written as,
    // and zero input pixels under classes 0 and 2.
    const Bytes input = {0, 7, 9, 0, 3, 3, 0, 1, 5, 6};
    // Position by position with the input: class 0 is at 0, 1 and 6, class 1 at 2 and 7, class 2
    // at 3, 4 and 8, class 3 at 5. Gray 100 at position 9 belongs to no class.
    const Bytes segmented = {0, 0, 85, 170, 170, 255, 0, 85, 170, 100};
    const ClassCounts counts = SegmentationKernel::countClasses(input.data(), segmented.data(),
                                                                input.size(), 4);

    // The totals cover every position, the unassigned one included: the classes add up to 9 of the
    // 10 pixels and 6 of the 7 non-zero ones.
    QCOMPARE(counts.total, qint64(10));
    QCOMPARE(counts.nonZeroTotal, qint64(7));
    QCOMPARE(counts.pixels, (std::vector<std::int64_t>{3, 2, 3, 1}));
    QCOMPARE(counts.nonZeroPixels, (std::vector<std::int64_t>{1, 2, 2, 1}));
    // Each class's non-zero input, gray by gray.
    std::vector<std::int64_t> grays(4 * ClassCounts::Grays, 0);
    // Pairs of class and input gray. Each occurs once, so its entry is 1. The zeros under classes
    // 0 and 2 are left out, as they must not enter the histograms.
    for (const auto& [c, g] : {std::pair{0, 7}, {1, 9}, {1, 1}, {2, 3}, {2, 5}, {3, 3}})
        grays[std::size_t(c) * ClassCounts::Grays + std::size_t(g)] = 1;
    QCOMPARE(counts.grays, grays);
}

void TestClassWarnings::fitRule_data()
{
    QTest::addColumn<Shapes>("shapes");
    QTest::addColumn<QStringList>("expected");

    // Two equal phases 70 grays apart at sigma 20, that is 3.5 sigma, so the class has two
    // separate humps. Its parts are reused below with pixels at gray 255 added.
    const Shape merged{{{120, 10000}, {190, 10000}}, 20.0, 0};
    QTest::newRow("three Gaussians") << Shapes{phase(60), phase(120), phase(190)} << QStringList{};
    // Two phases 3.5 sigma apart in one class.
    QTest::newRow("two phases in one class")
        << Shapes{phase(60), merged} << QStringList{"poor_fit:1"};
    // 1.5 sigma apart they make one wider hump, close to a Gaussian.
    QTest::newRow("two close phases")
        << Shapes{phase(60), {{{150, 10000}, {180, 10000}}, 20.0, 0}} << QStringList{};
    // The smaller part holds less than a tenth of the class.
    QTest::newRow("a phase of 5% in a class")
        << Shapes{phase(40), {{{120, 19000}, {220, 1000}}, 20.0, 0}} << QStringList{};
    // A single Gaussian can fit poorly too, when it is much wider than the other class. The limit
    // lies between these two rows: sigma 26 against 10 warns, 24 against 10 does not.
    QTest::newRow("a class 2.6 times as wide")
        << Shapes{phase(60, 10000, 10.0), phase(150, 10000, 26.0)} << QStringList{"poor_fit:1"};
    QTest::newRow("a class 2.4 times as wide")
        << Shapes{phase(60, 10000, 10.0), phase(150, 10000, 24.0)} << QStringList{};
    // Under 1% of the pixels, or under 1000: not judged, however shaped.
    QTest::newRow("a tiny merged class")
        << Shapes{phase(60, 200000), {{{120, 400}, {190, 400}}, 20.0, 0}}
        << QStringList{"small_class:1"};
    // The merged class holds about 400 of 1000 pixels, far above 1%, so it is the minimum of 1000
    // pixels that keeps it from being judged.
    QTest::newRow("a merged class of few pixels")
        << Shapes{phase(60, 600), {{{120, 200}, {190, 200}}, 20.0, 0}} << QStringList{};
    // A class that the top of the scale cuts off.
    QTest::newRow("a saturated class")
        << Shapes{phase(60), {merged.parts, 20.0, 1000}} << QStringList{};
}

void TestClassWarnings::fitRule()
{
    QFETCH(Shapes, shapes);
    QFETCH(QStringList, expected);
    const ClassCounts counts = countsOfShapes(shapes);
    std::vector<double> means;
    std::vector<double> variances;
    // Means far apart, so that only the fit can warn.
    for (const Shape& shape : shapes) {
        // size() is read before the push, giving 0, 100, 200. These are not the shapes' own means;
        // the gap of 100 is far above half of the largest sigma here, 26.
        means.push_back(100.0 * double(means.size()));
        // Takes the sigma of the parts, so a merged class is given 400 although its histogram
        // spreads much wider; what gives it away has to be the histogram.
        variances.push_back(shape.sigma * shape.sigma);
    }
    QCOMPARE(summary(SegmentationKernel::checkClasses(counts, means, variances)), expected);
}

void TestClassWarnings::fitOfASegmentation_data()
{
    QTest::addColumn<float>("beta");
    QTest::addColumn<int>("em");
    QTest::addColumn<bool>("fires");

    // Gray 60, 120 and 190 with sigma 20 in shares of 56, 20 and 24%: the
    // defaults merge the two upper phases into one class twice as wide.
    QTest::newRow("defaults") << 5.5f << 5 << true;
    QTest::newRow("a low Capillarity and 40 EM loops") << 0.1f << 40 << false;
}

void TestClassWarnings::fitOfASegmentation()
{
    QFETCH(float, beta);
    QFETCH(int, em);
    QFETCH(bool, fires);
    PhaseScene::Recipe recipe = PhaseScene::recipe(256, 256, {60, 120, 190}, {0.56, 0.20, 0.24},
                                                   20.0);
    recipe.radius = 8;
    const PhaseScene::Scene scene = PhaseScene::make(recipe);
    Bytes output = scene.pixels;
    SegmentationParameters parameters;
    parameters.numberOfClasses = 3;
    parameters.beta = beta;
    parameters.emIterations = em;
    const SegmentationOutcome outcome = SegmentationKernel::segment(
        scene.pixels.data(), output.data(), scene.width, scene.height, parameters);
    QVERIFY(outcome.finished());
    const ClassCounts counts = SegmentationKernel::countClasses(scene.pixels.data(), output.data(),
                                                                output.size(), 3);
    const std::vector<ClassWarning> warnings =
        SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances);
    const auto poor = std::find_if(warnings.begin(), warnings.end(), [](const ClassWarning& w) {
        return w.kind == ClassWarning::Kind::PoorFit;
    });
    QCOMPARE(poor != warnings.end(), fires);
    // Without the warning, poor is the end iterator, which must not be dereferenced below.
    if (!fires)
        return;
    QCOMPARE(poor->classes, std::vector<int>{2});
    const QString text = QString::fromStdString(poor->text);
    // The gray after this prefix is left open: "around 12" also matches 120 to 129, because the
    // centre is measured from the segmentation. The end of the text is checked separately, which
    // leaves the numbers in between open too.
    QVERIFY2(text.startsWith("Class 2 (gray 255) has grays in two groups, around 12"),
             qPrintable(text));
    QVERIFY2(text.endsWith("apart (above 2.0): it may hold two phases. Try more EM loops, a lower "
                           "Capillarity, or parameters chosen from the image (Suggest, --auto)."),
             qPrintable(text));
}

// No application object is needed: the kernel is called directly, without an event loop or GUI.
QTEST_APPLESS_MAIN(TestClassWarnings)
#include "tst_classwarnings.moc"
