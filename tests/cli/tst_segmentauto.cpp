/*
 * Runs the tool on one made image with some parameters left for it to choose, then runs it again
 * with the chosen values as numbers and compares the results. The tests go through segment(),
 * which writes the image when the folder has none, clears the files of the run before and returns
 * the outcome, the image bytes and the report rows. fixedOptions() links the two runs by turning a
 * report row back into options. Since both runs write to the same paths, whatever is compared
 * later must be read before the second run.
 */
#include "cli/support/BatchFixtures.h"
#include "cli/support/SegmentTool.h"
#include "reference/PhaseScene.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// varnix-segment with parameters chosen from the image: what it accepts,
// what it prints and reports, and that the values it reports repeat the
// result as fixed numbers.
namespace {

using SegmentTool::Outcome;

// Three phases 70 gray levels apart: 96 x 96 pixels, the whole image the
// candidates run on.
QByteArray threePhasePgm()
{
    const PhaseScene::Scene scene = PhaseScene::make(
        PhaseScene::recipe(96, 96, {50, 120, 190}, {0.3, 0.45, 0.25}, 12.0));
    // A binary PGM is a short text header followed by the pixels, here 96 x 96 = 9216 bytes, one
    // for each pixel and without row padding, so the scene's pixels can be appended as they lie in
    // memory.
    return "P5\n96 96\n255\n"
        + QByteArray(reinterpret_cast<const char*>(scene.pixels.data()),
                     qsizetype(scene.pixels.size()));
}

// The image is kept as the raw bytes of the file, not as decoded pixels, so comparing two of them
// compares the header too.
struct Written
{
    Outcome outcome;
    QByteArray image;
    QList<QVariantMap> rows;
};

Written segment(const QTemporaryDir& dir, const QStringList& arguments)
{
    const QString input = dir.filePath(QStringLiteral("phases.pgm"));
    // Written once for each folder, so that later runs of a test read the very same input.
    if (!QFile::exists(input))
        TestFiles::write(input, threePhasePgm());
    const QString output = dir.filePath(QStringLiteral("out.pgm"));
    const QString report = dir.filePath(QStringLiteral("report.csv"));
    // Both are removed before the run. Otherwise a run that fails would seem to have written the
    // files of the one before it.
    QFile::remove(output);
    QFile::remove(report);
    Written written;
    written.outcome = SegmentTool::run(QStringList(arguments)
                                       << QStringLiteral("--report") << report << input << output);
    written.image = TestFiles::readAll(output);
    written.rows = BatchFixtures::readReport(report);
    return written;
}

// The chosen values as the options that give them.
QStringList fixedOptions(const QVariantMap& row)
{
    QStringList options;
    // The names serve both as report columns and as options: a row with em 12 gives "--em" "12".
    // The text of the report is passed on unchanged, so a second run can only repeat the first if
    // the report prints enough digits.
    for (const char* name : {"beta", "em", "classes"})
        options << QStringLiteral("--%1").arg(QLatin1String(name)) << row.value(name).toString();
    return options;
}

} // namespace

class TestSegmentAuto final : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this first and then refusals() once for each row. The names and types of the
    // columns must match the QFETCH lines there.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("reason");
        QTest::newRow("MPM loops")
            << QStringList{QStringLiteral("--mpm"), QStringLiteral("auto")}
            << QStringLiteral("MPM loops (mpm) must be a whole number from 1 to 32000, got "
                              "\"auto\" (only beta, em, classes can be chosen from the image)");
        // Only the lower-case word counts as a choice. In capitals it is refused like any other
        // text that is not a number, even for em, which can be chosen.
        QTest::newRow("in capitals")
            << QStringList{QStringLiteral("--em"), QStringLiteral("AUTO")}
            << QStringLiteral("EM loops (em) must be a whole number from 1 to 32000, got "
                              "\"AUTO\"");
        // The class count is a plain number here, but choosing beta is enough to bring in the
        // limit of 8.
        QTest::newRow("nine classes for a chosen Capillarity")
            << QStringList{QStringLiteral("--beta=auto"), QStringLiteral("--classes=9")}
            << QStringLiteral("Number of classes (classes) must be from 2 to 8 when parameters "
                              "are chosen from the image, got 9");
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const Written written = segment(dir, arguments);
        // Refused arguments end with 2, unlike files that fail in a batch, which end with 1.
        QCOMPARE(written.outcome.exitCode, 2);
        // value(0) gives an empty string when nothing was printed, so the check fails with its
        // message instead of reading past the list.
        QVERIFY2(written.outcome.errLines().value(0).contains(reason),
                 qPrintable(written.outcome.errText()));
        QVERIFY(written.image.isEmpty());
    }

    // --auto chooses the three, each "auto" one of them; a number given
    // beside --auto is kept. The report names what was chosen, and the
    // chosen values, given as numbers, give the same bytes at any thread
    // count.
    void chosenValuesRepeatTheResult_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("--auto") << QStringList{QStringLiteral("--auto")}
                                << QStringLiteral("beta | em | classes");
        QTest::newRow("--auto with a class count")
            << QStringList{QStringLiteral("--auto"), QStringLiteral("--classes"),
                           QStringLiteral("3")}
            << QStringLiteral("beta | em");
        QTest::newRow("EM loops alone")
            << QStringList{QStringLiteral("--em=auto"), QStringLiteral("--classes=3"),
                           QStringLiteral("--beta=0.3")}
            << QStringLiteral("em");
    }

    void chosenValuesRepeatTheResult()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, chosen);
        QTemporaryDir dir;
        const Written automatic = segment(dir, arguments);
        QCOMPARE(automatic.outcome.exitCode, 0);
        QVERIFY(!automatic.image.isEmpty());
        // The report has one row for each class, and the scene has three phases.
        QCOMPARE(automatic.rows.size(), 3);
        const QVariantMap& row = automatic.rows.first();
        QCOMPARE(row.value("auto").toString(), chosen);
        QCOMPARE(row.value("classes").toInt(), 3);
        QVERIFY(row.value("criterion").toDouble() > 0.0);

        const QStringList lines = automatic.outcome.errLines().filter(QStringLiteral("chose "));
        QCOMPARE(lines.size(), 1);
        // Builds the text expected on standard error from the report row. For "beta | em" with
        // beta 0.3 and em 20 it is ": chose beta 0.3, em 20:", so the line and the report must
        // print each value alike.
        QStringList values;
        for (const QString& name : chosen.split(QStringLiteral(" | ")))
            values << name + QLatin1Char(' ') + row.value(name).toString();
        QVERIFY2(lines[0].contains(QStringLiteral(": chose ") + values.join(QStringLiteral(", "))
                                   + QLatin1Char(':')),
                 qPrintable(lines[0]));
        // One criterion for each candidate, the chosen one marked.
        QCOMPARE(automatic.outcome.err.count('*'), 1);

        for (const char* threads : {"1", "3"}) {
            // This replaces the output and report of the automatic run, whose contents are already
            // held in memory.
            const Written fixed = segment(
                dir, fixedOptions(row) << QStringLiteral("--threads") << QLatin1String(threads));
            QCOMPARE(fixed.outcome.exitCode, 0);
            QCOMPARE(fixed.image, automatic.image);
            // A run with fixed numbers leaves both columns empty. QString() equals an empty
            // string, so an empty cell passes.
            QCOMPARE(fixed.rows.first().value("auto").toString(), QString());
            QCOMPARE(fixed.rows.first().value("criterion").toString(), QString());
            QCOMPARE(fixed.rows.first().value("mean"), row.value("mean"));
        }
    }

    // The particle table counts the classes chosen, not the number given
    // before the choice: it is that of the fixed run of the chosen values.
    void particlesFollowTheChosenClasses()
    {
        QTemporaryDir dir;
        const QString particles = dir.filePath(QStringLiteral("particles.json"));
        const Written automatic =
            segment(dir, {QStringLiteral("--auto"), QStringLiteral("--objects"), particles});
        QCOMPARE(automatic.outcome.exitCode, 0);
        // Read before the fixed run, which writes its table to the same path.
        const QByteArray chosenTable = TestFiles::readAll(particles);
        // Removing the file shows that the first run wrote it, and makes sure that the second read
        // finds only what the fixed run wrote.
        QVERIFY(QFile::remove(particles));
        const Written fixed = segment(
            dir, fixedOptions(automatic.rows.first()) << QStringLiteral("--objects") << particles);
        QCOMPARE(fixed.outcome.exitCode, 0);
        QCOMPARE(chosenTable, TestFiles::readAll(particles));
        // A set, since a class may have many particles. A table that does not parse gives an empty
        // array and so fails the comparison below.
        QSet<int> classes;
        const QJsonArray rows = QJsonDocument::fromJson(chosenTable).array();
        for (const QJsonValue row : rows)
            classes.insert(row.toObject().value(QStringLiteral("class")).toInt());
        QCOMPARE(classes, (QSet<int>{0, 1, 2}));
    }

    void quietPrintsNoChoice()
    {
        QTemporaryDir dir;
        const Written written = segment(dir, {QStringLiteral("--auto"), QStringLiteral("--quiet")});
        QCOMPARE(written.outcome.exitCode, 0);
        // Warnings of doubtful results may still appear with --quiet, so they are left out of the
        // comparison.
        QCOMPARE(written.outcome.errLinesBesidesWarnings(), QStringList());
        // --quiet only silences standard error: the report still names what was chosen.
        QCOMPARE(written.rows.first().value("auto").toString(),
                 QStringLiteral("beta | em | classes"));
    }
};

// Runs the tests without a GUI application, so no display is needed. The moc file included after
// it is required because the Q_OBJECT class stands in a source file.
QTEST_GUILESS_MAIN(TestSegmentAuto)
#include "tst_segmentauto.moc"
