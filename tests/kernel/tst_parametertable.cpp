/*
 * Checks the table that describes the segmentation parameters: lookup by name, range checks,
 * number and help texts, and storing and reading values. A test usually fetches a declaration by
 * name and hands it to the call that checks, describes or stores a value for it. An empty message
 * from check() means that the value is taken, and refusals are compared word for word. One test
 * walks through all declarations to guard the entries themselves, and another holds the table
 * against the kernel's own rule for neighbourhoods.
 */
#include "kernel/ParameterTable.h"
#include "kernel/VolumeParameters.h"

#include <QtTest>

#include <cmath>
#include <limits>

// The parameter table's own rules: how a value is written in a message,
// which values are taken at the bounds, and that every declaration is
// complete.
class TestParameterTable final : public QObject
{
    Q_OBJECT

private slots:
    // The defaults every front end starts from; none may change.
    void defaults()
    {
        // The object is built without arguments, so these comparisons read the initial values of
        // the struct itself and not those stated in the table.
        const SegmentationParameters defaults;
        QCOMPARE(defaults.beta, 5.5f);
        QCOMPARE(defaults.gamma, 0.1f);
        QCOMPARE(defaults.emIterations, 5);
        QCOMPARE(defaults.mpmIterations, 5);
        QCOMPARE(defaults.numberOfClasses, 2);
        QCOMPARE(defaults.threads, 0);
        QCOMPARE(defaults.volume, false);
        QCOMPARE(defaults.neighbours, 26);
        QCOMPARE(defaults.zSpacing, 0.0);
        // Given a whole set of parameters, check() returns an empty string when it has nothing to
        // refuse, so the defaults must form a valid request together.
        QCOMPARE(ParameterTable::check(defaults), std::string());
    }

    void numberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("decimal") << 5.5 << "5.5";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative") << -100.5 << "-100.5";
        QTest::newRow("whole") << 32001.0 << "32001";
        // Whole numbers are written out in full, without an exponent, below the limit that the
        // 1e16 row marks.
        QTest::newRow("large whole") << 1234567.0 << "1234567";
        QTest::newRow("small") << 0.0001 << "0.0001";
        QTest::newRow("smaller") << 1e-5 << "1e-05";
        QTest::newRow("beyond float") << 1e39 << "1e+39";
        QTest::newRow("from 1e16 on") << 1e16 << "1e+16";
        // The sum is not the double nearest to 0.3, so 17 digits are needed to tell the two apart.
        // A text of "0.3" would hide the difference in a message.
        QTest::newRow("shortest of a double") << 0.1 + 0.2 << "0.30000000000000004";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "nan";
        // The sign of a NaN is not written, unlike that of an infinity.
        QTest::newRow("negative NaN") << -std::numeric_limits<double>::quiet_NaN() << "nan";
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << "inf";
        QTest::newRow("minus infinity") << -std::numeric_limits<double>::infinity() << "-inf";
    }

    void numberText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(QString::fromStdString(ParameterTable::numberText(value)), text);
    }

    void shortestDecimal_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<double>("decimal");
        // Widened directly, 0.1f is 0.10000000149..., not 0.1. That difference is far larger than
        // QCOMPARE's tolerance for doubles, so a plain cast would fail here.
        QTest::newRow("0.1") << 0.1f << 0.1;
        QTest::newRow("5.5") << 5.5f << 5.5;
        QTest::newRow("a third") << 1.0f / 3.0f << 0.33333334;
        QTest::newRow("-3") << -3.0f << -3.0;
        // A float has 24 significant bits, so the literal 16777217 already becomes 16777216 before
        // the function sees it.
        QTest::newRow("beyond 2^24") << 16777217.0f << 16777216.0;
    }

    void shortestDecimal()
    {
        QFETCH(float, value);
        QFETCH(double, decimal);
        QCOMPARE(ParameterTable::shortestDecimal(value), decimal);
        // The decimal must also lead back to the float it came from, so shortening may not drop
        // digits that the float needs.
        QCOMPARE(float(ParameterTable::shortestDecimal(value)), value);
    }

    void bounds_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("taken");
        QTest::newRow("beta at its top") << "beta" << 50.0 << true;
        // The next double after 50 would become exactly 50 as a float. The check has to look at
        // the double, before the value is narrowed to the field's type.
        QTest::newRow("beta just past its top") << "beta" << std::nextafter(50.0, 51.0) << false;
        // Narrowed to a float this would become -0 and pass, as the next row does: -0 compares
        // equal to 0 and so lies in the range.
        QTest::newRow("beta just below 0") << "beta" << -1e-300 << false;
        QTest::newRow("beta -0") << "beta" << -0.0 << true;
        QTest::newRow("gamma at its bottom") << "gamma" << -100.0 << true;
        QTest::newRow("whole count") << "em" << 7.0 << true;
        QTest::newRow("count with a fraction") << "em" << 7.5 << false;
        // This is 2^32, whole but too large for a 32-bit int, so the range must be checked before
        // any conversion.
        QTest::newRow("count beyond int") << "mpm" << 4294967296.0 << false;
        QTest::newRow("threads 0") << "threads" << 0.0 << true;
        QTest::newRow("volume on") << "volume" << 1.0 << true;
        QTest::newRow("volume 2") << "volume" << 2.0 << false;
        QTest::newRow("neighbours 18") << "neighbours" << 18.0 << true;
        QTest::newRow("neighbours 8") << "neighbours" << 8.0 << false;
        QTest::newRow("neighbours 17.5") << "neighbours" << 17.5 << false;
        QTest::newRow("spacing 0, not given") << "z_spacing" << 0.0 << true;
        // Page spacing has no upper limit, so any finite size is taken. Infinity is still refused,
        // as the last row shows.
        QTest::newRow("spacing far") << "z_spacing" << 1e300 << true;
        QTest::newRow("spacing negative") << "z_spacing" << -1e-300 << false;
        QTest::newRow("spacing infinite")
            << "z_spacing" << std::numeric_limits<double>::infinity() << false;
    }

    void bounds()
    {
        QFETCH(QString, parameter);
        QFETCH(double, value);
        QFETCH(bool, taken);
        const ParameterTable::Declaration& declaration = ParameterTable::declaration(
            qPrintable(parameter));
        QCOMPARE(ParameterTable::check(declaration, value).empty(), taken);
    }

    // Every declaration holds a field of its kind, a default in its range,
    // and help without a placeholder left; the window's fields are named
    // after their settings keys, which differ.
    void declarationsAreComplete()
    {
        QSet<QString> names;
        QSet<QString> keys;
        for (const ParameterTable::Declaration& parameter : ParameterTable::declarations()) {
            const char* name = parameter.name;
            QVERIFY2(!names.contains(QLatin1String(name)), name);
            names.insert(QLatin1String(name));
            // The addresses are compared, so find() must return the entry of the table itself and
            // not a copy. Two entries with one name could not both pass.
            QCOMPARE(ParameterTable::find(name), &parameter);
            // Exactly one of the four field slots may be set. The sum catches both an entry with
            // no field and one with two; the switch below then checks that the slot fits the kind.
            const int fields = int(parameter.real != nullptr) + int(parameter.precise != nullptr)
                + int(parameter.integer != nullptr) + int(parameter.toggle != nullptr);
            QVERIFY2(fields == 1, name);
            switch (parameter.kind) {
            case ParameterTable::Kind::Real:
                // A Real entry may use either of two slots, while the other kinds have one slot
                // each.
                QVERIFY2(parameter.real || parameter.precise, name);
                break;
            case ParameterTable::Kind::Integer:
                QVERIFY2(parameter.integer, name);
                break;
            case ParameterTable::Kind::Switch:
                QVERIFY2(parameter.toggle && !parameter.valueName, name);
                break;
            }
            // The default has to pass the same check as a value that is given.
            QVERIFY2(ParameterTable::check(parameter, parameter.defaultValue).empty(), name);
            QVERIFY2(parameter.minimum < parameter.maximum, name);
            QVERIFY2(!parameter.allowsNonFinite, name);
            // Placeholders are written in braces, so a brace left in the result means a name that
            // helpText() did not fill in.
            const std::string help = ParameterTable::helpText(parameter, parameter.commandHelp);
            QVERIFY2(help.find('{') == std::string::npos, help.c_str());
            // The settings key is optional. An entry that has one must not share it with another
            // entry, and it needs both a tool tip and a longer explanation.
            if (parameter.settingsKey) {
                QVERIFY2(!keys.contains(QLatin1String(parameter.settingsKey)), name);
                keys.insert(QLatin1String(parameter.settingsKey));
                QVERIFY2(!parameter.toolTip.empty() && !parameter.whatsThis.empty(), name);
            }
        }
        // An unknown name gives a null pointer, so a caller of find() has to test the result
        // before using it.
        QCOMPARE(ParameterTable::find("bogus"), nullptr);
    }

    void helpFillsInTheRangeAndTheDefault_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("a range") << "gamma"
                                 << "-100 to 100, 0.1; -100 to 100"
                                 << "Constitution (gamma) must be a finite number from -100 to "
                                    "100, got -101";
        // A parameter with a fixed set of values lists them in place of a range, both in the help
        // and in the refusal.
        QTest::newRow("choices") << "neighbours"
                                 << "6, 18 or 26, 26; 6, 18 or 26"
                                 << "Neighbourhood (neighbours) must be 6, 18 or 26, got -101";
        QTest::newRow("no maximum") << "z_spacing"
                                    << "0 or more, 0; 0 or more"
                                    << "Page spacing (z_spacing) must be a finite number of 0 or "
                                       "more, got -101";
        // A switch reads "0 to 1" in the help, but its refusal names the two states instead.
        QTest::newRow("a switch") << "volume"
                                  << "0 to 1, 0; 0 to 1"
                                  << "3-D field (volume) must be 0 (off) or 1 (on), got -101";
    }

    void helpFillsInTheRangeAndTheDefault()
    {
        QFETCH(QString, parameter);
        QFETCH(QString, help);
        QFETCH(QString, refusal);
        const ParameterTable::Declaration& declaration = ParameterTable::declaration(
            qPrintable(parameter));
        // The range stands in the template twice, so replacing only its first occurrence would
        // leave a placeholder and fail.
        QCOMPARE(QString::fromStdString(
                     ParameterTable::helpText(declaration, "{range}, {default}; {range}")),
                 help);
        // The value -101 lies outside all four rows' ranges, even that of gamma, which ends at
        // -100, so a single value brings out every refusal.
        QCOMPARE(QString::fromStdString(ParameterTable::check(declaration, -101.0)), refusal);
    }

    // The table takes the neighbourhoods that the kernel's volume run takes.
    void neighbourhoodsAreTheKernels()
    {
        const ParameterTable::Declaration& neighbours = ParameterTable::declaration("neighbours");
        // The loop runs past both ends of the list 6, 18 and 26, so a value that only one of the
        // two sides accepts is found, and not just a missing one.
        for (int n = -1; n <= 30; ++n)
            QCOMPARE(ParameterTable::check(neighbours, double(n)).empty(),
                     VolumeParameters::isNeighbourhood(n));
    }

    // A value goes in and comes back as the field's type holds it; the
    // reports state a float as its shortest decimal.
    void valuesRoundTrip_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("shown");
        QTest::newRow("float") << "gamma" << 0.1 << 0.1;
        QTest::newRow("double") << "z_spacing" << 0.1 << 0.1;
        QTest::newRow("double keeps its bits")
            << "z_spacing" << 0.30000000000000004 << 0.30000000000000004;
        // Stored in a float, the value is rounded to the float nearest 0.3, and its shortest
        // decimal is 0.3. Shown as a widened float it would read 0.3000000119... and fail.
        QTest::newRow("float drops them") << "beta" << 0.30000000000000004 << 0.3;
        QTest::newRow("switch") << "volume" << 1.0 << 1.0;
        QTest::newRow("integer") << "neighbours" << 6.0 << 6.0;
    }

    void valuesRoundTrip()
    {
        QFETCH(QString, parameter);
        QFETCH(double, value);
        QFETCH(double, shown);
        const ParameterTable::Declaration& declaration = ParameterTable::declaration(
            qPrintable(parameter));
        // A fresh set of parameters is used for each row, so the value read back can only be the
        // default or the one just stored.
        SegmentationParameters parameters;
        ParameterTable::setValue(parameters, declaration, value);
        QCOMPARE(ParameterTable::shownValue(parameters, declaration), shown);
    }
};

QTEST_APPLESS_MAIN(TestParameterTable)
#include "tst_parametertable.moc"
