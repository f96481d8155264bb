/*
 * Fills a ClassTable with made-up report rows and compares its plain text: one line per class
 * below a header, with tabs between the cells. The tests start from the same two rows, change the
 * fields they are about, hand them over with setRows() and read the result with text(). Calling
 * setRows() again on the same table replaces the earlier rows and may change the columns too. The
 * class colour is read from the icon of a cell, and copying goes through the application's
 * clipboard.
 */
#include "widgets/ClassPalette.h"
#include "widgets/ClassTable.h"

#include <QApplication>
#include <QClipboard>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Sets the raw mean and sigma from mean and variance, as for input whose own values are the grays:
// variance 6.25 gives sigma 2.5, an infinite variance an infinite sigma. Page size, pixel size,
// unit and area keep their defaults, and with those the table shows no area column.
ClassReportRow row(int classIndex, int gray, qint64 pixels, double fraction, double nonZeroFraction,
                   double mean, double variance)
{
    ClassReportRow r;
    r.classIndex = classIndex;
    r.gray = gray;
    r.pixels = pixels;
    r.fraction = fraction;
    r.nonZeroFraction = nonZeroFraction;
    r.mean = mean;
    r.variance = variance;
    r.rawMean = mean;
    r.rawSigma = std::sqrt(variance);
    return r;
}

// Two classes of a 4 x 2 page with two zero pixels; class 1 lost its
// pixels (mean 0, infinite variance).
std::vector<ClassReportRow> rows()
{
    return {row(0, 0, 8, 1.0, 1.0, 101.5, 6.25),
            row(1, 255, 0, 0.0, 0.0, 0.0, std::numeric_limits<double>::infinity())};
}

} // namespace

class TestClassTable final : public QObject
{
    Q_OBJECT

private slots:
    void textHasTheCellsAsShown()
    {
        ClassTable table;
        table.setRows(rows());
        QCOMPARE(table.text(),
                 QStringLiteral("Class\tGray\tColour\tPixels\tShare\tNon-zero share\tMean\tσ\n"
                                "0\t0\tblue\t8\t100.00%\t100.00%\t101.50\t2.50\n"
                                "1\t255\torange\t0\t0.00%\t0.00%\t-\t-\n"));
        // Pixel (6, 6) lies in the middle of the 12 x 12 icon, away from its edges.
        QCOMPARE(table.item(0, 2)->icon().pixmap(12, 12).toImage().pixel(6, 6),
                 ClassPalette::colourOf(0).rgb());
    }

    // With a pixel size the area column appears, in one readable unit for
    // the page (ReadableArea); a page of all-zero input has no non-zero
    // share.
    void areaInAReadableUnit_data()
    {
        QTest::addColumn<double>("pixelSide");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<int>("side");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");

        // Half of 512 x 512 pixels of 1 µm, stated in centimetres: this was
        // "0.001311 cm²".
        QTest::newRow("micrometres stated in cm")
            << 1e-4 << QStringLiteral("cm") << 512 << QStringLiteral("131072 µm²")
            << QStringLiteral("0 µm²");
        // Half of 512 x 512 is 131072 pixels, each of 0.25 x 0.25 = 0.0625 µm², which makes 8192
        // µm².
        QTest::newRow("quarter micrometres")
            << 0.25 << QStringLiteral("µm") << 512 << QStringLiteral("8192 µm²")
            << QStringLiteral("0 µm²");
        // A page of 10 x 10 mm is 1 cm²; one row less is not.
        QTest::newRow("a page of a square centimetre")
            << 0.01 << QStringLiteral("mm") << 1000 << QStringLiteral("0.5000 cm²")
            << QStringLiteral("0 cm²");
        // The page is 9.99 x 9.99 = 99.80 mm², below the 100 mm² of 1 cm², so mm² stays. The page
        // decides, not the class: above, 0.5 cm² is still stated in cm².
        QTest::newRow("just under a square centimetre")
            << 0.01 << QStringLiteral("mm") << 999 << QStringLiteral("49.90 mm²")
            << QStringLiteral("0 mm²");
    }

    void areaInAReadableUnit()
    {
        QFETCH(double, pixelSide);
        QFETCH(QString, unit);
        QFETCH(int, side);
        QFETCH(QString, first);
        QFETCH(QString, second);

        ClassTable table;
        std::vector<ClassReportRow> page = rows();
        page[0].nonZeroFraction = std::numeric_limits<double>::quiet_NaN();
        // Integer division drops the odd half: 999 x 999 / 2 is 499000 pixels, or 49.90 mm².
        page[0].pixels = qint64(side) * side / 2;
        for (ClassReportRow& row : page) {
            row.width = side;
            row.height = side;
            row.pixelWidth = pixelSide;
            row.pixelHeight = pixelSide;
            row.unit = unit.toStdString();
            row.area = pixelSide * pixelSide * double(row.pixels);
        }
        table.setRows(page);
        const QStringList lines = table.text().split(QLatin1Char('\n'));
        QVERIFY(lines[0].endsWith(QStringLiteral("\tArea")));
        QCOMPARE(lines[1].split(QLatin1Char('\t'))[5], QStringLiteral("-"));
        QCOMPARE(lines[1].split(QLatin1Char('\t')).last(), first);
        QCOMPARE(lines[2].split(QLatin1Char('\t')).last(), second);
        // The same table gets rows without a pixel size, so the area column has to go again.
        table.setRows(rows());
        QVERIFY(!table.text().contains(QStringLiteral("Area")));
    }

    // The mean and sigma of input of more than 8 bits are in its own values.
    void meanAndSigmaInTheInputsUnits()
    {
        ClassTable table;
        std::vector<ClassReportRow> page = rows();
        // Only the raw values change; a table that read mean and variance would still show 101.50
        // and 2.50.
        page[0].rawMean = 1612.5;
        page[0].rawSigma = 40.25;
        table.setRows(page);
        const QStringList cells = table.text().split(QLatin1Char('\n'))[1].split(QLatin1Char('\t'));
        QCOMPARE(cells[6], QStringLiteral("1612.50"));
        QCOMPARE(cells[7], QStringLiteral("40.25"));
    }

    void ctrlCCopiesTheText()
    {
        ClassTable table;
        table.setRows(rows());
        // Emptied first, so that text left from before cannot pass for the copy.
        QApplication::clipboard()->clear();
        QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), table.text());
    }
};

QTEST_MAIN(TestClassTable)
#include "tst_classtable.moc"
