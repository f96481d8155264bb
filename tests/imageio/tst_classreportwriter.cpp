/*
 * Feeds hand-made rows to ClassReportWriter and checks the resulting text. The CSV is compared
 * byte for byte, which fixes column order, quoting and number format. The JSON is parsed again
 * with Qt's parser, so its layout stays free except for the empty report. The tests start from
 * awkwardRow() and change only the fields they are about.
 */
#include "imageio/ClassReportWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <limits>

namespace {

// An all-zero page's row (no share of non-zero pixels) of a class that
// lost its pixels (infinite variance), from a file whose name needs quoting
// in CSV and escaping in JSON.
ClassReportRow awkwardRow()
{
    ClassReportRow row;
    // In CSV the quotes, the comma and the line break force a quoted field with its inner quotes
    // doubled, while the backslash stays as it is. The accented letter must come out as the UTF-8
    // bytes c3 a9.
    row.file = QStringLiteral("a \"b\", c\\d\n\u00e9.tif");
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
    // As a float, 0.1 widens to about 0.100000001490116 in double. The CSV test expects plain 0.1,
    // so the writer has to format at float precision.
    row.parameters.gamma = 0.1f;
    row.parameters.emIterations = 5;
    row.parameters.mpmIterations = 7;
    row.parameters.numberOfClasses = 2;
    row.seed = 6157;
    return row;
}

} // namespace

class TestClassReportWriter final : public QObject
{
    Q_OBJECT

private slots:
    void csvQuotesNamesAndSpellsOutNonNumbers()
    {
        ClassReportRow plain = awkwardRow();
        plain.file = QStringLiteral("cells.tif");
        plain.nonZeroFraction = 1.0 / 3.0;
        plain.variance = 12.25;
        // The warnings are joined with " | " into one field; the comma in the first one forces
        // quotes around the whole of it.
        plain.warnings = QStringList{QStringLiteral("Class 1 holds no pixels: try this, or that."),
                                     QStringLiteral("Class 1 sits on a single gray value.")};
        // The first row has no warnings and therefore ends in a bare comma, an empty last field.
        // One third appears with 16 digits, enough to read back as the same double.
        QCOMPARE(ClassReportWriter::csv({awkwardRow(), plain}),
                 QByteArray(
                     "file,page,width,height,class,gray,pixels,fraction,nonzero_fraction,"
                     "mean,variance,beta,gamma,em,mpm,classes,seed,warnings\n"
                     "\"a \"\"b\"\", c\\d\n\xc3\xa9.tif\",2,3,1,1,255,3,1,nan,0,inf,5.5,0.1,"
                     "5,7,2,6157,\n"
                     "cells.tif,2,3,1,1,255,3,1,0.3333333333333333,0,12.25,5.5,0.1,5,7,2,"
                     "6157,\"Class 1 holds no pixels: try this, or that. | Class 1 sits on a "
                     "single gray value.\"\n"));
    }

    void jsonListsTheWarnings()
    {
        ClassReportRow row = awkwardRow();
        // Unescaped, the inner quotes would end the JSON string early and the parse would give no
        // array.
        row.warnings = QStringList{QStringLiteral("one \"quoted\""), QStringLiteral("two")};
        const QJsonArray warnings = QJsonDocument::fromJson(ClassReportWriter::json({row}))
                                        .array()
                                        .first()
                                        .toObject()
                                        .value("warnings")
                                        .toArray();
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(warnings, (QJsonArray{"one \"quoted\"", "two"}));
    }

    // Valid JSON whatever the name, with null where no number is.
    void jsonEscapesNamesAndNullsNonNumbers()
    {
        QJsonParseError error;
        const QJsonDocument document =
            QJsonDocument::fromJson(ClassReportWriter::json({awkwardRow()}), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonObject row = document.array().first().toObject();
        QCOMPARE(row.value("file").toString(), awkwardRow().file);
        // JSON has no NaN or infinity. isNull() is false for a missing key, so the key must be
        // there with an explicit null.
        QVERIFY(row.value("nonzero_fraction").isNull());
        QVERIFY(row.value("variance").isNull());
        QCOMPARE(row.value("beta").toDouble(), 5.5);
        QCOMPARE(row.value("seed").toInt(), 6157);
        QCOMPARE(row.value("warnings").toArray(), QJsonArray());
        // The same number as the CSV columns. It also catches a missing "warnings" key, which the
        // line above would take for an empty array.
        QCOMPARE(row.keys().size(), 18);
        // No rows still give a valid document, an empty array with a final line break.
        QCOMPARE(ClassReportWriter::json({}), QByteArray("[]\n"));
    }
};

QTEST_GUILESS_MAIN(TestClassReportWriter)
#include "tst_classreportwriter.moc"
