#include "internal/MpmSampler.h"
#include "internal/MpmWorkspace.h"
#include "kernel/Random.h"
#include "kernel/SegmentationKernel.h"
#include "kernel/VolumeParameters.h"
#include "kernel/WorkerTeam.h"
#include "reference/FixtureRandom.h"
#include "reference/ReferenceSegmentation.h"

#include <QtTest>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Table = std::vector<std::vector<double>>;

struct Case
{
    int width = 1;
    int height = 1;
    int depth = 0; // pages of a volume; 0: an image
    SegmentationParameters run;
    VolumeParameters volume;
    Bytes input;
    Bytes seed;
};

// A few flat rectangles of random gray levels with noise, some of them 0.
Bytes makeImage(FixtureRandom& random, int width, int height)
{
    Bytes image(std::size_t(width * height), std::uint8_t(random.below(256)));
    const int patches = 1 + random.below(5);
    for (int p = 0; p < patches; ++p) {
        const int x0 = random.below(width);
        const int y0 = random.below(height);
        const int x1 = x0 + random.below(width - x0) + 1;
        const int y1 = y0 + random.below(height - y0) + 1;
        const int level = random.below(6) == 0 ? 0 : random.below(256);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                image[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(level);
    }
    const int noise = random.below(40);
    for (auto& v : image) {
        if (v != 0 && noise > 0)
            v = std::uint8_t(std::clamp(int(v) + random.below(2 * noise + 1) - noise, 1, 255));
    }
    return image;
}

// The out-of-plane weights of the volume fixtures: 1 (the digits of the
// summed counts), fractions and one above 1 (a digit per pair of counts),
// and 0.
const double Weights[] = {1.0, 0.5, 0.3, 2.5, 0.0};
const int Neighbourhoods[] = {6, 18, 26};

// An image, or with depth > 0 a volume of depth pages (their rows made as
// the rows of one tall image) with a neighbourhood and a weight from seed.
Case makeCase(std::uint32_t seed, int width, int height, int depth = 0)
{
    static const float betas[] = {0.0f, 0.3f, 1.5f, 5.5f, 12.0f};
    static const float gammas[] = {0.0f, 0.1f, -3.0f, 2.5f};
    FixtureRandom random(seed);
    Case c;
    c.width = width;
    c.height = height;
    c.depth = depth;
    c.run.numberOfClasses = 1 + random.below(6);
    c.run.beta = betas[random.below(5)];
    c.run.gamma = gammas[random.below(4)];
    c.run.emIterations = 1 + random.below(5);
    c.run.mpmIterations = 1 + random.below(6);
    const int rows = height * std::max(depth, 1);
    c.input = makeImage(random, width, rows);
    // Mostly a gray copy of the input, sometimes an earlier labelling.
    c.seed = random.below(4) == 0 ? makeImage(random, width, rows) : c.input;
    c.volume.neighbours = Neighbourhoods[random.below(3)];
    c.volume.outOfPlaneWeight = Weights[random.below(5)];
    return c;
}

QByteArray describe(const Case& c)
{
    QByteArray text = QByteArray::number(c.width) + "x" + QByteArray::number(c.height);
    if (c.depth > 0)
        text += "x" + QByteArray::number(c.depth) + " n" + QByteArray::number(c.volume.neighbours)
            + " w" + QByteArray::number(c.volume.outOfPlaneWeight);
    return text + " L" + QByteArray::number(c.run.numberOfClasses) + " E"
        + QByteArray::number(c.run.emIterations) + " M" + QByteArray::number(c.run.mpmIterations);
}

// Compares bytes and not values: a NaN equals a NaN with the same bits, while 0.0 and -0.0 differ.
// With == both would come out the other way round.
bool sameBits(const double* a, const double* b, std::size_t count)
{
    return std::memcmp(a, b, count * sizeof(double)) == 0;
}

// Read through the accessor, whatever form the tables keep them in.
bool sameMarginals(const MpmWorkspace& tables, int cls, const std::vector<double>& expected)
{
    // The length of the expected table sets the range, so it must not exceed the pixels in the
    // workspace.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const double value = tables.marginal(cls, i);
        // The bits, not the values: results must be the same bit for bit.
        // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
        if (std::memcmp(&value, &expected[i], sizeof(double)) != 0)
            return false;
    }
    return true;
}

// Copies the labels into a plain buffer of one byte per pixel, which can be compared directly with
// the reference labels.
Bytes labelsOf(const MpmWorkspace& tables)
{
    Bytes labels(tables.pixelCount());
    tables.labels().copyTo(labels.data());
    return labels;
}

// One thread, a few, and more than most fixtures have rows or chunks of
// columns.
const int ThreadCounts[] = {1, 2, 3, 4, 8, 16};

} // namespace

// Lets a Case travel through a test data column. It has to stand outside the unnamed namespace and
// before the first use in addColumn.
Q_DECLARE_METATYPE(Case)

class TestDifferential final : public QObject
{
    Q_OBJECT

private slots:
    // Random small runs, plus shapes that stress the chain of sweep tasks:
    // single rows and columns, fewer rows than threads, rows of one, two
    // and many synchronisation chunks (128 columns) per thread, heights
    // that end in a short task of rows (tasks of 32 rows: one row more, a
    // few rows more, exactly two tasks), and a single row, where each
    // sweep follows the previous one along the same row.
    void wholeRunsMatchTheReference_data()
    {
        QTest::addColumn<Case>("fixture");
        FixtureRandom sizes(20240611);
        const int shapes[][2] = {{1, 1},    {1, 40},   {40, 1},   {1, 17},    {23, 1},    {40, 40},
                                 {2, 2},    {31, 2},   {9, 5},    {150, 12},  {257, 7},   {65, 3},
                                 {129, 1},  {1, 130},  {200, 30}, {1100, 19}, {2100, 9},  {1100, 5},
                                 {64, 20},  {128, 20}, {256, 21}, {520, 17},  {4100, 11}, {700, 1},
                                 {520, 33}, {300, 70}, {1100, 64}};
        int row = 0;
        for (const auto& shape : shapes) {
            const Case c = makeCase(1000u + std::uint32_t(row), shape[0], shape[1]);
            QTest::addRow("%d: %dx%d L%d", row++, c.width, c.height, c.run.numberOfClasses) << c;
        }
        // The largest class counts fixed at compile time, and beyond the
        // packed neighbour counts of up to 16 classes.
        for (const int classes : {7, 8, 16, 17, 40}) {
            Case c = makeCase(1000u + std::uint32_t(row), 70, 9);
            c.run.numberOfClasses = classes;
            c.run.emIterations = 3;
            c.run.mpmIterations = 2;
            QTest::addRow("%d: 70x9 L%d", row++, classes) << c;
        }
        while (row < 109) {
            const int width = 1 + sizes.below(40);
            const int height = 1 + sizes.below(40);
            const Case c = makeCase(1000u + std::uint32_t(row), width, height);
            QTest::addRow("%d: %dx%d L%d E%d M%d", row++, width, height, c.run.numberOfClasses,
                          c.run.emIterations, c.run.mpmIterations)
                << c;
        }
        // Flat regions of one class, where most pixels take their class
        // from the table of uniform neighbourhoods.
        for (const int classes : {4, 5, 8, 16}) {
            Case c = makeCase(1000u + std::uint32_t(row), 300, 40);
            c.run.numberOfClasses = classes;
            c.run.beta = 5.5;
            c.run.emIterations = 3;
            c.run.mpmIterations = 3;
            QTest::addRow("%d: 300x40 L%d regions", row++, classes) << c;
        }
    }

    void wholeRunsMatchTheReference()
    {
        QFETCH(Case, fixture);
        checkWholeRun(fixture);
    }

    // Volumes: every neighbourhood and several weights, shapes of one
    // voxel, one row, one column, one page and pages of fewer rows than a
    // task or threads; rows of several synchronisation chunks; class counts
    // beyond the threshold table, fixed at compile time, beyond the uniform
    // table; regions of one class where voxels take their class from the
    // uniform table.
    void volumeRunsMatchTheReference_data()
    {
        QTest::addColumn<Case>("fixture");
        const int shapes[][3] = {{1, 1, 1},   {1, 1, 9},  {5, 1, 7},   {1, 6, 5},   {7, 5, 3},
                                 {40, 3, 2},  {3, 40, 4}, {130, 3, 3}, {260, 2, 3}, {33, 33, 3},
                                 {200, 9, 5}, {9, 7, 1},  {70, 40, 1}, {300, 20, 2}};
        int row = 0;
        for (const auto& shape : shapes) {
            for (const int neighbours : {6, 18, 26}) {
                Case c = makeCase(5000u + std::uint32_t(row), shape[0], shape[1], shape[2]);
                c.volume.neighbours = neighbours;
                QTest::addRow("%d: %s", row++, describe(c).constData()) << c;
            }
        }
        for (const int classes : {3, 4, 7, 16, 17, 40}) {
            for (const double weight : {1.0, 0.5}) {
                Case c = makeCase(5000u + std::uint32_t(row), 30, 7, 4);
                c.run.numberOfClasses = classes;
                c.run.emIterations = 3;
                c.run.mpmIterations = 2;
                c.volume.outOfPlaneWeight = weight;
                QTest::addRow("%d: %s", row++, describe(c).constData()) << c;
            }
        }
        FixtureRandom sizes(20240612);
        while (row < 120) {
            const Case c = makeCase(5000u + std::uint32_t(row), 1 + sizes.below(16),
                                    1 + sizes.below(16), 1 + sizes.below(6));
            QTest::addRow("%d: %s", row++, describe(c).constData()) << c;
        }
        // One gray value everywhere: every class is as likely as any, so
        // that the neighbour counts alone decide, on narrow rows whose
        // first and last columns are many.
        for (const int neighbours : {6, 18, 26}) {
            for (const int classes : {2, 3, 4}) {
                for (const double weight : {1.0, 0.45}) {
                    Case c = makeCase(5000u + std::uint32_t(row), 5 + classes, 6, 5);
                    c.run.numberOfClasses = classes;
                    c.run.beta = 0.3f;
                    c.run.emIterations = 2;
                    c.run.mpmIterations = 6;
                    c.volume.neighbours = neighbours;
                    c.volume.outOfPlaneWeight = weight;
                    c.input.assign(c.input.size(), 100);
                    c.seed = c.input;
                    QTest::addRow("%d: %s flat", row++, describe(c).constData()) << c;
                }
            }
        }
        for (const int classes : {2, 3, 4, 5, 8}) {
            Case c = makeCase(5000u + std::uint32_t(row), 60, 20, 6);
            c.run.numberOfClasses = classes;
            c.run.beta = 5.5;
            c.run.emIterations = 3;
            c.run.mpmIterations = 3;
            c.volume.neighbours = 26;
            c.volume.outOfPlaneWeight = classes % 2 == 0 ? 1.0 : 0.4;
            QTest::addRow("%d: %s regions", row++, describe(c).constData()) << c;
        }
    }

    void volumeRunsMatchTheReference()
    {
        QFETCH(Case, fixture);
        checkWholeRun(fixture);
    }

    // One sampler call on arbitrary class models, including ones that make
    // every posterior NaN or underflow to 0, and sweep counts that need
    // wider marginal counts.
    void samplerCallsMatchTheReference_data()
    {
        QTest::addColumn<int>("seed");
        QTest::addColumn<bool>("degenerate");
        QTest::addColumn<int>("sweeps"); // 0: a few, chosen by the seed
        QTest::addColumn<bool>("volume"); // a few pages, a neighbourhood and a weight by the seed
        for (int seed = 1; seed <= 24; ++seed)
            QTest::addRow("model %d", seed) << seed << (seed % 4 == 0) << 0 << false;
        QTest::addRow("300 sweeps") << 25 << false << 300 << false;
        QTest::addRow("70000 sweeps") << 26 << false << 70000 << false;
        for (int seed = 31; seed <= 54; ++seed)
            QTest::addRow("volume model %d", seed) << seed << (seed % 4 == 0) << 0 << true;
        QTest::addRow("volume, 300 sweeps") << 55 << false << 300 << true;
        QTest::addRow("volume, 70000 sweeps") << 56 << false << 70000 << true;
    }

    void samplerCallsMatchTheReference()
    {
        QFETCH(int, seed);
        QFETCH(bool, degenerate);
        QFETCH(int, sweeps);
        QFETCH(bool, volume);
        FixtureRandom random(std::uint32_t(7919 * seed));
        const bool long_ = sweeps > 0;
        const int width = long_ ? 2 + random.below(4) : 1 + random.below(30);
        const int height = long_ ? 1 + random.below(4) : 1 + random.below(30);
        const int classes = 1 + random.below(6);
        if (!long_)
            sweeps = 1 + random.below(5);
        const double beta = random.below(100) / 10.0;
        VolumeParameters field;
        const int depth = volume ? 1 + random.below(5) : 1;
        if (volume) {
            field.neighbours = Neighbourhoods[random.below(3)];
            field.outOfPlaneWeight = Weights[random.below(5)];
        }
        const Bytes input = makeImage(random, width, height * depth);
        Bytes labels(input.size());
        for (auto& v : labels)
            v = std::uint8_t(random.below(classes + 1));

        ClassModel model;
        for (int l = 0; l < classes; ++l) {
            model.means.push_back(random.below(2560) / 10.0);
            model.variances.push_back(0.01 + random.below(40000) / 10.0);
            model.gamma.push_back(random.below(3) == 0 ? 700.0 : 0.25);
        }
        if (degenerate)
            model.variances[std::size_t(random.below(classes))] = 0.0;

        Bytes expectedLabels = labels;
        Table expectedMarginals(std::size_t(classes), std::vector<double>(input.size()));
        std::int64_t state = 6157;
        if (volume)
            Reference::sampleVolume(input, expectedLabels, expectedMarginals, beta, model.gamma,
                                    model.means, model.variances, width, height, depth, field,
                                    sweeps, state);
        else
            Reference::sample(input, expectedLabels, expectedMarginals, beta, model.gamma,
                              model.means, model.variances, width, height, sweeps, state);

        for (const int threads : ThreadCounts) {
            SegmentationKernel::SamplerRequest request;
            request.input = input.data();
            request.width = std::size_t(width);
            request.height = std::size_t(height) * std::size_t(depth);
            request.sweeps = sweeps;
            request.beta = beta;
            const VolumeField pages(field, std::size_t(width), std::size_t(height),
                                    std::size_t(depth));
            const auto workspace = volume
                ? std::make_unique<MpmWorkspace>(classes, pages, sweeps)
                : std::make_unique<MpmWorkspace>(classes, std::size_t(width), std::size_t(height),
                                                 sweeps);
            MpmWorkspace& tables = *workspace;
            tables.labels().copyFrom(labels.data());
            WorkerTeam team(threads);
            SegmentationKernel::SweepCounter counter{0, sweeps};
            Random generator(6157);
            const bool completed = SegmentationKernel::sampleMarginals(
                request, model, tables, generator, counter, {}, team);
            const QByteArray where = QByteArray("threads ") + QByteArray::number(threads);
            QVERIFY2(completed, where);
            QVERIFY2(generator.state() == state, where);
            QVERIFY2(labelsOf(tables) == expectedLabels, where);
            for (int l = 0; l < classes; ++l)
                QVERIFY2(sameMarginals(tables, l, expectedMarginals[std::size_t(l)]), where);
            QCOMPARE(counter.current, sweeps);
        }
    }

private:
    // The run of fixture on every thread count against the reference:
    // labels and marginals of every EM iteration, output, means, variances.
    static void checkWholeRun(const Case& fixture)
    {

        std::vector<Bytes> referenceLabels;
        std::vector<Table> referenceMarginals;
        const auto observe = [&](int, const Bytes& labels, const Table& marginals) {
            referenceLabels.push_back(labels);
            referenceMarginals.push_back(marginals);
        };
        const Reference::Result expected = fixture.depth == 0
            ? Reference::segment(fixture.input, fixture.seed, fixture.width, fixture.height,
                                 fixture.run, observe)
            : Reference::segmentVolume(fixture.input, fixture.seed, fixture.width, fixture.height,
                                       fixture.depth, fixture.run, fixture.volume, observe);

        for (const int threads : ThreadCounts) {
            int iterations = 0;
            bool labelsMatch = true;
            bool marginalsMatch = true;
            SegmentationCallbacks callbacks;
            callbacks.afterSampling = [&](int k, const MpmWorkspace& tables) {
                const std::size_t at = std::size_t(k);
                iterations = k + 1;
                if (at >= referenceLabels.size()) {
                    labelsMatch = false;
                    return;
                }
                labelsMatch = labelsMatch && labelsOf(tables) == referenceLabels[at];
                for (int l = 0; l < tables.numberOfClasses(); ++l)
                    marginalsMatch = marginalsMatch
                        && sameMarginals(tables, l, referenceMarginals[at][std::size_t(l)]);
            };

            SegmentationParameters run = fixture.run;
            run.threads = threads;
            Bytes output = fixture.seed;
            const SegmentationOutcome outcome = fixture.depth == 0
                ? SegmentationKernel::segment(fixture.input.data(), output.data(), fixture.width,
                                              fixture.height, run, callbacks)
                : SegmentationKernel::segmentVolume(fixture.input.data(), output.data(),
                                                    fixture.width, fixture.height, fixture.depth,
                                                    run, fixture.volume, callbacks);

            const QByteArray where = QByteArray("threads ") + QByteArray::number(threads);
            QVERIFY2(outcome.finished(), where);
            QVERIFY2(iterations == fixture.run.emIterations, where);
            QVERIFY2(labelsMatch, where);
            QVERIFY2(marginalsMatch, where);
            QVERIFY2(output == expected.output, where);
            QCOMPARE(outcome.means.size(), expected.means.size());
            QVERIFY2(sameBits(outcome.means.data(), expected.means.data(), expected.means.size()),
                     where);
            QVERIFY2(sameBits(outcome.variances.data(), expected.variances.data(),
                              expected.variances.size()),
                     where);
        }
    }
};

QTEST_GUILESS_MAIN(TestDifferential)
#include "tst_differential.moc"
