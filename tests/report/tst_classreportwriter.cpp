/*
 * Builds report rows by hand, has ClassReportWriter turn them into CSV and JSON, and compares the
 * result with values written out here. The tests start from one awkward row, whose missing values
 * and difficult name reach the empty and null cases, and then change the fields they are about.
 * CSV is checked as raw bytes, since column order and empty fields matter there, while JSON is
 * parsed back with Qt and read by key. Both forms are expected to agree on which values are
 * missing.
 */
#include "kernel/ParameterTable.h"
#include "report/ClassReportWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// An all-zero page's row (no share of non-zero pixels) of a class that
// lost its pixels (infinite variance), from a file whose name needs quoting
// in CSV and escaping in JSON.
ClassReportRow awkwardRow()
{
    ClassReportRow row;
    // Tests that split the CSV at line breaks or commas set a plain name first, because the comma
    // and the line break in this one would shift the lines and fields.
    row.file = "a \"b\", c\\d\n\u00e9.tif";
    row.page = 2;
    row.width = 3;
    row.height = 1;
    row.classIndex = 1;
    row.gray = 255;
    row.pixels = 3;
    row.fraction = 1.0;
    row.nonZeroFraction = std::numeric_limits<double>::quiet_NaN();
    row.mean = 0.0;
    row.variance = std::numeric_limits<double>::infinity();
    row.parameters.beta = 5.5f;
    // Widened to double, 0.1f is about 0.10000000149, yet the expected CSV text is 0.1, so the
    // value has to be written with the digits of a float.
    row.parameters.gamma = 0.1f;
    row.parameters.emIterations = 5;
    row.parameters.mpmIterations = 7;
    row.parameters.numberOfClasses = 2;
    row.seed = 6157;
    return row;
}

QByteArray csv(const std::vector<ClassReportRow>& rows)
{
    return QByteArray::fromStdString(ClassReportWriter::csv(rows));
}

QByteArray json(const std::vector<ClassReportRow>& rows)
{
    return QByteArray::fromStdString(ClassReportWriter::json(rows));
}

} // namespace

// Qt Test runs each private slot as a test, except those ending in _data: such a slot fills a
// table for the test of the same name, which then runs once per table row and reads the columns
// with QFETCH. A column's name and type must match in both places.
class TestClassReportWriter final : public QObject
{
    Q_OBJECT

private slots:
    void csvQuotesNamesAndLeavesMissingValuesEmpty()
    {
        // This row has a number in the columns that are empty in the awkward one, so a single
        // comparison shows them both ways. Its mean of 0 is written as 0, while the same mean is
        // left empty in the first row, which has no model.
        ClassReportRow plain = awkwardRow();
        plain.file = "cells.tif";
        plain.nonZeroFraction = 1.0 / 3.0;
        plain.variance = 12.25;
        plain.rawMean = 0.0;
        plain.rawSigma = 3.5;
        plain.warnings = {"Class 1 holds no pixels: try this, or that.",
                          "Class 1 sits on a single gray value."};
        // The whole text is compared, so a new, moved or renamed column changes this header and
        // both rows, and may also shift the field positions and line tails used by the other
        // tests. One third is expected with 16 digits, enough to read back the same double.
        QCOMPARE(csv({awkwardRow(), plain}),
                 QByteArray(
                     "file,page,width,height,class,gray,pixels,fraction,nonzero_fraction,"
                     "mean,variance,beta,gamma,em,mpm,classes,seed,range_low,range_high,"
                     "raw_mean,raw_sigma,pixel_width,pixel_height,unit,area,area_unit,"
                     "area_in_unit,warnings,auto,criterion,depth,neighbourhood,z_weight,"
                     "pixel_depth,volume\n"
                     "\"a \"\"b\"\", c\\d\n\xc3\xa9.tif\",2,3,1,1,255,3,1,,,,5.5,0.1,"
                     "5,7,2,6157,,,,,,,,,,,,,,1,8,,,\n"
                     "cells.tif,2,3,1,1,255,3,1,0.3333333333333333,0,12.25,5.5,0.1,5,7,2,"
                     "6157,,,0,3.5,,,,,,,\"Class 1 holds no pixels: try this, or that. | Class 1 "
                     "sits on a single gray value.\",,,1,8,,,\n"));
    }

    void jsonListsTheWarnings()
    {
        ClassReportRow row = awkwardRow();
        // JSON keeps the warnings as separate array items, where CSV joins them with a bar into
        // one field.
        row.warnings = {"one \"quoted\"", "two"};
        const QJsonArray warnings = QJsonDocument::fromJson(json({row}))
                                        .array()
                                        .first()
                                        .toObject()
                                        .value("warnings")
                                        .toArray();
        QCOMPARE(warnings, (QJsonArray{"one \"quoted\"", "two"}));
    }

    // A class has a model to report only when it holds pixels whose input
    // is not 0: otherwise its mean, variance, raw mean and raw sigma are
    // empty in CSV and null in JSON, whatever the run left in them, on an
    // 8-bit page as on a mapped one.
    void modelColumnsOnlyForAClassWithPixels_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("nonZeroFraction");
        QTest::addColumn<double>("mean");
        QTest::addColumn<double>("variance");
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<bool>("modelled");
        QTest::newRow("class with pixels") << 0.25 << 87.5 << 12.25 << false << true;
        QTest::newRow("class with pixels, mapped") << 0.25 << 87.5 << 12.25 << true << true;
        QTest::newRow("empty class") << 0.0 << 0.0 << inf << false << false;
        QTest::newRow("empty class, mapped") << 0.0 << 0.0 << inf << true << false;
        QTest::newRow("page of zeros") << nan << 0.0 << inf << false << false;
        QTest::newRow("page of zeros, mapped") << nan << 0.0 << inf << true << false;
        // The last two cases each take away one condition: here mean and variance are finite but
        // the class has no non-zero pixel, and in the next a share of 0.5 comes with an infinite
        // variance. Neither is enough for a model.
        QTest::newRow("finite model of no pixel") << 0.0 << 3.0 << 1.0 << true << false;
        QTest::newRow("pixels, variance lost") << 0.5 << 0.0 << inf << false << false;
    }

    void modelColumnsOnlyForAClassWithPixels()
    {
        QFETCH(double, nonZeroFraction);
        QFETCH(double, mean);
        QFETCH(double, variance);
        QFETCH(bool, mapped);
        QFETCH(bool, modelled);
        // The pixel count stays 3 in every case, so what makes a class count as empty here is its
        // share of non-zero pixels.
        ClassReportRow row = awkwardRow();
        row.file = "cells.tif";
        row.nonZeroFraction = nonZeroFraction;
        row.mean = mean;
        row.variance = variance;
        row.hasRange = mapped;
        // Both raw values are finite even where no model is expected, so an empty raw column has
        // to come from the model check and not from a missing number.
        row.rawMean = 1600.0;
        row.rawSigma = 47.5;
        QCOMPARE(row.hasModel(), modelled);
        // Item 1 is the line after the header. Splitting at commas works because no field of this
        // row is quoted. Counted from 0, fields 9, 10, 19 and 20 are mean, variance, raw_mean and
        // raw_sigma.
        const QList<QByteArray> fields = csv({row}).split('\n').value(1).split(',');
        const QByteArray none;
        QCOMPARE(fields.value(9), modelled ? QByteArray::number(mean) : none);
        QCOMPARE(fields.value(10), modelled ? QByteArray::number(variance) : none);
        QCOMPARE(fields.value(19), modelled ? QByteArray("1600") : none);
        QCOMPARE(fields.value(20), modelled ? QByteArray("47.5") : none);
        const QJsonObject object = QJsonDocument::fromJson(json({row})).array().first().toObject();
        // Null and modelled must differ. A key absent from the object reads as undefined, not
        // null, so leaving it out fails the cases without a model.
        for (const char* key : {"mean", "variance", "raw_mean", "raw_sigma"})
            QVERIFY2(object.value(key).isNull() != modelled, key);
        // A share of 0 is a real value and stays a number; NaN, the page of zeros, becomes null.
        QCOMPARE(object.value("nonzero_fraction").isNull(), std::isnan(nonZeroFraction));
    }

    // A run with values chosen from the image names them, and gives the
    // chosen candidate's criterion; beta, em and classes are the chosen
    // values.
    void automaticColumns()
    {
        ClassReportRow row = awkwardRow();
        row.file = "cells.tif";
        row.parameters.numberOfClasses = 3;
        row.parameters.beta = 0.3f;
        // The names are marked in the opposite order to the one expected below, so the output
        // order cannot simply follow these calls.
        for (const char* name : {"classes", "beta"})
            ParameterTable::setAutomatic(row.parameters, ParameterTable::declaration(name), true);
        row.criterion = 483039.25;
        const QByteArray line = csv({row}).split('\n').value(1);
        // The tail starts at beta: 0.3, 0.1, 5, 7 and 3 are beta, gamma, em, mpm and classes, then
        // comes the seed. The criterion must keep all its digits, with no rounding or exponent.
        QVERIFY2(line.endsWith(",0.3,0.1,5,7,3,6157,,,,,,,,,,,,beta | classes,483039.25,1,8,,,"),
                 line.constData());
        const QJsonObject object = QJsonDocument::fromJson(json({row})).array().first().toObject();
        QCOMPARE(object.value("auto").toArray(), (QJsonArray{"beta", "classes"}));
        QCOMPARE(object.value("criterion").toDouble(), 483039.25);
        QCOMPARE(object.value("classes").toInt(), 3);
    }

    // Valid JSON whatever the name, with null where no number is.
    void jsonEscapesNamesAndNullsNonNumbers()
    {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(json({awkwardRow()}), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject row = document.array().first().toObject();
        QCOMPARE(row.value("file").toString(), QString::fromStdString(awkwardRow().file));
        QVERIFY(row.value("nonzero_fraction").isNull());
        QVERIFY(row.value("variance").isNull());
        QCOMPARE(row.value("beta").toDouble(), 5.5);
        QCOMPARE(row.value("seed").toInt(), 6157);
        QCOMPARE(row.value("warnings").toArray(), QJsonArray());
        QCOMPARE(row.value("auto").toArray(), QJsonArray());
        QVERIFY(row.value("criterion").isNull());
        // This is also the number of columns in the CSV header of the first test, so a column
        // added to both forms has to raise it.
        QCOMPARE(row.keys().size(), 35);
        // No rows still give a valid document, an empty array rather than an empty text.
        QCOMPARE(json({}), QByteArray("[]\n"));
    }

    // The range and raw columns of input of more than 8 bits, and the pixel
    // size columns, against a row of 8-bit input with no pixel size: the
    // columns without a value are empty in CSV and null in JSON.
    void rangeAndPixelSizeColumns_data()
    {
        QTest::addColumn<bool>("mapped");
        QTest::addColumn<bool>("sized");
        // Covers the ten columns from range_low to area_in_unit; the test itself adds the seed
        // before them and the remaining columns after them.
        QTest::addColumn<QByteArray>("csvTail");
        // The three pixels of the page measure 0.375 µm²: the readable area
        // is in nm².
        QTest::newRow("8-bit, no pixel size") << false << false << QByteArray(",,87.5,3.5,,,,,,");
        // A pixel of 0.25 by 0.5 µm covers 0.125 µm², so three cover 0.375 µm². With 1,000,000 nm²
        // to the µm², that is 375000 nm².
        QTest::newRow("8-bit, in micrometres")
            << false << true << QByteArray(",,87.5,3.5,0.25,0.5,\xc2\xb5m,0.375,nm\xc2\xb2,375000");
        QTest::newRow("12-bit, no pixel size")
            << true << false << QByteArray("412,3870,1600,47.5,,,,,,");
        QTest::newRow("12-bit, in micrometres")
            << true << true
            << QByteArray("412,3870,1600,47.5,0.25,0.5,\xc2\xb5m,0.375,nm\xc2\xb2,375000");
    }

    void rangeAndPixelSizeColumns()
    {
        QFETCH(bool, mapped);
        QFETCH(bool, sized);
        QFETCH(QByteArray, csvTail);
        ClassReportRow row = awkwardRow();
        row.pixels = 3;
        row.nonZeroFraction = 1.0;
        row.mean = 87.5;
        row.variance = 12.25;
        row.rawMean = mapped ? 1600.0 : 87.5;
        // Without mapping, the raw values equal the model's own: the mean 87.5, and 3.5 as the
        // square root of the variance 12.25.
        row.rawSigma = mapped ? 47.5 : 3.5;
        row.hasRange = mapped;
        // The bounds are set even when hasRange is false, so the empty range columns show that the
        // flag decides, not the numbers.
        row.rangeLow = 412;
        row.rangeHigh = 3870;
        if (sized) {
            row.pixelWidth = 0.25;
            row.pixelHeight = 0.5;
            row.unit = "\u00b5m";
            row.area = 0.375;
        }
        const QByteArray text = csv({row});
        // The warnings, auto and criterion fields, empty here, come before
        // the columns of volumes.
        QVERIFY2(text.endsWith(",6157," + csvTail + ",,,,1,8,,,\n"), text.constData());

        const QJsonObject object = QJsonDocument::fromJson(json({row})).array().first().toObject();
        QCOMPARE(object.value("range_low").isNull(), !mapped);
        // Reading null with toInt gives 0, hence the 0 expected for 8-bit input although rangeHigh
        // holds 3870.
        QCOMPARE(object.value("range_high").toInt(), mapped ? 3870 : 0);
        QCOMPARE(object.value("raw_mean").toDouble(), row.rawMean);
        QCOMPARE(object.value("raw_sigma").toDouble(), row.rawSigma);
        for (const char* key :
             {"pixel_width", "pixel_height", "unit", "area", "area_unit", "area_in_unit"})
            QCOMPARE(object.value(key).isNull(), !sized);
        if (sized) {
            QCOMPARE(object.value("unit").toString(), QStringLiteral("\u00b5m"));
            QCOMPARE(object.value("area").toDouble(), 0.375);
            QCOMPARE(object.value("area_unit").toString(), QStringLiteral("nm\u00b2"));
            QCOMPARE(object.value("area_in_unit").toDouble(), 375000.0);
        }
    }

    // The row of a volume has no page and no area; its volume is known when
    // the pixel size and the page spacing are. The rows of a volume run,
    // the volume's and its pages', state its field; a page has no volume.
    void volumeColumns_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("sized");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<QByteArray>("csvTail");
        // Three pixels of 0.125 µm² on pages 2 µm apart make 3 × 0.125 × 2 = 0.75 µm³, the last
        // field. The tails of this table start at pixel_width.
        QTest::newRow("volume in micrometres")
            << 0 << true << 2.0 << QByteArray("0.25,0.5,\xc2\xb5m,,,,,,,4,18,0.125,2,0.75");
        QTest::newRow("volume without spacing")
            << 0 << true << 0.0 << QByteArray("0.25,0.5,\xc2\xb5m,,,,,,,4,18,0.125,,");
        QTest::newRow("volume without pixel size")
            << 0 << false << 0.0 << QByteArray(",,,,,,,,,4,18,0.125,,");
        QTest::newRow("page of a volume")
            << 3 << true << 2.0
            << QByteArray("0.25,0.5,\xc2\xb5m,0.375,nm\xc2\xb2,375000,,,,1,18,0.125,2,");
    }

    void volumeColumns()
    {
        QFETCH(int, page);
        QFETCH(bool, sized);
        QFETCH(double, spacing);
        QFETCH(QByteArray, csvTail);
        ClassReportRow row = awkwardRow();
        row.file = "cells.tif";
        row.page = page;
        // Page 0 marks the row of the whole volume, here four pages deep.
        row.depth = page == 0 ? 4 : 1;
        // The other tests leave this flag alone, and their rows are expected to end with
        // neighbourhood 8 and an empty z_weight.
        row.volumeRun = true;
        row.neighbourhood = 18;
        row.outOfPlaneWeight = 0.125;
        if (sized) {
            row.pixelWidth = 0.25;
            row.pixelHeight = 0.5;
            row.unit = "\u00b5m";
            row.area = page == 0 ? 0.0 : 0.375;
            row.pixelDepth = spacing;
            // A spacing of 2 gives 0.75 and a spacing of 0 gives 0, which must come out as an
            // empty field and as null.
            row.volume = page == 0 ? 0.75 * (spacing / 2.0) : 0.0;
        }
        const QByteArray line = csv({row}).split('\n').value(1);
        QVERIFY2(line.endsWith(csvTail), line.constData());
        QCOMPARE(line.split(',').value(1), page == 0 ? QByteArray() : QByteArray::number(page));

        const QJsonObject object = QJsonDocument::fromJson(json({row})).array().first().toObject();
        QCOMPARE(object.value("page").isNull(), page == 0);
        QCOMPARE(object.value("depth").toInt(), row.depth);
        QCOMPARE(object.value("neighbourhood").toInt(), 18);
        QCOMPARE(object.value("z_weight").toDouble(), 0.125);
        QCOMPARE(object.value("volume").isNull(), page != 0 || spacing == 0.0);
        QCOMPARE(object.value("area").isNull(), page == 0 || !sized);
    }
};

// Runs the slots without a GUI application. The .moc include has to follow the class, since a
// Q_OBJECT class declared in a .cpp file gets its meta-object code from there.
QTEST_GUILESS_MAIN(TestClassReportWriter)
#include "tst_classreportwriter.moc"
