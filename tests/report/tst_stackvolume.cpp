#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "kernel/GrayMapping.h"
#include "kernel/SegmentationKernel.h"
#include "reference/NoisyPhases.h"
#include "report/StackSegmentation.h"

#include <QtTest>

#include <string>
#include <vector>

namespace {

constexpr int Side = 32;
constexpr int Classes = 3;

SegmentationParameters volumeParameters(int neighbours, double zSpacing)
{
    SegmentationParameters p;
    p.emIterations = 3;
    p.mpmIterations = 3;
    p.numberOfClasses = Classes;
    p.volume = true;
    p.neighbours = neighbours;
    p.zSpacing = zSpacing;
    return p;
}

// Three phases under noise, a page for each seed: the pages differ, so a
// page read in the wrong place would show.
std::vector<unsigned char> pageOf(int page)
{
    return NoisyPhases::image(Side, 40.0, std::uint32_t(777 + page));
}

// The pages pageOf(k) of pages, in their order, as one buffer.
std::vector<unsigned char> volumeOf(const std::vector<int>& pages)
{
    std::vector<unsigned char> volume;
    for (const int page : pages) {
        const std::vector<unsigned char> pixels = pageOf(page);
        volume.insert(volume.end(), pixels.begin(), pixels.end());
    }
    return volume;
}

// A stack of inputPages such pages (each sideOf(k) pixels wide and high),
// its callbacks logged and its finished pages kept.
class Stack final
{
public:
    explicit Stack(int inputPages) : m_Pages(std::size_t(inputPages))
    {
        for (int k = 0; k < inputPages; ++k)
            m_Pages[std::size_t(k)] = pageOf(k);
    }

    // Page page is side x side pixels instead (its pixels do not matter).
    void resize(int page, int side)
    {
        m_Pages[std::size_t(page)].assign(std::size_t(side) * std::size_t(side), 100);
        m_Sides[page] = side;
    }
    int sideOf(int page) const { return m_Sides.value(page, Side); }

    StackSegmentation::Request request(const std::vector<int>& pages,
                                       const SegmentationParameters& parameters)
    {
        StackSegmentation::Request request;
        request.file = "volume.tif";
        request.inputPages = int(m_Pages.size());
        request.pages = pages;
        request.parameters = parameters;
        request.input = [this](int page, StackSegmentation::InputPage* input) {
            m_Log << QStringLiteral("input %1").arg(page);
            input->pixels = m_Pages[std::size_t(page)].data();
            input->width = sideOf(page);
            input->height = sideOf(page);
            input->calibration = m_Calibration;
            return true;
        };
        request.initialLabels = [this](int, const StackSegmentation::InputPage& input,
                                       StackSegmentation::LabelPage* labels) {
            const std::size_t pixels = std::size_t(input.width) * std::size_t(input.height);
            if (m_SeededFromInput) {
                // The result's buffer holds anything: the run starts from
                // the seed.
                m_Seed.assign(pixels, 0);
                labels->seed = input.pixels;
            } else {
                m_Seed.assign(input.pixels, input.pixels + pixels);
            }
            labels->pixels = m_Seed.data();
            return true;
        };
        request.finished = [this](const StackSegmentation::FinishedPage& page) {
            m_Log << QStringLiteral("finished %1").arg(page.page);
            const int pixels = page.input->width * page.input->height;
            m_Gray.insert(m_Gray.end(), page.gray, page.gray + pixels);
            m_FinishedRows.insert(m_FinishedRows.end(), page.rows->begin(), page.rows->end());
            m_FinishedWarnings += int(page.warnings->size());
            return true;
        };
        return request;
    }

    void setCalibration(const PixelCalibration& calibration) { m_Calibration = calibration; }
    // Each page's initial labels given as the input itself (a seed), as
    // varnix-segment gives them, instead of a copy in the result's buffer.
    void seedFromInput() { m_SeededFromInput = true; }
    QStringList& events() { return m_Log; }
    // The finished pages' gray results, one after the other.
    const std::vector<unsigned char>& gray() const { return m_Gray; }
    const std::vector<ClassReportRow>& finishedRows() const { return m_FinishedRows; }
    int finishedWarnings() const { return m_FinishedWarnings; }

private:
    std::vector<std::vector<unsigned char>> m_Pages;
    QHash<int, int> m_Sides;
    PixelCalibration m_Calibration;
    std::vector<unsigned char> m_Seed;
    bool m_SeededFromInput = false;
    std::vector<unsigned char> m_Gray;
    std::vector<ClassReportRow> m_FinishedRows;
    int m_FinishedWarnings = 0;
    QStringList m_Log;
};

} // namespace

// The page runner's volume mode: the pages taken as one volume of one
// kernel run.
class TestStackVolume final : public QObject
{
    Q_OBJECT

private slots:
    // The pages taken, in their order, are one volume: the finished pages
    // are the kernel's volume run of them, page by page; the volume's rows
    // count the whole result, its pages' rows each page, with one class
    // model; the run's warnings come without a page, once.
    void runsThePagesAsOneVolume_data()
    {
        QTest::addColumn<QList<int>>("pages");
        QTest::addColumn<int>("neighbours");
        QTest::addColumn<double>("zSpacing");
        QTest::addColumn<double>("weight");
        QTest::addColumn<bool>("seeded");
        QTest::newRow("3 pages, 26") << QList<int>{0, 1, 2} << 26 << 0.0 << 1.0 << false;
        QTest::newRow("pages 3 and 1, 6, spacing 4")
            << QList<int>{2, 0} << 6 << 4.0 << 0.25 << false;
        QTest::newRow("one page, 18") << QList<int>{1} << 18 << 0.0 << 1.0 << false;
        QTest::newRow("3 pages, 26, seeded from the input")
            << QList<int>{0, 1, 2} << 26 << 0.0 << 1.0 << true;
    }

    void runsThePagesAsOneVolume()
    {
        QFETCH(QList<int>, pages);
        QFETCH(int, neighbours);
        QFETCH(double, zSpacing);
        QFETCH(double, weight);
        QFETCH(bool, seeded);
        const std::vector<int> taken(pages.begin(), pages.end());
        const SegmentationParameters parameters = volumeParameters(neighbours, zSpacing);
        Stack stack(3);
        if (seeded)
            stack.seedFromInput();
        const StackSegmentation::Result result = StackSegmentation::run(
            stack.request(taken, parameters));
        QVERIFY(result.finished());
        QCOMPARE(result.outOfPlaneWeight, weight);

        const int depth = int(taken.size());
        const std::vector<unsigned char> input = volumeOf(taken);
        std::vector<unsigned char> expected = input;
        VolumeParameters field;
        field.neighbours = neighbours;
        field.outOfPlaneWeight = weight;
        const SegmentationOutcome outcome = SegmentationKernel::segmentVolume(
            input.data(), expected.data(), Side, Side, depth, parameters, field);
        QVERIFY(outcome.finished());
        QVERIFY(stack.gray() == expected);
        if (depth == 1) {
            std::vector<unsigned char> image = input;
            QVERIFY(SegmentationKernel::segment(input.data(), image.data(), Side, Side, parameters)
                        .finished());
            QVERIFY(image == expected);
        }

        const ClassCounts counts = SegmentationKernel::countClasses(input.data(), expected.data(),
                                                                    input.size(), Classes);
        QCOMPARE(result.rows.size(), std::size_t(Classes));
        for (int l = 0; l < Classes; ++l) {
            const ClassReportRow& row = result.rows[std::size_t(l)];
            QCOMPARE(row.page, 0);
            QCOMPARE(row.depth, depth);
            QCOMPARE(row.pixels, counts.pixels[std::size_t(l)]);
            QCOMPARE(row.fraction, double(row.pixels) / double(input.size()));
            QCOMPARE(row.mean, outcome.means[std::size_t(l)]);
            QCOMPARE(row.neighbourhood, neighbours);
            QCOMPARE(row.outOfPlaneWeight, weight);
            qint64 onPages = 0;
            for (int k = 0; k < depth; ++k) {
                const ClassReportRow& pageRow =
                    result.pageRows[std::size_t(k) * Classes + std::size_t(l)];
                QCOMPARE(pageRow.page, taken[std::size_t(k)] + 1);
                QCOMPARE(pageRow.mean, row.mean);
                QVERIFY(pageRow.volumeRun && pageRow.warnings.empty());
                const unsigned char* gray = expected.data() + std::size_t(k) * Side * Side;
                QCOMPARE(pageRow.pixels,
                         std::int64_t(std::count(gray, gray + Side * Side,
                                                 SegmentationKernel::grayOfClass(l, Classes))));
                onPages += pageRow.pixels;
            }
            QCOMPARE(onPages, row.pixels);
        }
        QCOMPARE(stack.finishedRows().size(), result.pageRows.size());
        QCOMPARE(stack.finishedWarnings(), 0);

        std::vector<std::string> warnings;
        for (const ClassWarning& warning :
             SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances))
            warnings.push_back(warning.text);
        QCOMPARE(result.warnings, warnings);
    }

    // Pages of several sizes are refused: before any is read when their
    // sizes are known beforehand, at the first page of another size
    // otherwise; the message names both pages.
    void refusesPagesOfSeveralSizes_data()
    {
        QTest::addColumn<bool>("sizeKnown");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("sizes from the header") << true << QStringList();
        QTest::newRow("sizes from the pixels") << false << QStringList{"input 0", "input 2"};
    }

    void refusesPagesOfSeveralSizes()
    {
        QFETCH(bool, sizeKnown);
        QFETCH(QStringList, events);
        Stack stack(3);
        stack.resize(2, 20);
        StackSegmentation::Request request = stack.request({0, 2, 1}, volumeParameters(26, 0));
        request.knownSize = [&stack, sizeKnown](int page, int* width, int* height) {
            *width = *height = stack.sideOf(page);
            return sizeKnown;
        };
        request.claim = [&stack](int, int, int, int, std::shared_ptr<void>*) {
            stack.events() << QStringLiteral("claim");
            return true;
        };
        const StackSegmentation::Result result = StackSegmentation::run(request);
        QCOMPARE(int(result.status), int(StackSegmentation::Status::Failed));
        QCOMPARE(result.page, -1);
        QCOMPARE(QString::fromStdString(result.message),
                 QStringLiteral("the pages of a volume must be of one size: page 1 is 32 x 32 "
                                "pixels, page 3 20 x 20 pixels"));
        QCOMPARE(stack.events(),
                 sizeKnown ? events : events.mid(0, 1) + QStringList{"claim"} + events.mid(1));
    }

    // The memory of the whole volume is claimed once, before the first page
    // is read when the sizes are known, and held until its pages are
    // finished; the run reports as one, over all its sweeps.
    void claimsTheVolumeOnceAndReportsOneRun()
    {
        Stack stack(3);
        StackSegmentation::Request request = stack.request({0, 1, 2}, volumeParameters(26, 0));
        request.knownSize = [](int, int* width, int* height) {
            *width = *height = Side;
            return true;
        };
        request.claim = [&stack](int page, int width, int height, int depth,
                                 std::shared_ptr<void>* held) {
            stack.events() << QStringLiteral("claim %1 (%2 x %3 x %4)")
                                  .arg(page)
                                  .arg(width)
                                  .arg(height)
                                  .arg(depth);
            *held = std::shared_ptr<void>(nullptr, [&stack](void*) {
                stack.events() << QStringLiteral("release");
            });
            return true;
        };
        QList<int> sweeps;
        request.progress = [&](const StackSegmentation::PageProgress& state) {
            QVERIFY(state.volume);
            QCOMPARE(state.page, 1);
            QCOMPARE(state.count, 3);
            sweeps << state.sweep.currentIteration;
            if (state.sweep.currentIteration == 0)
                stack.events() << QStringLiteral("start");
        };
        QVERIFY(StackSegmentation::run(request).finished());
        QCOMPARE(stack.events(),
                 (QStringList{"claim 0 (32 x 32 x 3)", "input 0", "input 1", "input 2", "start",
                              "finished 0", "finished 1", "finished 2", "release"}));
        QCOMPARE(sweeps, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    }

    // A cancel within the run ends it with no page finished; a cancel before
    // it reads no further page.
    void cancelStopsTheVolume_data()
    {
        QTest::addColumn<bool>("inTheRun");
        QTest::addColumn<QStringList>("events");
        QTest::newRow("within a sweep") << true << QStringList{"input 0", "input 1", "input 2"};
        QTest::newRow("while pages are read") << false << QStringList{"input 0"};
    }

    void cancelStopsTheVolume()
    {
        QFETCH(bool, inTheRun);
        QFETCH(QStringList, events);
        Stack stack(3);
        StackSegmentation::Request request = stack.request({0, 1, 2}, volumeParameters(26, 0));
        std::atomic<bool> cancel{false};
        request.cancel = &cancel;
        const auto input = request.input;
        request.input = [&](int page, StackSegmentation::InputPage* in) {
            cancel = cancel || !inTheRun;
            return input(page, in);
        };
        request.progress = [&](const StackSegmentation::PageProgress& state) {
            if (state.sweep.currentIteration == 2)
                cancel = true;
        };
        const StackSegmentation::Result result = StackSegmentation::run(request);
        QCOMPARE(int(result.status), int(StackSegmentation::Status::Cancelled));
        QCOMPARE(result.page, inTheRun ? -1 : 1);
        QCOMPARE(stack.events(), events);
        QVERIFY(result.rows.empty());
    }

    // Which spacing a volume run takes and the out-of-plane weight of it:
    // a spacing given takes the place of the file's, in the unit of the
    // pixel size, or in pixel widths where there is none.
    void spacingAndWeight_data()
    {
        QTest::addColumn<double>("pixelWidth");
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stated");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<double>("weight");
        QTest::newRow("nothing known") << 0.0 << 0.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("pixel size, no spacing") << 0.5 << 0.0 << 0.0 << 0.0 << 1.0;
        QTest::newRow("the file's spacing") << 0.5 << 0.0 << 2.0 << 2.0 << 0.25;
        QTest::newRow("given over the file's") << 0.5 << 0.25 << 2.0 << 0.25 << 2.0;
        QTest::newRow("given in pixel widths") << 0.0 << 3.0 << 0.0 << 3.0 << 1.0 / 3.0;
    }

    void spacingAndWeight()
    {
        QFETCH(double, pixelWidth);
        QFETCH(double, given);
        QFETCH(double, stated);
        QFETCH(double, spacing);
        QFETCH(double, weight);
        PixelCalibration calibration;
        if (pixelWidth > 0.0)
            calibration = {pixelWidth, pixelWidth, "\xc2\xb5m"};
        const double taken = StackSegmentation::pageSpacing(volumeParameters(26, given), stated);
        QCOMPARE(taken, spacing);
        QCOMPARE(StackSegmentation::outOfPlaneWeight(calibration, taken), weight);

        // The run takes them, and its rows state them.
        Stack stack(2);
        stack.setCalibration(calibration);
        StackSegmentation::Request request = stack.request({0, 1}, volumeParameters(26, given));
        request.statedSpacing = stated;
        const StackSegmentation::Result result = StackSegmentation::run(request);
        QVERIFY(result.finished());
        QCOMPARE(result.pageSpacing, spacing);
        QCOMPARE(result.outOfPlaneWeight, weight);
        const ClassReportRow& row = result.rows.front();
        QCOMPARE(row.outOfPlaneWeight, weight);
        QCOMPARE(row.pixelDepth, pixelWidth > 0.0 ? spacing : 0.0);
        QCOMPARE(row.volume,
                 pixelWidth > 0.0 && spacing > 0.0
                     ? double(row.pixels) * pixelWidth * pixelWidth * spacing
                     : 0.0);
        QCOMPARE(row.area, 0.0);
    }
};

QTEST_GUILESS_MAIN(TestStackVolume)
#include "tst_stackvolume.moc"
