/*
 * Compares table look-ups that turn a generator state into classes with Reference::scanClasses,
 * the plain scan over the posteriors. One test indexes by count vectors for one to three classes,
 * the other by uniform neighbourhoods for four to sixteen. Both fill an ExponentTable from a
 * Model, build the thresholds from it for all 256 gray levels and draw pixels with a fixed seed.
 * For a drawn pixel, statesToTry picks states around the class boundaries, scannedClasses gives
 * the expected classes as a bit mask, and the table has to agree.
 */
#include "internal/ExponentTable.h"
#include "internal/ThresholdTable.h"
#include "internal/UniformTable.h"
#include "kernel/Random.h"
#include "reference/ReferenceSegmentation.h"

#include <QtTest>

#include <vector>

namespace {

struct Model
{
    int classes = 2;
    ClassModel model;
    double beta = 0.0;
};

// Both sides of every class boundary of entry (none when it is exact) and a
// few states anywhere.
std::vector<std::int64_t> statesToTry(const std::uint32_t* entry, int classes,
                                      QRandomGenerator& random)
{
    // States run from 1 to 2147483646, so both ends of the range are tried whatever the entry
    // holds.
    std::vector<std::int64_t> states{1, 2, 2147483645, 2147483646};
    // There is one boundary fewer than there are classes, so a single class adds none.
    for (int l = 0; l + 1 < classes && !ThresholdTable::isExact(entry); ++l) {
        // Signed 64 bits keep the steps around a boundary from wrapping: a last of 0 gives -1, 0,
        // 1 and 2, of which the range check keeps 1 and 2.
        const std::int64_t last = entry[l];
        for (const std::int64_t s : {last - 1, last, last + 1, last + 2})
            if (s >= 1 && s <= 2147483646)
                states.push_back(s);
    }
    for (int k = 0; k < 4; ++k)
        states.push_back(1 + random.bounded(2147483646));
    return states;
}

// The classes that the defining scan takes for state, as bit l for class l.
unsigned scannedClasses(const std::vector<double>& posteriors, std::int64_t state)
{
    unsigned taken = 0;
    // The callback can run for more than one class on a single draw, or for none, hence a mask
    // rather than an index: classes 0 and 2 give 5.
    Reference::scanClasses(posteriors.data(), int(posteriors.size()),
                           Random::drawOf(std::int32_t(state)), [&](int l) { taken |= 1u << l; });
    return taken;
}

} // namespace

// Lets QTest carry a Model in a data column; it has to stand at global scope, ahead of the first
// addColumn<Model>.
Q_DECLARE_METATYPE(Model)

class TestThresholdTable final : public QObject
{
    Q_OBJECT

private slots:
    // Models with close classes, a zero variance (NaN likelihoods), an
    // offset that makes every posterior 0, and one that overflows them.
    void intervalsHoldExactlyTheStatesOfEachClass_data()
    {
        QTest::addColumn<Model>("fixture");
        Model close;
        close.model = {{100.0, 101.0}, {20.0, 20.0}, {0.1, 0.1}};
        close.beta = 5.5;
        QTest::newRow("two close classes") << close;
        Model three;
        three.classes = 3;
        three.model = {{60.0, 128.0, 200.0}, {300.0, 15.0, 90.0}, {0.0, 0.0, 0.0}};
        three.beta = 0.7;
        QTest::newRow("three classes") << three;
        Model sharp = three;
        sharp.model.variances[1] = 0.0;
        QTest::newRow("a zero variance") << sharp;
        Model underflow = close;
        // exp(-800) is below the smallest double and becomes 0; the -800 further down leads to
        // exp(800), beyond the largest double at about exp(709).
        underflow.model.gamma = {800.0, 800.0};
        QTest::newRow("every posterior 0") << underflow;
        Model overflow = three;
        overflow.model.gamma = {-800.0, -800.0, -800.0};
        QTest::newRow("posteriors overflow") << overflow;
        Model one;
        one.classes = 1;
        one.model = {{128.0}, {40.0}, {0.1}};
        one.beta = 5.5;
        QTest::newRow("one class") << one;
    }

    void intervalsHoldExactlyTheStatesOfEachClass()
    {
        QFETCH(Model, fixture);
        const int classes = fixture.classes;
        ExponentTable exponents(classes);
        // The thresholds are derived from the exponents, so these are filled first.
        exponents.fill(fixture.model, fixture.beta);
        ThresholdTable thresholds(exponents);
        thresholds.fill(0, 256);

        QRandomGenerator random(99);
        for (int trial = 0; trial < 400; ++trial) {
            // A count vector some pixel can have: m in-image neighbours,
            // at most m of them agreeing with some class.
            const unsigned m = std::vector<unsigned>{0, 1, 2, 3, 5, 8}[random.bounded(6)];
            std::vector<unsigned> n(static_cast<std::size_t>(classes));
            unsigned left = m;
            std::uint32_t vector = 0;
            // Packs the disagreeing counts as base 9 digits, class 0 the highest. With m = 8 and
            // 5, 2 and 0 agreeing, n is 3, 6, 8 and vector is (3 * 9 + 6) * 9 + 8 = 305. The
            // neighbour left over agrees with no class.
            for (int l = 0; l < classes; ++l) {
                const unsigned agreeing = random.bounded(left + 1);
                left -= agreeing;
                n[std::size_t(l)] = m - agreeing;
                vector = vector * 9 + n[std::size_t(l)];
            }
            const unsigned gray = random.bounded(256);
            // The exponents of a gray level lie nine to a class, one for each count from 0 to 8:
            // class 1 with 6 disagreeing neighbours reads index 15.
            std::vector<double> e;
            for (int l = 0; l < classes; ++l)
                e.push_back(exponents.forGray(gray)[l * 9 + int(n[std::size_t(l)])]);
            const std::uint32_t* const entry = thresholds.entry(vector, gray);

            for (const std::int64_t s : statesToTry(entry, classes, random)) {
                const unsigned expected = scannedClasses(e, s);
                // Exact entries are compared here as well, so takenClasses must match the scan
                // with or without boundaries.
                QVERIFY2(thresholds.takenClasses(vector, gray, std::int32_t(s)) == expected,
                         qPrintable(QStringLiteral("gray %1, vector %2, state %3")
                                        .arg(gray)
                                        .arg(vector)
                                        .arg(s)));
            }
        }
    }

    // Beyond three classes only the pixels whose neighbours all have one
    // class use a table: 0 disagreeing neighbours for that class, 8 for the
    // others.
    void uniformEntriesHoldExactlyTheStatesOfEachClass_data()
    {
        QTest::addColumn<Model>("fixture");
        QTest::addColumn<int>("classes");
        // Whether some entries decide: a zero variance makes every sum NaN.
        QTest::addColumn<bool>("decides");
        for (const int classes : {4, 5, 8, 16}) {
            Model spread;
            spread.classes = classes;
            for (int l = 0; l < classes; ++l) {
                spread.model.means.push_back(10.0 + 15.0 * l);
                spread.model.variances.push_back(40.0 + 7.0 * l);
                spread.model.gamma.push_back(0.1);
            }
            // Means of 10 and 10.5 make classes 0 and 1 overlap, so both get a real share of the
            // states at dark gray levels.
            spread.model.means[1] = spread.model.means[0] + 0.5;
            spread.beta = 0.4;
            QTest::addRow("%d classes, two close", classes) << spread << classes << true;
            Model sharp = spread;
            sharp.model.variances[2] = 0.0;
            QTest::addRow("%d classes, a zero variance", classes) << sharp << classes << false;
            Model overflow = spread;
            // exp(700) is about 1e304, so even sixteen such terms have a finite sum and the
            // entries can still decide, unlike with -800 above.
            overflow.model.gamma.assign(std::size_t(classes), -700.0);
            QTest::addRow("%d classes, large posteriors", classes) << overflow << classes << true;
        }
    }

    void uniformEntriesHoldExactlyTheStatesOfEachClass()
    {
        QFETCH(Model, fixture);
        QFETCH(int, classes);
        QFETCH(bool, decides);
        ExponentTable exponents(classes);
        exponents.fill(fixture.model, fixture.beta);
        QVERIFY(UniformTable::covers(classes));
        UniformTable uniform(exponents);
        uniform.fill(0, 256);

        QRandomGenerator random(7);
        int decided = 0;
        for (int trial = 0; trial < 400; ++trial) {
            const int cls = int(random.bounded(classes));
            const unsigned gray = random.bounded(256);
            std::vector<double> e;
            // For 4 classes and cls = 2 this reads indices 8, 17, 18 and 35.
            for (int l = 0; l < classes; ++l)
                e.push_back(exponents.forGray(gray)[l * 9 + (l == cls ? 0 : 8)]);
            const std::uint32_t* const entry = uniform.entry(cls, gray);
            // An exact entry leaves the choice to the scan, so there is no table answer to
            // compare.
            if (ThresholdTable::isExact(entry))
                continue;
            ++decided;
            for (const std::int64_t s : statesToTry(entry, classes, random)) {
                const unsigned expected = scannedClasses(e, s);
                // Fresh for each state, so that counts[taken] == 1 shows that this one call added
                // exactly one.
                unsigned counts[16] = {};
                const unsigned taken = ThresholdTable::takeAnyClass<0>(entry, classes,
                                                                       std::int32_t(s), counts);
                QVERIFY2(
                    expected == 1u << taken && counts[taken] == 1,
                    qPrintable(
                        QStringLiteral("class %1, gray %2, state %3").arg(cls).arg(gray).arg(s)));
            }
        }
        // Keeps the loop from passing by skipping all its trials, and also fails if an entry
        // decides where the sums are NaN.
        QCOMPARE(decided > 0, decides);
    }
};

QTEST_APPLESS_MAIN(TestThresholdTable)
#include "tst_thresholdtable.moc"
