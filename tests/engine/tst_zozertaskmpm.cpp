/*
 * Calls the sampler, ZoZerTask::mpm(), directly on buffers that the test owns, without going
 * through run(). A Call holds the pixels, labels, model, tables and generator of such a call,
 * while the class count, sweeps and threads come from the task, so the task has to be set up
 * first. Results are compared bit for bit with a reference sampler and a written-out likelihood
 * formula, and the generator must end in the same state. Other tests follow the progress over
 * several calls and check calls that sample nothing or are refused.
 */
#include "engine/ZoZerTask.h"
#include "kernel/Random.h"
#include "reference/FixtureRandom.h"
#include "reference/ReferenceSegmentation.h"
#include "support/TaskRecorder.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<std::vector<double>>;

// A caller's table: classes arrays of pixels doubles, reached as double**.
struct Table
{
    // The pointers lead into rows, so rows must not be resized afterwards. A copy of a Table would
    // still point into the rows of its source.
    Table(int classes, std::size_t pixels, double fill)
        : rows(std::size_t(classes), std::vector<double>(pixels, fill))
    {
        for (auto& row : rows)
            pointers.push_back(row.data());
    }

    double** data() { return pointers.data(); }

    Rows rows;
    std::vector<double*> pointers;
};

// Compares bytes, not values: NaN is unequal to itself under ==, yet some tests expect NaN in both
// tables. It also tells 0.0 from -0.0.
bool sameBits(const Rows& a, const Rows& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t l = 0; l < a.size(); ++l) {
        if (a[l].size() != b[l].size())
            return false;
        // An empty row may have no storage at all.
        if (!a[l].empty()
            && std::memcmp(a[l].data(), b[l].data(), a[l].size() * sizeof(double)) != 0)
            return false;
    }
    return true;
}

// The likelihood table as the sampler's contract defines it, written out.
Rows likelihoodsOf(const Bytes& input, const std::vector<double>& means,
                   const std::vector<double>& variances)
{
    Rows rows;
    for (std::size_t l = 0; l < means.size(); ++l) {
        // For mean 40, variance 300 and pixel 10, c is about -3.77 and s is -600, so the entry is
        // 900 / -600 + c, about -5.27. With variance 0, c is infinite and the quotient is minus
        // infinity or 0 / 0, so every entry is NaN. Keep the order of the operations: regrouping
        // them can change the last bit, and the comparison is exact.
        const double c = -std::log(std::sqrt(variances[l]) * 2.5066282746310002);
        const double s = variances[l] * (-2.0);
        std::vector<double> row;
        for (const std::uint8_t v : input) {
            const double x = double(v) - means[l];
            row.push_back((x * x) / s + c);
        }
        rows.push_back(row);
    }
    return rows;
}

// Patches of flat gray with noise, some of them 0.
Bytes makeImage(FixtureRandom& random, int width, int height)
{
    Bytes image(std::size_t(width) * std::size_t(height), std::uint8_t(random.below(256)));
    // Each patch reaches from its corner to the right and bottom edges and covers what earlier
    // ones drew there. The first has level 0.
    for (int p = 0; p < 3; ++p) {
        const int x0 = random.below(width);
        const int y0 = random.below(height);
        const int level = p == 0 ? 0 : random.below(256);
        for (int y = y0; y < height; ++y)
            for (int x = x0; x < width; ++x)
                image[std::size_t(y) * std::size_t(width) + std::size_t(x)] = std::uint8_t(level);
    }
    // Zeros stay exactly 0, and the clamp keeps noise from making new ones: level 5 with a draw of
    // 3 gives 5 + 3 - 15 = -7, stored as 1.
    for (auto& v : image)
        if (v != 0)
            v = std::uint8_t(std::clamp(int(v) + random.below(31) - 15, 1, 255));
    return image;
}

// One call of the sampler with the caller's buffers, tables and model; the
// tables start at 42.0 everywhere.
struct Call
{
    // Members are initialised in the order of their declaration, not of this list. The gammas and
    // both tables are sized from means and input, so those two must be declared before them. The
    // sizes are read from the members because the parameters have been moved from by then.
    Call(Bytes pixels, Bytes initialLabels, std::vector<double> classMeans,
         std::vector<double> classVariances, double gamma = 0.0)
        : input(std::move(pixels)),
          labels(std::move(initialLabels)),
          means(std::move(classMeans)),
          variances(std::move(classVariances)),
          gammas(means.size(), gamma),
          marginals(int(means.size()), input.size(), 42.0),
          likelihoods(int(means.size()), input.size(), 42.0)
    {
    }

    // Labels, tables and generator are changed in place, so a second run() on the same Call goes
    // on from where the first one ended.
    void run(ZoZerTask& task, int width, int height, double beta)
    {
        task.mpm<unsigned char, unsigned char>(input.data(), labels.data(), marginals.data(),
                                               likelihoods.data(), beta, gammas.data(),
                                               means.data(), variances.data(), unsigned(width),
                                               unsigned(height), generator);
    }

    Bytes input;
    Bytes labels;
    std::vector<double> means;
    std::vector<double> variances;
    std::vector<double> gammas;
    Table marginals;
    Table likelihoods;
    // Starts at Random::DefaultSeed; tests that want another point in the sequence skip ahead
    // first.
    Random generator;
};

// With two EM iterations a single call covers half of the run, so its progress ends at 50 and not
// at 100.
void configure(ZoZerTask& task, int classes, int sweeps, int threads)
{
    task.setNumberOfClasses(classes);
    task.setMpmIterations(sweeps);
    task.setEmIterations(2);
    task.setThreads(threads);
    task.startProgress();
}

} // namespace

class TestZoZerTaskMpm final : public QObject
{
    Q_OBJECT

private slots:
    // One call on the caller's tables against the literal transcription,
    // from a generator state well past the seed. The shapes put pixels in
    // corners, on edges and alone (1 x 1), and rows wide enough to share
    // among three threads; the models cover class counts beyond the packed
    // neighbour counts, posteriors that underflow to 0 or overflow to
    // infinity, a class of variance 0 (NaN likelihoods), and labels that
    // belong to no class.
    void sweepsMatchTheReference_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("sweeps");
        QTest::addColumn<double>("beta");
        QTest::addColumn<double>("gamma");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("degenerate");
        QTest::addColumn<bool>("strayLabels");
        // clang-format off
        QTest::newRow("1x1")               << 1   << 1  << 3   << 4   << 0.7  << 0.0    << 1 << false << false;
        QTest::newRow("2x2 corners")       << 2   << 2  << 2   << 3   << 1.5  << 0.0    << 1 << false << false;
        QTest::newRow("single row")        << 23  << 1  << 4   << 2   << 1.5  << 0.25   << 2 << false << false;
        QTest::newRow("single column")     << 1   << 17 << 5   << 3   << 0.3  << 0.0    << 2 << false << false;
        QTest::newRow("13x11 beta 0")      << 13  << 11 << 2   << 5   << 0.0  << 0.1    << 1 << false << false;
        QTest::newRow("30x30 beta 12")     << 30  << 30 << 2   << 3   << 12.0 << 0.0    << 3 << false << false;
        // e^-800 is below the smallest positive double, about e^-745, and the e^800 of the next
        // row is above the largest, about e^709.8.
        QTest::newRow("underflow")         << 9   << 7  << 3   << 2   << 0.5  << 800.0  << 1 << false << false;
        QTest::newRow("overflow")          << 9   << 7  << 3   << 2   << 0.5  << -800.0 << 1 << false << false;
        QTest::newRow("variance 0")        << 11  << 6  << 3   << 3   << 2.0  << 0.0    << 1 << true  << false;
        QTest::newRow("stray labels")      << 19  << 8  << 4   << 2   << 5.5  << -3.0   << 2 << false << true;
        QTest::newRow("16 classes")        << 12  << 6  << 16  << 2   << 1.0  << 0.0    << 1 << false << true;
        QTest::newRow("17 classes")        << 12  << 6  << 17  << 2   << 1.0  << 0.0    << 2 << false << true;
        QTest::newRow("255 classes")       << 7   << 5  << 255 << 2   << 1.0  << 0.0    << 1 << false << true;
        QTest::newRow("wide rows")         << 600 << 7  << 3   << 3   << 2.5  << 0.0    << 3 << false << false;
        QTest::newRow("wide rows, 6")      << 600 << 5  << 6   << 2   << 0.8  << 2.5    << 3 << false << true;
        // A label can win a pixel up to 300 times here, more than a single byte can count.
        QTest::newRow("300 sweeps")        << 5   << 3  << 2   << 300 << 0.9  << 0.0    << 1 << false << false;
        // clang-format on
    }

    void sweepsMatchTheReference()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, classes);
        QFETCH(int, sweeps);
        QFETCH(double, beta);
        QFETCH(double, gamma);
        QFETCH(int, threads);
        QFETCH(bool, degenerate);
        QFETCH(bool, strayLabels);

        // The seed depends on the shape and class count alone, so a row gives the same data each
        // time. The underflow and overflow rows share all three numbers, and so differ in nothing
        // but the sign of gamma.
        FixtureRandom random(std::uint32_t(width * 7919 + height * 104729 + classes));
        const Bytes input = makeImage(random, width, height);
        Bytes labels(input.size());
        // Draws start labels from 0 up to and including classes, or from the whole byte range when
        // strayLabels is set.
        for (auto& v : labels)
            v = std::uint8_t(random.below(strayLabels ? 256 : classes + 1));
        std::vector<double> means;
        std::vector<double> variances;
        for (int l = 0; l < classes; ++l) {
            // Means lie between 0.0 and 255.9, variances between 0.5 and 2000.4, so a variance of
            // 0 comes from the degenerate row alone.
            means.push_back(random.below(2560) / 10.0);
            variances.push_back(0.5 + random.below(20000) / 10.0);
        }
        if (degenerate)
            variances[1] = 0.0;
        Call call(input, labels, means, variances, gamma);
        call.generator.skip(1000 + std::uint64_t(random.below(100000)));
        // Read after the skip, so the reference starts at the same point of the random sequence as
        // the sampler. The reference moves this copy on as it draws.
        std::int64_t state = call.generator.state();
        // The reference works in place as well, so it needs its own copy of the start labels.
        Bytes expectedLabels = labels;
        Rows expectedMarginals(std::size_t(classes), std::vector<double>(input.size()));
        Reference::sample(input, expectedLabels, expectedMarginals, beta, call.gammas, means,
                          variances, width, height, sweeps, state);

        ZoZerTask task;
        configure(task, classes, sweeps, threads);
        // Connected after configure() has called startProgress(), so what it records comes from
        // the sampling call.
        TaskRecorder recorder;
        recorder.connectTask(&task);
        call.run(task, width, height, beta);

        QVERIFY(call.labels == expectedLabels);
        QVERIFY(sameBits(call.marginals.rows, expectedMarginals));
        QVERIFY(sameBits(call.likelihoods.rows, likelihoodsOf(input, means, variances)));
        // Equal states show that both drew equally far into the sequence. One draw more or less
        // would shift the results of a following call even if this one matched.
        QCOMPARE(call.generator.state(), state);
        QCOMPARE(task.getCurrentIteration(), sweeps);
        // One report for each sweep, even where the percentage stands still: the 300 sweeps are
        // half of 600, so values repeat.
        QCOMPARE(recorder.progress().size(), sweeps);
        QVERIFY(call.input == input);
    }

    // Driven as a run drives it: startProgress(), then one call per EM
    // iteration. The values and counters follow the sweeps of the whole
    // run, not of one call.
    void progressAcrossCalls_data()
    {
        QTest::addColumn<int>("em");
        QTest::addColumn<int>("mpm");
        QTest::addColumn<QList<int>>("expected");
        // Without the 0 that a full run reports first, since the recorder is connected after
        // startProgress().
        QList<int> quarters;
        for (int v = 4; v <= 100; v += 4)
            quarters << v;
        QTest::newRow("25 sweeps") << 5 << 5 << quarters;
        QTest::newRow("3 sweeps") << 1 << 3 << QList<int>{33, 66, 100};
        QTest::newRow("7 sweeps") << 7 << 1 << QList<int>{14, 28, 42, 57, 71, 85, 100};
    }

    void progressAcrossCalls()
    {
        QFETCH(int, em);
        QFETCH(int, mpm);
        QFETCH(QList<int>, expected);
        // Six pixels, used as 3 x 2. The same Call serves every iteration, so labels and generator
        // carry over between calls as the counters do.
        Call call({10, 200, 30, 180, 0, 90}, Bytes(6, 1), {40.0, 170.0}, {300.0, 500.0});
        ZoZerTask task;
        task.setNumberOfClasses(2);
        task.setEmIterations(em);
        task.setMpmIterations(mpm);
        // Called once, ahead of the loop; inside it, the count would start again with each call.
        task.startProgress();
        TaskRecorder recorder;
        recorder.connectTask(&task);
        for (int k = 0; k < em; ++k) {
            call.run(task, 3, 2, 1.0);
            // With 5 sweeps per call the counter reads 5, 10, 15, 20 and 25.
            QCOMPARE(task.getCurrentIteration(), (k + 1) * mpm);
        }
        QCOMPARE(recorder.progress(), expected);
        // Nothing but progress is reported: the messages and the end of a run belong to run(), not
        // to the sampler.
        QCOMPARE(recorder.events.size(), expected.size());
        QCOMPARE(task.getTotalIterations(), em * mpm);
    }

    // Calls that sample nothing: with no sweep the likelihoods are still
    // filled and every marginal is 0 / 0; with no pixel the sweeps are still
    // counted. Neither draws a number.
    void callsWithoutSampling_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("sweeps");
        QTest::newRow("no sweep") << 4 << 3 << 0;
        QTest::newRow("no pixel") << 0 << 5 << 3;
    }

    void callsWithoutSampling()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, sweeps);
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        Call call(Bytes(pixels, 77), Bytes(pixels, 2), {20.0, 80.0, 200.0}, {30.0, 40.0, 50.0});
        // Moves off the seed, so a call that reset the generator would be noticed as well as one
        // that drew from it.
        call.generator.skip(5);
        const std::int64_t state = call.generator.state();

        ZoZerTask task;
        configure(task, 3, sweeps, 0);
        TaskRecorder recorder;
        recorder.connectTask(&task);
        call.run(task, width, height, 1.0);

        QCOMPARE(call.generator.state(), state);
        QVERIFY(call.labels == Bytes(pixels, 2));
        QCOMPARE(task.getCurrentIteration(), sweeps);
        // With no sweep the whole run has 2 * 0 = 0 sweeps, and no percentage may be formed from
        // that total.
        QCOMPARE(recorder.progress().size(), sweeps);
        QVERIFY(
            sameBits(call.likelihoods.rows, likelihoodsOf(call.input, call.means, call.variances)));
        // 3 * 12 = 36 values in the row without sweeps. In the row without pixels the tables are
        // empty and the loop has nothing to check.
        for (const auto& row : call.marginals.rows)
            for (const double m : row)
                QVERIFY(std::isnan(m));
    }

    // A class count that no run accepts, or a negative number of sweeps:
    // the call leaves everything as it was.
    void refusedCallsChangeNothing_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("sweeps");
        QTest::newRow("no class") << 0 << 2;
        QTest::newRow("negative class count") << -1 << 2;
        // 255 classes still sample in sweepsMatchTheReference(), so 256 is the first count too
        // high for the sampler; run() itself stops at 99.
        QTest::newRow("256 classes") << 256 << 2;
        QTest::newRow("negative sweeps") << 2 << -1;
    }

    void refusedCallsChangeNothing()
    {
        QFETCH(int, classes);
        QFETCH(int, sweeps);
        // The tables have two rows whatever class count the task is given. The refusal therefore
        // has to come before the first access, or 256 classes would read far past the two row
        // pointers.
        Call call({5, 60, 120, 250}, {0, 1, 1, 0}, {50.0, 200.0}, {100.0, 100.0});
        ZoZerTask task;
        configure(task, classes, sweeps, 1);
        TaskRecorder recorder;
        recorder.connectTask(&task);
        call.run(task, 2, 2, 1.0);

        QVERIFY(call.labels == Bytes({0, 1, 1, 0}));
        // 42.0 is the fill that Call gives its tables, so even a table that was merely cleared
        // would show.
        QVERIFY(sameBits(call.marginals.rows, Rows(2, std::vector<double>(4, 42.0))));
        QVERIFY(sameBits(call.likelihoods.rows, Rows(2, std::vector<double>(4, 42.0))));
        // This Call did not skip ahead, so an unused generator still holds its seed.
        QCOMPARE(call.generator.state(), Random::DefaultSeed);
        QCOMPARE(task.getCurrentIteration(), 0);
        QVERIFY(recorder.events.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestZoZerTaskMpm)
#include "tst_zozertaskmpm.moc"
