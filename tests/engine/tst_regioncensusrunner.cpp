#include "engine/RegionCensusRunner.h"
#include "kernel/GrayMapping.h"
#include "report/ConnectedRegions.h"
#include "report/LabelVolume.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// The gray values of a segmentation of classes classes: patches of 3 x 2
// pixels with a class drawn for each, so that regions of many sizes touch.
std::vector<unsigned char> patches(int width, int height, int classes, unsigned seed)
{
    std::vector<unsigned char> gray(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned state = seed + unsigned(x / 3) * 2654435761u + unsigned(y / 2) * 40503u;
            state ^= state >> 13;
            state *= 0x5bd1e995u;
            state ^= state >> 15;
            gray[std::size_t(y) * std::size_t(width) + std::size_t(x)] = static_cast<unsigned char>(
                SegmentationKernel::grayOfClass(int(state % unsigned(classes)), classes));
        }
    }
    return gray;
}

RegionCensus censusOf(const std::vector<unsigned char>& gray, int width, int height, int classes)
{
    return ConnectedRegions::census(LabelVolume::ofGray(gray.data(), width, height, 1, classes),
                                    ConnectedRegions::Options());
}

bool sameCensus(const RegionCensus& a, const RegionCensus& b)
{
    if (a.width != b.width || a.height != b.height || a.classes.size() != b.classes.size()
        || a.complete != b.complete)
        return false;
    for (std::size_t c = 0; c < a.classes.size(); ++c) {
        if (a.classes[c].inner != b.classes[c].inner || a.classes[c].border != b.classes[c].border)
            return false;
    }
    return true;
}

// A page that takes the census long enough to be under way when a test
// acts on it.
constexpr int LargeSide = 3000;

} // namespace

// The census of the window's segmentation on a thread of its own: what it
// reports, and that a census cancelled by a new one, by stop() or by the
// runner's end reports nothing.
class TestRegionCensusRunner final : public QObject
{
    Q_OBJECT

private slots:
    // The regions of a copy of the labels taken at the start, whatever the
    // labels become afterwards, as the census finds them in the caller's
    // thread.
    void countsACopyOfTheLabels()
    {
        std::vector<unsigned char> gray = patches(200, 150, 3, 7);
        const RegionCensus expected = censusOf(gray, 200, 150, 3);
        RegionCensusRunner runner;
        QSignalSpy counted(&runner, &RegionCensusRunner::counted);
        QSignalSpy failed(&runner, &RegionCensusRunner::failed);
        RegionCensus found;
        connect(&runner, &RegionCensusRunner::counted, this,
                [&found](const RegionCensus& census) { found = census; });
        runner.start(gray.data(), 200, 150, 3);
        QVERIFY(runner.isRunning());
        std::fill(gray.begin(), gray.end(), static_cast<unsigned char>(0));
        QVERIFY(counted.wait(10000));
        QCOMPARE(counted.size(), 1);
        QCOMPARE(failed.size(), 0);
        QVERIFY(!runner.isRunning());
        QVERIFY(sameCensus(found, expected));
        QVERIFY(!found.classes[0].inner.empty());
    }

    // A start while a census runs cancels it: only the new labels are
    // reported, once.
    void aNewStartReplacesTheCensusUnderWay()
    {
        const std::vector<unsigned char> large = patches(LargeSide, LargeSide, 2, 1);
        const std::vector<unsigned char> small = patches(40, 30, 2, 2);
        RegionCensusRunner runner;
        QList<RegionCensus> reports;
        connect(&runner, &RegionCensusRunner::counted, this,
                [&reports](const RegionCensus& census) { reports << census; });
        runner.start(large.data(), LargeSide, LargeSide, 2);
        runner.start(small.data(), 40, 30, 2);
        QTRY_VERIFY_WITH_TIMEOUT(!runner.isRunning(), 10000);
        QTest::qWait(50);
        QCOMPARE(reports.size(), 1);
        QVERIFY(sameCensus(reports.first(), censusOf(small, 40, 30, 2)));
    }

    // stop() and the runner's end cancel the census and wait for its
    // thread; nothing comes afterwards.
    void stoppedOrDestroyedItReportsNothing()
    {
        const std::vector<unsigned char> large = patches(LargeSide, LargeSide, 2, 3);
        auto runner = std::make_unique<RegionCensusRunner>();
        QSignalSpy counted(runner.get(), &RegionCensusRunner::counted);
        runner->start(large.data(), LargeSide, LargeSide, 2);
        runner->stop();
        QVERIFY(!runner->isRunning());
        QTest::qWait(50);
        QCOMPARE(counted.size(), 0);

        runner->start(large.data(), LargeSide, LargeSide, 2);
        runner.reset();
        QTest::qWait(50);
    }
};

QTEST_GUILESS_MAIN(TestRegionCensusRunner)
#include "tst_regioncensusrunner.moc"
