#include "widgets/ClassHistogram.h"
#include "widgets/ClassPalette.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The reference for countGrays(): one pixel at a time, with every bin starting at zero.
ClassHistogram::Counts directCount(const Bytes& pixels)
{
    ClassHistogram::Counts counts{};
    for (const unsigned char pixel : pixels)
        counts[pixel] += 1;
    return counts;
}

// All classes get the first palette colour, as no check here depends on the colour of a curve.
ClassHistogram::FittedClass fitted(double mean, double variance, qint64 pixels)
{
    return {mean, variance, pixels, ClassPalette::colourOf(0)};
}

// The area under a curve by the midpoint rule, far into both tails.
double areaUnder(const ClassHistogram& histogram, int classIndex)
{
    double area = 0.0;
    // Steps of 0.125 from -2000 are exact in binary, so the loop counts right.
    // NOLINTNEXTLINE(clang-analyzer-security.FloatLoopCounter)
    for (double g = -2000.0; g < 2256.0; g += 0.125)
        area += histogram.curveAt(classIndex, g + 0.0625) * 0.125;
    return area;
}

} // namespace

class TestClassHistogram final : public QObject
{
    Q_OBJECT

private slots:
    void countsMatchADirectCount_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("pattern");
        // Sizes around the four-at-a-time step, and runs of one value.
        for (const int size : {0, 1, 3, 4, 5, 1023, 4099}) {
            QTest::addRow("%d mixed", size) << size << 0;
            QTest::addRow("%d one value", size) << size << 1;
        }
        // The sum binds tighter than the stream operator, so the size is 1794 and the pattern 2.
        // Each value occurs seven times, and 0 and 1 once more.
        QTest::newRow("every value") << 256 * 7 + 2 << 2;
    }

    void countsMatchADirectCount()
    {
        QFETCH(int, size);
        QFETCH(int, pattern);
        Bytes pixels(static_cast<std::size_t>(size));
        // Pattern 0 scatters the values, pattern 1 puts all pixels into bin 0, and pattern 2
        // counts upwards and wraps after 255.
        for (int i = 0; i < size; ++i)
            pixels[std::size_t(i)] = static_cast<unsigned char>(pattern == 0
                                                                    ? (i * 7919 + i / 13) % 256
                                                                    : pattern == 1 ? 0
                                                                                   : i % 256);
        const ClassHistogram::Counts counts = ClassHistogram::countGrays(pixels.data(),
                                                                         qsizetype(pixels.size()));
        QCOMPARE(counts, directCount(pixels));
    }

    void curvesHoldTheClassPixels_data()
    {
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("variance");
        QTest::addColumn<qint64>("pixels");
        QTest::newRow("wide, near the dark end") << 64.0 << 2025.0 << qint64(1374);
        QTest::newRow("narrow") << 200.0 << 4.0 << qint64(90000);
        QTest::newRow("variance floor") << 255.0 << 1.0 / 12.0 << qint64(17);
    }

    // The area under each curve is the class's pixels within rounding, and
    // the sum curve holds all of them.
    void curvesHoldTheClassPixels()
    {
        QFETCH(double, mean);
        QFETCH(double, variance);
        QFETCH(qint64, pixels);
        ClassHistogram histogram;
        histogram.setClasses({fitted(mean, variance, pixels), fitted(128.0, 400.0, 5000)});
        QVERIFY(qAbs(areaUnder(histogram, 0) - double(pixels)) < 0.5);
        QVERIFY(qAbs(areaUnder(histogram, 1) - 5000.0) < 0.5);
        QVERIFY(
            qAbs(histogram.sumAt(mean) - histogram.curveAt(0, mean) - histogram.curveAt(1, mean))
            < 1e-9);
    }

    // A class that lost its pixels (infinite variance) draws no curve.
    void emptyClassHasNoCurve()
    {
        ClassHistogram histogram;
        histogram.setClasses(
            {fitted(0.0, std::numeric_limits<double>::infinity(), 0), fitted(100.0, 0.0, 10)});
        // Neither infinite nor zero variance may leak a NaN or infinity into the curve. With no
        // curve left there is no likeliest class, hence no change.
        QCOMPARE(histogram.curveAt(0, 0.0), 0.0);
        QCOMPARE(histogram.curveAt(1, 100.0), 0.0);
        QCOMPARE(histogram.classChanges(), QList<int>());
    }

    // Two equal classes at 60 and 180 split at the gray value half-way.
    void classChangesWhereTheLikeliestClassChanges()
    {
        ClassHistogram histogram;
        histogram.setClasses({fitted(60.0, 400.0, 1000), fitted(180.0, 400.0, 1000)});
        // At 120 both classes are equally likely and the tie stays with the lower one, so 121 is
        // the first value of the upper class. The midpoints 90 and 150 below give 91 and 151 in
        // the same way.
        QCOMPARE(histogram.classChanges(), QList<int>{121});
        histogram.setClasses(
            {fitted(60.0, 400.0, 1000), fitted(120.0, 400.0, 1000), fitted(180.0, 400.0, 1000)});
        QCOMPARE(histogram.classChanges(), (QList<int>{91, 151}));
    }

    void hoverShowsTheBin()
    {
        ClassHistogram::Counts counts{};
        counts[0] = 12;
        counts[131] = 1234;
        ClassHistogram histogram;
        // The margins plus 512 pixels for 256 bins make the positions below exact.
        histogram.resize(48 + 14 + 512, 200);
        histogram.setCounts(counts);
        QCOMPARE(histogram.readout(131), QStringLiteral("Gray 131: 1234 pixels"));
        QCOMPARE(histogram.readout(0), QStringLiteral("Gray 0: 12 pixels (0: not fitted)"));
        // Two screen pixels per bin from the left margin of 48.
        QCOMPARE(histogram.binAt(QPoint(48 + 2 * 131 + 1, 100)), 131);
        // Left of the plot there is no bin, which is reported as -1.
        QCOMPARE(histogram.binAt(QPoint(10, 100)), -1);
        QMouseEvent move(QEvent::MouseMove, QPointF(48 + 2 * 131 + 1, 100), QPointF(), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        // sendEvent() delivers at once, so the tooltip can be read on the next line and the widget
        // need not be shown.
        QCoreApplication::sendEvent(&histogram, &move);
        QCOMPARE(histogram.toolTip(), QStringLiteral("Gray 131: 1234 pixels"));
    }

    // Both axes draw, with and without classes; the log axis lifts small
    // counts that the linear one flattens.
    void drawsOnBothAxes()
    {
        ClassHistogram::Counts counts{};
        counts[50] = 100000;
        counts[200] = 10;
        ClassHistogram histogram;
        histogram.resize(400, 200);
        histogram.setCounts(counts);
        histogram.setClasses({fitted(50.0, 25.0, 100000), fitted(200.0, 25.0, 10)});
        const auto heightAt200 = [&histogram] {
            const QImage image = histogram.grab().toImage();
            // The centre of bin 200: the plot is 400 - 62 = 338 pixels wide, so x is 48 + 264 =
            // 312.
            const int x = 48 + int((200 + 0.5) * (400 - 62) / 256.0);
            int top = image.height();
            for (int y = 0; y < image.height(); ++y) {
                // Searches from the top for the exact bar colour, so the first hit is the top of
                // the bar. Without a hit the height comes out as 0.
                if (image.pixel(x, y) == qRgb(150, 150, 150)) {
                    top = y;
                    break;
                }
            }
            return image.height() - top;
        };
        const int linear = heightAt200();
        histogram.setLogarithmic(true);
        QVERIFY(histogram.isLogarithmic());
        // On the linear axis 10 of 100000 is far less than one pixel high, so the gain must come
        // from the logarithm.
        QVERIFY2(heightAt200() > linear + 40, qPrintable(QString::number(linear)));
    }

    // The zero pixels show in a hatched bar of their own colour at the left
    // end, however many they are; the axis is that of the other bins.
    void zeroPixelsShowApart()
    {
        ClassHistogram::Counts counts{};
        counts[0] = 1000000;
        counts[100] = 50;
        ClassHistogram histogram;
        histogram.resize(400, 200);
        histogram.setCounts(counts);
        const QImage image = histogram.grab().toImage();
        int reddish = 0;
        for (int y = 20; y < 180; ++y) {
            // A regular bin is only about 1.3 pixels wide at this size, while these five columns
            // must all lie where the zero bar is drawn. Hatching colours just part of the 800
            // pixels, hence the low threshold.
            for (int x = 49; x < 54; ++x) {
                const QRgb pixel = image.pixel(x, y);
                reddish += qRed(pixel) > qGreen(pixel) + 60 ? 1 : 0;
            }
        }
        QVERIFY2(reddish > 40, qPrintable(QString::number(reddish)));
        QCOMPARE(histogram.readout(0), QStringLiteral("Gray 0: 1000000 pixels (0: not fitted)"));
    }

    // The labels of close class changes never print over each other, at
    // any width: they take a second row, or are left out, and stay above
    // the data inside the widget.
    void markLabelsNeverOverlap_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<double>>("means");
        QTest::addColumn<int>("shown");

        // Changes at 126 and 148 printed as "126148".
        QTest::newRow("two close changes") << 420 << QList<double>{100, 137, 159} << 2;
        QTest::newRow("far apart") << 420 << QList<double>{60, 180} << 1;
        QTest::newRow("many close changes, wide")
            << 800 << QList<double>{100, 108, 116, 124, 132, 140, 148, 156} << -1;
        QTest::newRow("many close changes, narrow")
            << 200 << QList<double>{100, 108, 116, 124, 132, 140, 148, 156} << -1;
        QTest::newRow("changes at both ends") << 200 << QList<double>{1, 4, 7, 248, 251, 254} << -1;
    }

    void markLabelsNeverOverlap()
    {
        QFETCH(int, width);
        QFETCH(QList<double>, means);
        QFETCH(int, shown);
        ClassHistogram histogram;
        histogram.resize(width, 160);
        QList<ClassHistogram::FittedClass> classes;
        for (const double mean : means)
            classes.append(fitted(mean, 16.0, 1000));
        histogram.setClasses(classes);
        const QList<ClassHistogram::Label> labels = histogram.markLabels();
        QVERIFY(!labels.isEmpty());
        QVERIFY(labels.size() <= histogram.classChanges().size());
        if (shown >= 0)
            QCOMPARE(int(labels.size()), shown);
        for (qsizetype a = 0; a < labels.size(); ++a) {
            const QRectF rect = labels[a].rect;
            QVERIFY2(rect.left() >= 0 && rect.right() <= width, qPrintable(labels[a].text));
            QVERIFY(rect.bottom() <= histogram.plotArea().top());
            QVERIFY(QFontMetricsF(histogram.font()).horizontalAdvance(labels[a].text)
                    <= rect.width());
            for (qsizetype b = a + 1; b < labels.size(); ++b)
                QVERIFY2(!rect.intersects(labels[b].rect),
                         qPrintable(labels[a].text + QLatin1Char(' ') + labels[b].text));
        }
    }

    // The count axis is the fitted bins': a tall bar of zero pixels is
    // clipped with a break, and its label lies below the axis, out of the
    // data, beside gray labels that keep clear of it. The end bins, where a
    // range mapping puts what it clips, are clipped with a break as well.
    void zeroBarIsClippedAndLabelledApart()
    {
        ClassHistogram::Counts counts{};
        counts[0] = 1000000;
        counts[1] = 20000;
        counts[60] = 800;
        counts[61] = 900;
        counts[255] = 30000;
        ClassHistogram histogram;
        histogram.resize(300, 160);
        histogram.setCounts(counts);
        QCOMPARE(histogram.countAxisTop(), 900.0);
        histogram.setClasses({fitted(60.5, 4.0, 1700)});
        QVERIFY(histogram.countAxisTop() >= 900.0 && histogram.countAxisTop() < 1000.0);

        const QList<ClassHistogram::Label> labels = histogram.grayLabels();
        QCOMPARE(labels.first().text, QStringLiteral("0: not fitted"));
        const QRectF area = histogram.plotArea();
        QVERIFY(labels.first().rect.top() >= area.bottom());
        for (qsizetype a = 1; a < labels.size(); ++a) {
            QVERIFY2(!labels.first().rect.intersects(labels[a].rect), qPrintable(labels[a].text));
            QVERIFY(labels[a].text != QLatin1String("0"));
        }

        // The break: a band of the background colour across the bar, a few
        // pixels below its top.
        const QImage image = histogram.grab().toImage();
        const QRgb background = histogram.palette().base().color().rgb();
        for (const int x : {int(area.left()) + 3, int(area.right()) - 2}) {
            int breakRows = 0;
            int barRows = 0;
            for (int y = int(area.top()) + 1; y < int(area.top()) + 16; ++y) {
                breakRows += image.pixel(x, y) == background ? 1 : 0;
                barRows += image.pixel(x, y) != background ? 1 : 0;
            }
            QVERIFY2(breakRows > 0 && barRows > 0, qPrintable(QString::number(x)));
        }
        // Without zero pixels the first gray label is 0 itself.
        counts[0] = 0;
        histogram.setCounts(counts);
        QCOMPARE(histogram.grayLabels().first().text, QStringLiteral("0"));
    }

    // One pass over a large image stays well under a second.
    void countsALargeImageInOnePass()
    {
        Bytes pixels(std::size_t(4000) * 4000, 0);
        // Takes bits 24 to 31 of the product, which scatters neighbouring values: index 1 gives
        // 158. Filling happens before the timer starts.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 2654435761u >> 24);
        QElapsedTimer timer;
        timer.start();
        const ClassHistogram::Counts counts = ClassHistogram::countGrays(pixels.data(),
                                                                         qsizetype(pixels.size()));
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
        qint64 total = 0;
        for (const qint64 count : counts)
            total += count;
        // The total shows that no pixel was dropped or counted twice.
        QCOMPARE(total, qint64(pixels.size()));
    }
};

QTEST_MAIN(TestClassHistogram)
#include "tst_classhistogram.moc"
