#include "widgets/ParticlePanel.h"
#include "widgets/ParticleTable.h"
#include "widgets/RegionSizeHistogram.h"

#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

using Sizes = std::map<std::uint64_t, std::uint64_t>;

// A census of two classes: class 0 one region along the border; class 1
// inner regions of 4 and 9 pixels and a border region of 6.
RegionCensus census()
{
    RegionCensus made;
    made.width = 12;
    made.height = 10;
    made.classes.resize(2);
    made.classes[0].border = {{101, 1}};
    made.classes[1].inner = {{4, 1}, {9, 1}};
    made.classes[1].border = {{6, 1}};
    return made;
}

ParticleCensus::Context context(const PixelCalibration& calibration = {})
{
    ParticleCensus::Context made;
    made.file = "cells.tif";
    made.calibration = calibration;
    return made;
}

QStringList linesOf(const ParticleTable& table)
{
    return table.text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

RegionCensus sizesCensus(const std::vector<Sizes>& inner)
{
    RegionCensus made;
    made.classes.resize(inner.size());
    for (std::size_t c = 0; c < inner.size(); ++c) {
        made.classes[c].inner = inner[c];
        // Never in a bin: the border regions are not measured.
        made.classes[c].border = {{3, 7}};
    }
    return made;
}

std::vector<std::vector<std::uint64_t>> countsOf(const RegionSizeHistogram& histogram)
{
    std::vector<std::vector<std::uint64_t>> counts;
    for (const RegionSizeHistogram::Bin& bin : histogram.bins())
        counts.push_back(bin.counts);
    return counts;
}

} // namespace

// The particle tab's widgets: the table as the rows read, the histogram's
// bins, and the panel that recomputes both for a new minimum size.
class TestParticlePanel final : public QObject
{
    Q_OBJECT

private slots:
    // The cells of each class, its unmeasured figures as "-", the units in
    // the headers; Ctrl+C copies header and rows, a header on one line.
    void tableShowsTheRows_data()
    {
        QTest::addColumn<bool>("calibrated");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("classOne");
        QTest::newRow("pixels")
            << false
            << "Class\tRegions\tTouching border\tSmaller (dropped)\tArea (pixels) mean\tArea "
               "(pixels) p10\tArea (pixels) p25\tArea (pixels) median\tArea (pixels) p75\tArea "
               "(pixels) p90\tDiameter (pixels) mean"
            << "1\t3\t1\t0\t6.500\t4.500\t5.250\t6.500\t7.750\t8.500\t";
        QTest::newRow("micrometres")
            << true << "Class\tRegions\tTouching border\tSmaller (dropped)\tArea (µm²) mean"
            << "1\t3\t1\t0\t1.625\t1.125\t1.313\t1.625\t1.938\t2.125\t";
    }

    void tableShowsTheRows()
    {
        QFETCH(bool, calibrated);
        QFETCH(QString, header);
        QFETCH(QString, classOne);
        ParticleTable table;
        table.setRows(ParticleCensus::rows(
            census(), context(calibrated ? PixelCalibration{0.5, 0.5, "µm"} : PixelCalibration())));
        const QStringList lines = linesOf(table);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[0].startsWith(header), qPrintable(lines[0]));
        QCOMPARE(lines[1], QStringLiteral("0\t1\t1\t0") + QStringLiteral("\t-").repeated(12));
        QVERIFY2(lines[2].startsWith(classOne), qPrintable(lines[2]));
        QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), table.text());
    }

    // Log bins from one power of two to the next, linear ones of equal
    // width from the smallest size; the border regions and those below the
    // minimum size in none.
    void histogramBins_data()
    {
        QTest::addColumn<bool>("logarithmic");
        QTest::addColumn<int>("minimum");
        QTest::addColumn<QList<quint64>>("lows");
        QTest::addColumn<std::vector<std::vector<std::uint64_t>>>("counts");
        QTest::newRow("log") << true << 0 << QList<quint64>{1, 2, 4, 8, 16, 32, 64}
                             << std::vector<std::vector<std::uint64_t>>{
                                    {1, 0}, {2, 0}, {2, 1}, {1, 0}, {0, 0}, {0, 0}, {1, 1}};
        QTest::newRow("log, at least 5 pixels")
            << true << 5 << QList<quint64>{4, 8, 16, 32, 64}
            << std::vector<std::vector<std::uint64_t>>{{1, 1}, {1, 0}, {0, 0}, {0, 0}, {1, 1}};
        // From 1 to 100: 24 bins of 5 pixels would be more than enough; 20.
        QList<quint64> lows;
        for (quint64 low = 1; low <= 100; low += 5)
            lows << low;
        std::vector<std::vector<std::uint64_t>> linear(20, {0, 0});
        linear[0] = {4, 1};
        linear[1] = {2, 0};
        linear[12] = {0, 1};
        linear[19] = {1, 0};
        QTest::newRow("linear") << false << 0 << lows << linear;
    }

    void histogramBins()
    {
        QFETCH(bool, logarithmic);
        QFETCH(int, minimum);
        QFETCH(QList<quint64>, lows);
        QFETCH(std::vector<std::vector<std::uint64_t>>, counts);
        RegionSizeHistogram histogram;
        histogram.setLogarithmic(logarithmic);
        histogram.setRegions(
            sizesCensus(
                {{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {7, 1}, {8, 1}, {100, 1}}, {{5, 1}, {64, 1}}}),
            std::uint64_t(minimum), PixelCalibration());
        QList<quint64> found;
        for (const RegionSizeHistogram::Bin& bin : histogram.bins())
            found << bin.low;
        QCOMPARE(found, lows);
        QVERIFY(countsOf(histogram) == counts);
    }

    // Hovering tells a bin's sizes in pixels and in the unit squared.
    void histogramReadout()
    {
        RegionSizeHistogram histogram;
        histogram.setRegions(sizesCensus({{{4, 2}, {7, 1}}, {{5, 1}}}), 0, {0.5, 0.5, "µm"});
        QCOMPARE(histogram.readout(0),
                 QStringLiteral("4 to 7 pixels (1 to 1.75 µm²): class 0: 3, class 1: 1"));
        QCOMPARE(histogram.readout(1), QString());
        histogram.resize(300, 150);
        const QRectF area = histogram.plotArea();
        QCOMPARE(histogram.binAt(area.center().toPoint()), 0);
        QCOMPARE(histogram.binAt(QPoint(0, 0)), -1);
    }

    // The rows are the report layer's at the minimum size chosen, the
    // histogram's with them; a state leaves neither and turns the export
    // off.
    void panelRecomputesForTheMinimumSize()
    {
        ParticlePanel panel;
        QSignalSpy exported(&panel, &ParticlePanel::exportRequested);
        auto* exportButton = panel.findChild<QPushButton*>(QStringLiteral("exportParticles"));
        panel.showState(QStringLiteral("Counting the regions..."));
        QVERIFY(panel.rows().empty());
        QVERIFY(!exportButton->isEnabled());

        panel.setCensus(census(), context());
        QVERIFY(panel.stateText().isEmpty());
        QCOMPARE(panel.rows().size(), std::size_t(2));
        QCOMPARE(panel.rows()[1].regions, std::uint64_t(3));
        auto* histogram = panel.findChild<RegionSizeHistogram*>();
        QCOMPARE(histogram->bins().size(), std::size_t(2));

        panel.findChild<QSpinBox*>(QStringLiteral("particleMinimumSize"))->setValue(5);
        ParticleCensus::Context atFive = context();
        atFive.minimumSize = 5;
        const std::vector<ParticleReportRow> expected = ParticleCensus::rows(census(), atFive);
        QCOMPARE(panel.minimumSize(), std::uint64_t(5));
        QCOMPARE(panel.rows()[1].regions, expected[1].regions);
        QCOMPARE(panel.rows()[1].droppedRegions, std::uint64_t(1));
        QCOMPARE(panel.rows()[1].size.mean, expected[1].size.mean);
        QCOMPARE(histogram->bins().size(), std::size_t(1));
        QCOMPARE(histogram->bins()[0].low, std::uint64_t(8));

        panel.findChild<QCheckBox*>(QStringLiteral("logSizes"))->setChecked(false);
        QVERIFY(!histogram->isLogarithmic());
        exportButton->click();
        QCOMPARE(exported.size(), 1);
        panel.showState(QStringLiteral("No segmentation is shown"));
        QVERIFY(panel.rows().empty());
        QVERIFY(histogram->bins().empty());
        QVERIFY(!exportButton->isEnabled());
    }
};

QTEST_MAIN(TestParticlePanel)
#include "tst_particlepanel.moc"
