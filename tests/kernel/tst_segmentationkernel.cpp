#include "internal/EmUpdate.h"
#include "internal/InitialEstimates.h"
#include "internal/MpmWorkspace.h"
#include "kernel/ClassCounts.h"
#include "kernel/GrayMapping.h"
#include "kernel/ParameterTable.h"
#include "kernel/SegmentationKernel.h"
#include "reference/ReferenceSegmentation.h"
#include "support/GoldenCases.h"
#include "support/SweepCanceller.h"

#include <QtTest>

#include <atomic>
#include <cmath>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

SegmentationParameters parameters(float beta, float gamma, int em, int mpm, int classes)
{
    return runParameters(beta, gamma, em, mpm, classes);
}

// Left half one gray level, right half another.
Bytes twoLevelImage(int width, int height, unsigned char left, unsigned char right)
{
    Bytes image(std::size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = std::size_t(y) * std::size_t(width) + std::size_t(x);
            image[at] = x < width / 2 ? left : right;
        }
    return image;
}

// Many gray levels, smooth enough that several classes stay populated.
Bytes rampImage(int width, int height)
{
    Bytes image(std::size_t(width * height));
    // The values run from 1 to 254, so no pixel is 0 and none is left out as masked. In an image
    // 23 wide, pixel 23 gives (851 + 11) % 254 = 100 and so gray 101.
    for (int i = 0; i < width * height; ++i)
        image[std::size_t(i)] = static_cast<unsigned char>(1 + (i * 37 + (i / width) * 11) % 254);
    return image;
}

// Segments a 320 x 240 ramp, large enough for every step to share out its
// work, with p on one thread and on threads: the labels, means and
// variances must be the same.
void compareWithOneThread(SegmentationParameters p, int threads)
{
    const int width = 320;
    const int height = 240;
    const Bytes input = rampImage(width, height);
    p.threads = 1;
    // The run overwrites its output, so both runs start from their own copy of the same image.
    Bytes alone = input;
    const SegmentationOutcome expected = SegmentationKernel::segment(input.data(), alone.data(),
                                                                     width, height, p);
    QVERIFY(expected.finished());
    p.threads = threads;
    Bytes shared = input;
    const SegmentationOutcome outcome = SegmentationKernel::segment(input.data(), shared.data(),
                                                                    width, height, p);
    QVERIFY(outcome.finished());
    QCOMPARE(shared, alone);
    QCOMPARE(outcome.means, expected.means);
    QCOMPARE(outcome.variances, expected.variances);
}

// The gray values that a run with this many classes may write.
QSet<int> classGrays(int classes)
{
    // Labels spread evenly from 0 to 255 with integer division: 3 classes give 0, 127 and 255. For
    // a single class the loop does not run, which also avoids dividing by classes - 1 = 0.
    QSet<int> grays{0};
    for (int l = 1; l < classes; ++l)
        grays.insert(l * 255 / (classes - 1));
    return grays;
}

} // namespace

class TestSegmentationKernel final : public QObject
{
    Q_OBJECT

private slots:
    void goldenCases_data() { GoldenData::addTestRows(); }

    // Every golden case, with one thread and with several (more than some
    // of the images have rows).
    void goldenCases()
    {
        QFETCH(GoldenCase, golden);
        const GoldenRun loaded = GoldenData::load(golden);
        QVERIFY(loaded.isValid());
        SegmentationParameters run = loaded.parameters;
        for (const int threads : {1, 2, 3, 4, 5, 8, 16}) {
            run.threads = threads;
            QByteArray output = loaded.seed;
            const SegmentationOutcome outcome = SegmentationKernel::segment(
                loaded.inputBytes(), reinterpret_cast<unsigned char*>(output.data()),
                loaded.input.width, loaded.input.height, run);
            QVERIFY2(outcome.finished(), qPrintable(QStringLiteral("threads %1").arg(threads)));
            QVERIFY2(output == loaded.expected.pixels,
                     qPrintable(QStringLiteral("threads %1").arg(threads)));
            // The classes counted as the result was written are those of
            // the result.
            const ClassCounts counted = SegmentationKernel::countClasses(
                loaded.inputBytes(), reinterpret_cast<const unsigned char*>(output.constData()),
                std::size_t(output.size()), run.numberOfClasses);
            QCOMPARE(outcome.classCounts.pixels, counted.pixels);
            QCOMPARE(outcome.classCounts.nonZeroPixels, counted.nonZeroPixels);
            QCOMPARE(outcome.classCounts.total, counted.total);
            QCOMPARE(outcome.classCounts.nonZeroTotal, counted.nonZeroTotal);
            QCOMPARE(outcome.classCounts.grays, counted.grays);
        }
        // Seeded from the input itself, the output need hold nothing.
        if (golden.seedPath.isEmpty()) {
            run.threads = 3;
            QByteArray output(loaded.seed.size(), '\x5a');
            QVERIFY(SegmentationKernel::segment(loaded.inputBytes(), loaded.inputBytes(),
                                                reinterpret_cast<unsigned char*>(output.data()),
                                                loaded.input.width, loaded.input.height, run)
                        .finished());
            QCOMPARE(output, loaded.expected.pixels);
        }
    }

    // The second run must not see anything that the first one left behind, such as a random state
    // that has moved on.
    void sameArgumentsGiveSameResult()
    {
        const Bytes input = rampImage(23, 17);
        Bytes first = input;
        Bytes second = input;
        const SegmentationParameters p = parameters(1.5f, 0.1f, 3, 4, 3);
        const SegmentationOutcome a = SegmentationKernel::segment(input.data(), first.data(), 23,
                                                                  17, p);
        const SegmentationOutcome b = SegmentationKernel::segment(input.data(), second.data(), 23,
                                                                  17, p);
        QCOMPARE(first, second);
        QCOMPARE(a.means, b.means);
        QCOMPARE(a.variances, b.variances);
    }

    void moreThreadsThanAJobShares_data()
    {
        QTest::addColumn<int>("classes");
        for (const int classes : {2, 3, 6})
            QTest::addRow("L%d", classes) << classes;
    }

    // More threads than the threshold table (16 at most) and the gray
    // mapping (one per 64 rows) take: the members without a share must do
    // nothing, and the result is that of one thread.
    void moreThreadsThanAJobShares()
    {
        QFETCH(int, classes);
        // At one thread per 64 rows, the 240 rows of the test image occupy at most 4 of the 24
        // threads in the gray mapping, and the threshold table at most 16.
        compareWithOneThread(parameters(1.5f, 0.1f, 2, 2, classes), 24);
    }

    void teamUpdatesMatchOneThread_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<int>("threads");
        QTest::newRow("L2, 4 threads") << 2 << 4;
        QTest::newRow("L2, 7 threads") << 2 << 7;
        QTest::newRow("L3, 4 threads") << 3 << 4;
        QTest::newRow("L3, 6 threads") << 3 << 6;
        QTest::newRow("L3, 16 threads") << 3 << 16;
    }

    // With more threads than classes, the EM updates after the first share
    // each class's sum of squared deviations among several threads:
    // over a run of several updates, the result is that of one thread.
    void teamUpdatesMatchOneThread()
    {
        QFETCH(int, classes);
        QFETCH(int, threads);
        // Six EM iterations, because the sharing starts only after the first update. A sum that
        // was added up in another order could differ in its last bits and would then show in the
        // means, variances or labels.
        compareWithOneThread(parameters(1.5f, 0.1f, 6, 3, classes), threads);
    }

    // No pixel counts for the EM update, so every class is empty from the
    // first update on; nothing may start to move.
    void allZeroImageStaysZero_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        // A row has to supply exactly the type of its column, so the values below are written as
        // 5.5f and 0.0f; a plain 5.5 is a double and would be refused.
        QTest::addColumn<float>("beta");
        QTest::addColumn<int>("classes");
        QTest::newRow("6 x 5, defaults") << 6 << 5 << 5.5f << 2;
        QTest::newRow("6 x 5, no smoothing") << 6 << 5 << 0.0f << 3;
        QTest::newRow("1 x 1") << 1 << 1 << 5.5f << 4;
    }

    void allZeroImageStaysZero()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(float, beta);
        QFETCH(int, classes);
        const Bytes input(std::size_t(width * height), 0);
        // The starting labels are all 0 as well, and 0 must still be there after five rounds of
        // updates and sampling on empty classes.
        Bytes output = input;
        const SegmentationOutcome outcome = SegmentationKernel::segment(
            input.data(), output.data(), width, height, parameters(beta, 0.1f, 5, 5, classes));
        QVERIFY(outcome.finished());
        QCOMPARE(output, input);
    }

    // More than sixteen classes, up to the most a run takes: every table
    // is sized from the count.
    void manyClassesMatchTheReference_data()
    {
        QTest::addColumn<int>("classes");
        QTest::newRow("17") << 17;
        QTest::newRow("40") << 40;
        QTest::newRow("99") << 99;
    }

    void manyClassesMatchTheReference()
    {
        QFETCH(int, classes);
        const int width = 19;
        const int height = 13;
        const Bytes input = rampImage(width, height);
        Bytes output = input;
        const SegmentationParameters run = parameters(0.5f, 0.1f, 3, 2, classes);
        const Reference::Result expected = Reference::segment(input, input, width, height, run);
        const SegmentationOutcome outcome = SegmentationKernel::segment(input.data(), output.data(),
                                                                        width, height, run);
        QVERIFY(outcome.finished());
        QCOMPARE(output, expected.output);
        // Each class has its mean and variance in the outcome, including those that ended without
        // pixels.
        QCOMPARE(int(outcome.means.size()), classes);
        QCOMPARE(int(outcome.variances.size()), classes);
        const QSet<int> grays = classGrays(classes);
        for (unsigned char v : output)
            QVERIFY2(grays.contains(v), "a gray value that is no class's");
    }

    void grayMapping_data()
    {
        QTest::addColumn<int>("classes");
        QTest::addColumn<QByteArray>("labels");
        QTest::addColumn<QByteArray>("expected");
        // The byte count is passed along because the arrays begin with a zero byte, which would
        // otherwise end them at once. The highest label in the first three rows equals the number
        // of classes; it must get the same gray as the last class.
        QTest::newRow("two classes and left-over")
            << 2 << QByteArray("\0\1\2", 3) << QByteArray("\0\xff\xff", 3);
        QTest::newRow("three classes")
            << 3 << QByteArray("\0\1\2\3", 4) << QByteArray("\0\x7f\xff\xff", 4);
        QTest::newRow("four classes")
            << 4 << QByteArray("\0\1\2\3\4", 5) << QByteArray("\0\x55\xaa\xff\xff", 5);
        QTest::newRow("one class") << 1 << QByteArray("\0\1\0\1", 4) << QByteArray(4, '\0');
    }

    void grayMapping()
    {
        QFETCH(int, classes);
        QFETCH(QByteArray, labels);
        QFETCH(QByteArray, expected);
        // The same buffer is passed as source and target, so the mapping has to work in place,
        // reading each label before its gray value replaces it.
        unsigned char* bytes = reinterpret_cast<unsigned char*>(labels.data());
        SegmentationKernel::mapLabelsToGray(bytes, bytes, std::size_t(labels.size()), classes);
        QCOMPARE(labels, expected);
    }

    void singleEmIterationSamplesWithBeta()
    {
        // A single iteration has no later one to rise towards, so it gets beta itself.
        double schedule[1] = {0.0};
        SegmentationKernel::fillBetaSchedule(schedule, 0.7f, 1);
        // The float is widened on both sides. The literal 0.7 as a double differs from 0.7f in
        // about the eighth digit, which QCOMPARE would not accept.
        QCOMPARE(schedule[0], double(0.7f));

        // Over several iterations the schedule starts at beta, here 2, ends at 50 and rises at
        // every step.
        double rising[5] = {};
        SegmentationKernel::fillBetaSchedule(rising, 2.0f, 5);
        QCOMPARE(rising[0], 2.0);
        QCOMPARE(rising[4], 50.0);
        for (int k = 1; k < 5; ++k)
            QVERIFY(rising[k] > rising[k - 1]);
    }

    // A class whose pixels share one gray level (or an empty class) gets
    // variance 0; the sampler must go on assigning every pixel a class.
    void degenerateClassesKeepSampling_data()
    {
        QTest::addColumn<int>("classes");
        QTest::newRow("two classes, two levels") << 2;
        QTest::newRow("five classes, two levels") << 5;
    }

    void degenerateClassesKeepSampling()
    {
        QFETCH(int, classes);
        const int width = 24;
        const int height = 16;
        // Two flat halves leave no spread inside a class, so each level gives a variance of zero
        // before any lower limit is applied.
        const Bytes input = twoLevelImage(width, height, 50, 200);
        Bytes output = input;

        int iterationsSeen = 0;
        bool everyPixelTookAClass = true;
        SegmentationCallbacks callbacks;
        callbacks.afterSampling = [&](int, const MpmWorkspace& tables) {
            ++iterationsSeen;
            // The shares of a pixel over all classes must add up to 1. A pixel that no class took
            // in some sweep would fall short by 1/5, far more than the 1e-9 allowed for rounding.
            for (std::size_t i = 0; i < tables.pixelCount(); ++i) {
                double total = 0.0;
                for (int l = 0; l < tables.numberOfClasses(); ++l)
                    total += tables.marginal(l, i);
                // Gathered in a flag and checked after the run, because QVERIFY in a callback
                // would return only from the callback.
                everyPixelTookAClass = everyPixelTookAClass && std::abs(total - 1.0) < 1e-9;
            }
        };
        const SegmentationOutcome outcome =
            SegmentationKernel::segment(input.data(), output.data(), width, height,
                                        parameters(5.5f, 0.1f, 5, 5, classes), callbacks);
        QVERIFY(outcome.finished());
        // afterSampling comes once for each EM iteration, not for each of the 25 sweeps.
        QCOMPARE(iterationsSeen, 5);
        QVERIFY(everyPixelTookAClass);
        // The two levels keep a sharp class each; emptied classes retire.
        int sharp = 0;
        for (double variance : outcome.variances) {
            // A variance has two possible values here: exactly the floor for a class that holds
            // one level, or infinity for a retired one. With five classes that makes two sharp and
            // three retired.
            QVERIFY(variance > 0.0);
            sharp += variance == SegmentationKernel::VarianceFloor ? 1 : 0;
            QVERIFY(variance == SegmentationKernel::VarianceFloor || std::isinf(variance));
        }
        QCOMPARE(sharp, 2);

        // Which class takes which side is left open. Only the two corners of the first row are
        // read, and all other pixels must agree with the one on their side.
        const unsigned char left = output[0];
        const unsigned char right = output[std::size_t(width - 1)];
        QVERIFY(left != right);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                QCOMPARE(output[std::size_t(y * width + x)], x < width / 2 ? left : right);
    }

    // Cancelled at the start of a sweep, no further sweep begins and the
    // output comes back as it was, with one thread or several.
    void cancelRestoresTheOutput_data()
    {
        QTest::addColumn<int>("cancelAtSweep"); // 0: before the run
        QTest::addColumn<int>("threads");
        for (const int threads : {1, 4}) {
            QTest::addRow("before the run, %d threads", threads) << 0 << threads;
            QTest::addRow("first sweep, %d threads", threads) << 1 << threads;
            QTest::addRow("middle sweep, %d threads", threads) << 13 << threads;
            // Five EM iterations of five sweeps make 25 sweeps, numbered through from 1. Sweep 13
            // is the third one of the third iteration.
            QTest::addRow("last sweep, %d threads", threads) << 25 << threads;
        }
    }

    void cancelRestoresTheOutput()
    {
        QFETCH(int, cancelAtSweep);
        QFETCH(int, threads);
        const int width = 700;
        const int height = 29;
        const Bytes input = rampImage(width, height);
        Bytes seed = input;
        // Makes the seed differ from the input, whose pixels are never 0. An output restored from
        // the input instead of from its own starting values would fail the last check.
        seed[5] = 0;
        Bytes output = seed;

        // For a cancel before the run the flag is set from the start. No sweep is then reported,
        // so lastSweep stays 0 and still equals cancelAtSweep.
        std::atomic<bool> cancel{cancelAtSweep == 0};
        int lastSweep = 0;
        SegmentationCallbacks callbacks;
        callbacks.cancel = &cancel;
        // Progress is reported when a sweep begins, so a flag set here has to stop the run before
        // the next report.
        callbacks.progress = [&](const SweepProgress& progress) {
            lastSweep = progress.currentIteration;
            if (progress.currentIteration == cancelAtSweep)
                cancel.store(true);
        };
        SegmentationParameters run = parameters(5.5f, 0.1f, 5, 5, 2);
        run.threads = threads;
        const SegmentationOutcome outcome =
            SegmentationKernel::segment(input.data(), output.data(), width, height, run, callbacks);
        QVERIFY(outcome.cancelled());
        QCOMPARE(lastSweep, cancelAtSweep);
        QCOMPARE(output, seed);
    }

    // Cancelled from another thread while the members sweep, with the next
    // sweep of the call following a few rows behind (sweep 4 of 5), or at
    // the first sweep of a call: the sweeps under way stop part of the way
    // (members waiting on a member that stopped leave too), no further one
    // begins, and the output comes back as it was. Should the canceller be
    // slow, the next sweep waits for it, so the cancel lands in that
    // sweep's rows at the latest.
    void cancelDuringASweepRestoresTheOutput_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("trigger");
        for (const int threads : {2, 3, 8, 16})
            for (const int trigger : {1, 4, 12})
                QTest::addRow("%d threads, sweep %d", threads, trigger) << threads << trigger;
    }

    void cancelDuringASweepRestoresTheOutput()
    {
        QFETCH(int, threads);
        QFETCH(int, trigger);
        const int width = 2000;
        const int height = 200;
        const Bytes input = rampImage(width, height);
        Bytes output = input;

        SweepCanceller canceller(trigger);
        SegmentationParameters run = parameters(5.5f, 0.1f, 5, 5, 3);
        run.threads = threads;
        const SegmentationOutcome outcome = SegmentationKernel::segment(
            input.data(), output.data(), width, height, run, canceller.callbacks());
        canceller.finish();
        QVERIFY(outcome.cancelled());
        QVERIFY(canceller.lastSweep() == trigger || canceller.lastSweep() == trigger + 1);
        QCOMPARE(output, input);
    }

    void refusedRequestsWriteNothing_data()
    {
        QTest::addColumn<bool>("withInput");
        QTest::addColumn<bool>("withOutput");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("message");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("no input") << false << true << 4 << QString() << 0.0
                                  << QString(SegmentationKernel::NoInputMessage);
        QTest::newRow("no output") << true << false << 4 << QString() << 0.0
                                   << QString(SegmentationKernel::NoOutputMessage);
        QTest::newRow("empty image")
            << true << true << 0 << QString() << 0.0 << QString(SegmentationKernel::NoInputMessage);
        QTest::newRow("beta NaN")
            << true << true << 4 << "beta" << nan
            << "Capillarity (beta) must be a finite number from 0 to 50, got nan";
        QTest::newRow("beta beyond its range")
            << true << true << 4 << "beta" << 300.0
            << "Capillarity (beta) must be a finite number from 0 to 50, got 300";
        QTest::newRow("gamma -inf")
            << true << true << 4 << "gamma" << -inf
            << "Constitution (gamma) must be a finite number from -100 to 100, got -inf";
        QTest::newRow("no EM iteration")
            << true << true << 4 << "em" << 0.0
            << "EM loops (em) must be a whole number from 1 to 32000, got 0";
        QTest::newRow("no MPM sweep")
            << true << true << 4 << "mpm" << 0.0
            << "MPM loops (mpm) must be a whole number from 1 to 32000, got 0";
        QTest::newRow("no class")
            << true << true << 4 << "classes" << 0.0
            << "Number of classes (classes) must be a whole number from 1 to 99, got 0";
        QTest::newRow("100 classes")
            << true << true << 4 << "classes" << 100.0
            << "Number of classes (classes) must be a whole number from 1 to 99, got 100";
        QTest::newRow("negative threads")
            << true << true << 4 << "threads" << -2.0
            << "Threads (threads) must be a whole number from 0 to 1024, got -2";
    }

    // Whoever calls the kernel, a value outside the parameter table's range
    // never runs.
    void refusedRequestsWriteNothing()
    {
        QFETCH(bool, withInput);
        QFETCH(bool, withOutput);
        QFETCH(int, width);
        QFETCH(QString, parameter);
        QFETCH(double, value);
        QFETCH(QString, message);
        const Bytes input = rampImage(4, 4);
        Bytes output = input;
        SegmentationParameters run = parameters(5.5f, 0.1f, 5, 5, 2);
        if (!parameter.isEmpty())
            ParameterTable::setValue(run, ParameterTable::declaration(qPrintable(parameter)),
                                     value);
        const SegmentationOutcome outcome =
            SegmentationKernel::segment(withInput ? input.data() : nullptr,
                                        withOutput ? output.data() : nullptr, width, 4, run);
        QVERIFY(outcome.failed());
        QCOMPARE(QString::fromStdString(outcome.message), message);
        QCOMPARE(output, input);
    }
};

QTEST_APPLESS_MAIN(TestSegmentationKernel)
#include "tst_segmentationkernel.moc"
