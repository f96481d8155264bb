#include "widgets/ClassPalette.h"
#include "widgets/ClassTable.h"
#include "widgets/WarningStrip.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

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
                                "1\t255\torange\t0\t0.00%\t0.00%\t0.00\t-\n"));
        QCOMPARE(table.item(0, 2)->icon().pixmap(12, 12).toImage().pixel(6, 6),
                 ClassPalette::colourOf(0).rgb());
    }

    // With a pixel size the area column appears, in the unit of the input;
    // a page of all-zero input has no non-zero share.
    void areaWithAPixelSize()
    {
        ClassTable table;
        std::vector<ClassReportRow> page = rows();
        page[0].nonZeroFraction = std::numeric_limits<double>::quiet_NaN();
        page[0].pixels = 250000;
        for (ClassReportRow& row : page) {
            row.unit = "µm";
            row.area = 4.0 * double(row.pixels);
        }
        table.setRows(page);
        QStringList lines = table.text().split(QLatin1Char('\n'));
        QVERIFY(lines[0].endsWith(QStringLiteral("\tArea")));
        QCOMPARE(lines[1].split(QLatin1Char('\t'))[5], QStringLiteral("-"));
        QCOMPARE(lines[1].split(QLatin1Char('\t')).last(), QStringLiteral("1 mm²"));
        QCOMPARE(lines[2].split(QLatin1Char('\t')).last(), QStringLiteral("0 µm²"));
        page[0].unit = "cm";
        page[0].area = 0.5;
        table.setRows(page);
        QCOMPARE(table.text().split(QLatin1Char('\n'))[1].split(QLatin1Char('\t')).last(),
                 QStringLiteral("0.5 cm²"));
        table.setRows(rows());
        QVERIFY(!table.text().contains(QStringLiteral("Area")));
    }

    // The mean and sigma of input of more than 8 bits are in its own values.
    void meanAndSigmaInTheInputsUnits()
    {
        ClassTable table;
        std::vector<ClassReportRow> page = rows();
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
        QApplication::clipboard()->clear();
        QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), table.text());
    }

    void warningStripShowsOneLinePerWarning()
    {
        QWidget parent;
        WarningStrip strip(&parent);
        parent.show();
        QVERIFY(!strip.isVisible());
        strip.setWarnings({QStringLiteral("one"), QStringLiteral("two")});
        QVERIFY(strip.isVisible());
        QCOMPARE(strip.findChildren<QLabel*>().first()->text(), QStringLiteral("one\ntwo"));
        strip.setWarnings({});
        QVERIFY(!strip.isVisible());
    }
};

QTEST_MAIN(TestClassTable)
#include "tst_classtable.moc"
