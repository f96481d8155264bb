#include "internal/MpmWorkspace.h"
#include "kernel/GaussianLikelihood.h"
#include "kernel/ParameterTable.h"
#include "kernel/Random.h"
#include "kernel/RunMemory.h"
#include "kernel/SegmentationKernel.h"
#include "reference/FixtureRandom.h"
#include "support/ForkedChild.h"
#include "support/GoldenCases.h"
#include "support/SweepCanceller.h"

#include <QtTest>

#include <sys/resource.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

SegmentationParameters parameters(float beta, float gamma, int em, int mpm, int classes)
{
    return runParameters(beta, gamma, em, mpm, classes);
}

VolumeParameters field(int neighbours, double weight)
{
    VolumeParameters volume;
    volume.neighbours = neighbours;
    volume.outOfPlaneWeight = weight;
    return volume;
}

// Blocks of a few gray levels that run across the pages, with noise and a
// few zero voxels: regions of one class as well as boundaries.
Bytes blockVolume(int width, int height, int depth, std::uint32_t seed)
{
    FixtureRandom random(seed);
    Bytes volume(std::size_t(width) * std::size_t(height) * std::size_t(depth));
    std::size_t i = 0;
    for (int z = 0; z < depth; ++z)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x, ++i) {
                const int level = 40 + 60 * ((x / 37 + y / 5 + z / 3) % 3);
                volume[i] = static_cast<unsigned char>(
                    std::clamp(level + random.below(41) - 20, 1, 255));
            }
    for (int k = 0; k < 20; ++k)
        volume[std::size_t(random.below(int(volume.size())))] = 0;
    return volume;
}

// The neighbourhoods with the summed counts (weight 1) and with a digit per
// pair of counts (a fraction).
void addFieldRows()
{
    QTest::addColumn<int>("neighbours");
    QTest::addColumn<double>("weight");
    for (const int neighbours : {6, 18, 26})
        for (const double weight : {1.0, 0.6})
            QTest::addRow("%d neighbours, w_z %g", neighbours, weight) << neighbours << weight;
}

} // namespace

class TestVolumeSegmentation final : public QObject
{
    Q_OBJECT

private slots:
    void goldenCasesAsOnePage_data() { GoldenData::addTestRows(); }

    // A volume of one page gives the image's result, whatever the field,
    // through the volume's own tables and sweeps.
    void goldenCasesAsOnePage()
    {
        QFETCH(GoldenCase, golden);
        const GoldenRun loaded = GoldenData::load(golden);
        QVERIFY(loaded.isValid());
        SegmentationParameters run = loaded.parameters;
        for (const int neighbours : {6, 18, 26}) {
            for (const double weight : {1.0, 0.37}) {
                for (const int threads : {1, 2, 8, 16}) {
                    run.threads = threads;
                    QByteArray output = loaded.seed;
                    int sampled = 0;
                    SegmentationCallbacks callbacks;
                    callbacks.afterSampling = [&](int, const MpmWorkspace& tables) {
                        sampled += tables.volume() != nullptr ? 1 : 0;
                    };
                    const SegmentationOutcome outcome = SegmentationKernel::segmentVolume(
                        loaded.inputBytes(), reinterpret_cast<unsigned char*>(output.data()),
                        loaded.input.width, loaded.input.height, 1, run, field(neighbours, weight),
                        callbacks);
                    const QByteArray where = QByteArray::number(neighbours) + " neighbours, w_z "
                        + QByteArray::number(weight) + ", threads " + QByteArray::number(threads);
                    QVERIFY2(outcome.finished(), where);
                    QVERIFY2(sampled == golden.emIterations, where);
                    QVERIFY2(output == loaded.expected.pixels, where);
                }
            }
        }
    }

    void threadCountsGiveOneResult_data() { addFieldRows(); }

    // A volume wide enough for sixteen threads to share every sweep (16
    // chunks of columns a row), with two and three classes (threshold
    // table), five (uniform table) and seventeen: labels, means and
    // variances the same on 1, 2, 8 and 16 threads.
    void threadCountsGiveOneResult()
    {
        QFETCH(int, neighbours);
        QFETCH(double, weight);
        const int width = 2100;
        const int height = 9;
        const int depth = 5;
        const Bytes input = blockVolume(width, height, depth, 17);
        for (const int classes : {2, 3, 5, 17}) {
            SegmentationParameters run = parameters(1.5f, 0.1f, 3, 3, classes);
            Bytes first;
            SegmentationOutcome firstOutcome;
            for (const int threads : {1, 2, 8, 16}) {
                run.threads = threads;
                Bytes output = input;
                const SegmentationOutcome outcome =
                    SegmentationKernel::segmentVolume(input.data(), output.data(), width, height,
                                                      depth, run, field(neighbours, weight));
                const QByteArray where = "classes " + QByteArray::number(classes) + ", threads "
                    + QByteArray::number(threads);
                QVERIFY2(outcome.finished(), where);
                if (threads == 1) {
                    first = output;
                    firstOutcome = outcome;
                    continue;
                }
                QVERIFY2(output == first, where);
                QVERIFY2(outcome.means == firstOutcome.means, where);
                QVERIFY2(outcome.variances == firstOutcome.variances, where);
            }
        }
    }

    // A 3 x 3 x 3 volume whose every voxel but the centre has a gray value
    // that decides its class beyond any smoothing (28: class 0, 228: class
    // 1) and whose seed is 0, so that no label is drawn and every later
    // voxel starts in its class: in every sweep the centre (gray 59, between
    // the two means) sees the bright voxels 0, 4, 8 of the first page and 10
    // of its own in class 1 and all others in class 0. Its disagreeing
    // neighbours per class are counted here by hand, its posteriors formed
    // from them, and over 200 sweeps (one EM iteration) its count of each
    // class must be that of its draws below and above the first class's
    // share.
    void handCheckedTinyVolume_data()
    {
        QTest::addColumn<int>("neighbours");
        QTest::addColumn<double>("weight");
        QTest::addColumn<float>("beta");
        // Disagreeing in-plane and out-of-plane neighbours of class 0 and
        // of class 1.
        QTest::addColumn<int>("in0");
        QTest::addColumn<int>("out0");
        QTest::addColumn<int>("in1");
        QTest::addColumn<int>("out1");
        // 26: all of pages 0 and 2; 18: the plus 1, 3, 4, 5, 7 of page 0
        // and its likes of page 2; 6: voxels 4 and 22.
        QTest::newRow("26, w_z 1") << 26 << 1.0 << 0.05f << 1 << 3 << 7 << 15;
        QTest::newRow("26, w_z 0.5") << 26 << 0.5 << 0.1f << 1 << 3 << 7 << 15;
        QTest::newRow("18, w_z 1") << 18 << 1.0 << 0.05f << 1 << 1 << 7 << 9;
        QTest::newRow("18, w_z 0.3") << 18 << 0.3 << 0.1f << 1 << 1 << 7 << 9;
        QTest::newRow("6, w_z 1") << 6 << 1.0 << 0.1f << 1 << 1 << 7 << 1;
        QTest::newRow("6, w_z 2.5") << 6 << 2.5 << 0.1f << 1 << 1 << 7 << 1;
    }

    void handCheckedTinyVolume()
    {
        QFETCH(int, neighbours);
        QFETCH(double, weight);
        QFETCH(float, beta);
        QFETCH(int, in0);
        QFETCH(int, out0);
        QFETCH(int, in1);
        QFETCH(int, out1);
        constexpr int Centre = 13;
        constexpr int Sweeps = 200;
        Bytes input(27, 28);
        for (const int bright : {0, 4, 8, 10})
            input[std::size_t(bright)] = 228;
        input[Centre] = 59;

        // The initial model, by its definition: the mean and deviation of
        // the 27 gray values, means half a deviation either side, variance
        // 20.
        std::int64_t sum = 0;
        std::int64_t squares = 0;
        for (const unsigned char v : input) {
            sum += v;
            squares += std::int64_t(v) * v;
        }
        const double mu = double(sum) / 27.0;
        const double sigma = std::sqrt((double(squares) - double(sum) * mu) / 27.0);
        const double means[2] = {(1.0 * sigma) * (-0.5) + mu, (1.0 * sigma) * 0.5 + mu};
        double e[2];
        const int disagreeing[2][2] = {{in0, out0}, {in1, out1}};
        for (int l = 0; l < 2; ++l) {
            const double weighted = double(disagreeing[l][0]) + weight * double(disagreeing[l][1]);
            const double likelihood = GaussianLikelihood(means[l], 20.0).at(59.0);
            e[l] = std::exp((likelihood - weighted * double(beta)) - 0.0);
        }
        const double total = 0.0 + e[0] + e[1];
        const double share = 0.0 + e[0] / total;
        QVERIFY(share > 0.05 && share < 0.95);

        // The centre's draw is draw 14 of every sweep of 27.
        Random random(Random::DefaultSeed);
        int expected[2] = {0, 0};
        for (int s = 0; s < Sweeps; ++s) {
            double u = 0.0;
            for (int i = 0; i <= Centre; ++i)
                u = random.next();
            for (int i = Centre + 1; i < 27; ++i)
                random.next();
            expected[0] += u <= share ? 1 : 0;
            expected[1] += u >= share && share + e[1] / total >= u ? 1 : 0;
        }

        bool othersFixed = true;
        double marginals[2] = {-1.0, -1.0};
        SegmentationCallbacks callbacks;
        callbacks.afterSampling = [&](int, const MpmWorkspace& tables) {
            for (int l = 0; l < 2; ++l)
                marginals[l] = tables.marginal(l, Centre);
            for (std::size_t i = 0; i < 27; ++i) {
                if (i != Centre)
                    othersFixed = othersFixed && tables.marginal(input[i] == 228 ? 1 : 0, i) == 1.0;
            }
        };
        Bytes output(27, 0);
        const SegmentationOutcome outcome = SegmentationKernel::segmentVolume(
            input.data(), output.data(), 3, 3, 3, parameters(beta, 0.0f, 1, Sweeps, 2),
            field(neighbours, weight), callbacks);
        QVERIFY(outcome.finished());
        QVERIFY(othersFixed);
        QCOMPARE(marginals[0], double(expected[0]) / double(Sweeps));
        QCOMPARE(marginals[1], double(expected[1]) / double(Sweeps));
    }

    // Cancelled from another thread while the members sweep (a sweep of
    // the first EM iteration, whose labels may still be of no class, or a
    // later one): the run stops within the sweep, no further one begins and
    // the output comes back as it was. With one thread the cancel is seen
    // at a row's start.
    void cancelDuringASweepRestoresTheOutput_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("trigger");
        for (const int threads : {1, 3, 16})
            for (const int trigger : {2, 12})
                QTest::addRow("%d threads, sweep %d", threads, trigger) << threads << trigger;
    }

    void cancelDuringASweepRestoresTheOutput()
    {
        QFETCH(int, threads);
        QFETCH(int, trigger);
        const int width = 2000;
        const int height = 30;
        const int depth = 12;
        const Bytes input = blockVolume(width, height, depth, 5);
        Bytes output = input;

        SweepCanceller canceller(trigger);
        SegmentationParameters run = parameters(5.5f, 0.1f, 5, 5, 3);
        run.threads = threads;
        const SegmentationOutcome outcome =
            SegmentationKernel::segmentVolume(input.data(), output.data(), width, height, depth,
                                              run, VolumeParameters(), canceller.callbacks());
        canceller.finish();
        QVERIFY(outcome.cancelled());
        QVERIFY(canceller.lastSweep() == trigger || canceller.lastSweep() == trigger + 1);
        QCOMPARE(output, input);
    }

    // The tables of this volume need about 1.3 GB (a byte per class and
    // voxel, and the labels); the child's address space is capped well
    // below that, so the allocation really fails.
    void outOfMemoryFailsTheRunAndKeepsTheOutput()
    {
        if (!ForkedChild::canRunOutOfMemory())
            QSKIP(ForkedChild::CannotRunOutOfMemory);
        const int code = ForkedChild::run([] {
            const int width = 1000;
            const int height = 1000;
            const int depth = 120;
            const Bytes input(std::size_t(width) * height * depth, 100);
            Bytes output = input;
            if (!ForkedChild::limit(RLIMIT_AS, ForkedChild::addressSpaceSize() + (512ull << 20)))
                return 2;
            const SegmentationOutcome outcome =
                SegmentationKernel::segmentVolume(input.data(), output.data(), width, height, depth,
                                                  parameters(5.5f, 0.1f, 5, 5, 10));
            if (!outcome.failed()
                || outcome.message != SegmentationKernel::VolumeOutOfMemoryMessage)
                return 3;
            return output == input ? 0 : 4;
        });
        QCOMPARE(code, 0);
    }

    void refusedRequestsWriteNothing_data()
    {
        QTest::addColumn<int>("side"); // every side of the volume
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("neighbours");
        QTest::addColumn<double>("weight");
        QTest::addColumn<QString>("message");
        const double infinity = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("no page") << 4 << 0 << 2 << 26 << 1.0
                                 << QString(SegmentationKernel::NoInputMessage);
        SegmentationParameters noClass;
        noClass.numberOfClasses = 0;
        QTest::newRow("no class") << 4 << 3 << 0 << 26 << 1.0
                                  << QString::fromStdString(ParameterTable::check(noClass));
        QTest::newRow("8 neighbours")
            << 4 << 3 << 2 << 8 << 1.0 << QString(SegmentationKernel::NeighbourhoodMessage);
        QTest::newRow("negative weight")
            << 4 << 3 << 2 << 26 << -0.5 << QString(SegmentationKernel::OutOfPlaneWeightMessage);
        QTest::newRow("infinite weight") << 4 << 3 << 2 << 18 << infinity
                                         << QString(SegmentationKernel::OutOfPlaneWeightMessage);
        QTest::newRow("NaN weight")
            << 4 << 3 << 2 << 6 << nan << QString(SegmentationKernel::OutOfPlaneWeightMessage);
        // More voxels, or bytes of tables, than 64 bits count: refused
        // before any allocation.
        QTest::newRow("voxels beyond 64 bits")
            << INT_MAX << INT_MAX << 2 << 26 << 1.0
            << QString(SegmentationKernel::VolumeOutOfMemoryMessage);
        QTest::newRow("tables beyond 64 bits")
            << INT_MAX << 1 << 99 << 26 << 1.0
            << QString(SegmentationKernel::VolumeOutOfMemoryMessage);
    }

    void refusedRequestsWriteNothing()
    {
        QFETCH(int, side);
        QFETCH(int, depth);
        QFETCH(int, classes);
        QFETCH(int, neighbours);
        QFETCH(double, weight);
        QFETCH(QString, message);
        const Bytes input(64, 100);
        Bytes output = input;
        const SegmentationOutcome outcome = SegmentationKernel::segmentVolume(
            input.data(), output.data(), side, side, depth, parameters(5.5f, 0.1f, 5, 5, classes),
            field(neighbours, weight));
        QVERIFY(outcome.failed());
        QCOMPARE(QString::fromStdString(outcome.message), message);
        QCOMPARE(output, input);
    }

    void memoryRuleCoversTheTables_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("sweeps");
        QTest::newRow("2 x 2 pages, 3 classes") << 2 << 2 << 40 << 3 << 5;
        QTest::newRow("one page") << 64 << 48 << 1 << 2 << 5;
        QTest::newRow("300 sweeps") << 16 << 9 << 7 << 5 << 300;
        QTest::newRow("99 classes") << 40 << 30 << 20 << 99 << 5;
    }

    // The label grid and the sweep counts, the tables that grow with the
    // volume, stay within the rule that callers size their runs by.
    void memoryRuleCoversTheTables()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, depth);
        QFETCH(int, classes);
        QFETCH(int, sweeps);
        const VolumeField shape(VolumeParameters{}, std::size_t(width), std::size_t(height),
                                std::size_t(depth));
        const MpmWorkspace tables(classes, shape, sweeps);
        const std::size_t voxels = tables.pixelCount();
        QCOMPARE(voxels, std::size_t(width) * std::size_t(height) * std::size_t(depth));
        const std::size_t counts = tables.counts().bytes();
        const std::size_t labels = tables.labels().bytes() - LabelGrid::Padding;
        QVERIFY(counts + labels <= RunMemory::tableBytesPerVoxel(classes) * voxels);
        QVERIFY(RunMemory::runBytesPerVoxel(classes) == RunMemory::tableBytesPerVoxel(classes) + 2);
    }
};

QTEST_GUILESS_MAIN(TestVolumeSegmentation)
#include "tst_volumesegmentation.moc"
