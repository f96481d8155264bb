/*
 * Checks how 16-bit samples become 8-bit gray values and how gray values are taken back to the
 * sample scale. A mode text is parsed, the samples of all pages go into one histogram, and mode
 * and histogram together choose the mapping, which is then applied to single samples or whole
 * buffers. In a window, 0 stays 0 as the mask and the range from low to high spreads over 1 to
 * 255. The expected values come from a plain version of the rule in double arithmetic, from Qt's
 * own conversion, or from numbers worked out by hand.
 */
#include "kernel/RangeMapping.h"

#include <QRgba64>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using Samples = std::vector<std::uint16_t>;
using Pages = std::vector<Samples>;

// addColumn and QFETCH need both types known to Qt's meta-type system. The macro has to stand at
// global scope, outside the namespace below.
Q_DECLARE_METATYPE(Samples)
Q_DECLARE_METATYPE(Pages)

namespace {

// Both ends are included, and first above last gives no samples. The counter is wider than a
// sample because a 16-bit one would wrap from 65535 to 0 and never end the loop.
Samples run(std::uint16_t first, std::uint16_t last)
{
    Samples samples;
    for (std::uint32_t v = first; v <= last; ++v)
        samples.push_back(std::uint16_t(v));
    return samples;
}

// Only for mode texts that are known to be good: a text that does not parse is an error in the
// test data and ends the whole program through qFatal.
RangeMapping::Mode modeOf(const char* text)
{
    const RangeMapping::ParsedMode parsed = RangeMapping::parseMode(text);
    if (!parsed.ok())
        qFatal("bad fixture mode %s", text);
    return parsed.mode;
}

// The window's rule as the user reads it, in double arithmetic.
int directWindowValue(std::uint32_t v, std::uint32_t low, std::uint32_t high)
{
    // Comes before the flat case, so that 0 stays the mask in a window of a single value too.
    if (v == 0)
        return 0;
    // A flat window has no width to divide by, so every sample except 0 gets gray 1, wherever it
    // lies.
    if (high == low)
        return 1;
    // 254 steps lead from gray 1 to gray 255. A sample below low gives a negative step and is
    // clamped to 1, so it never turns into the mask value 0.
    const double mapped = 1.0 + std::round((double(v) - double(low)) * 254.0 / double(high - low));
    return int(std::clamp(mapped, 1.0, 255.0));
}

} // namespace

class TestRangeMapping final : public QObject
{
    Q_OBJECT

private slots:
    void modeTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("canonical");
        QTest::addColumn<QString>("error");
        // An empty error marks a row whose text must be accepted. In the other rows it holds the
        // end of the message, and the canonical column is not read.
        const QString ok;
        QTest::newRow("auto") << "auto"
                              << "auto" << ok;
        QTest::newRow("raw with blanks") << "  raw "
                                         << "raw" << ok;
        QTest::newRow("percentile") << "percentile:0.1"
                                    << "percentile:0.1" << ok;
        QTest::newRow("percentile 0") << "percentile:0"
                                      << "percentile:0" << ok;
        QTest::newRow("percentile 50") << "percentile:50"
                                       << "percentile:50" << ok;
        QTest::newRow("fixed") << "412:3870"
                               << "412:3870" << ok;
        QTest::newRow("fixed, whole scale") << "0:65535"
                                            << "0:65535" << ok;
        const QString percentile = QStringLiteral(": P must be a number from 0 to 50");
        QTest::newRow("percentile above 50") << "percentile:50.5"
                                             << "" << percentile;
        QTest::newRow("negative percentile") << "percentile:-1"
                                             << "" << percentile;
        QTest::newRow("percentile not a number") << "percentile:abc"
                                                 << "" << percentile;
        // NaN is neither below 0 nor above 50, so a check that only looks for values outside the
        // range would let it through.
        QTest::newRow("percentile NaN") << "percentile:nan"
                                        << "" << percentile;
        QTest::newRow("percentile missing") << "percentile:"
                                            << "" << percentile;
        QTest::newRow("decimal comma") << "percentile:0,5"
                                       << "" << percentile;
        const QString below = QStringLiteral(": LOW must be below HIGH");
        QTest::newRow("low above high") << "500:400"
                                        << "" << below;
        QTest::newRow("low equal to high") << "400:400"
                                           << "" << below;
        const QString whole = QStringLiteral(
            ": LOW and HIGH must be whole numbers from 0 to 65535");
        QTest::newRow("high past 16 bits") << "0:65536"
                                           << "" << whole;
        QTest::newRow("negative low") << "-1:100"
                                      << "" << whole;
        QTest::newRow("fractional low") << "1.5:100"
                                        << "" << whole;
        // A colon is enough to make the text count as LOW:HIGH, so the message is about the two
        // numbers. Without one, as in "4095" below, the text is no range mode at all.
        QTest::newRow("high missing") << "10:"
                                      << "" << whole;
        QTest::newRow("three values") << "1:2:3"
                                      << "" << whole;
        const QString none = QStringLiteral(
            " is not a range mode (auto, percentile:P, LOW:HIGH or raw)");
        QTest::newRow("capitalised") << "Auto"
                                     << "" << none;
        QTest::newRow("empty") << ""
                               << "" << none;
        QTest::newRow("a word") << "fast"
                                << "" << none;
        QTest::newRow("one number") << "4095"
                                    << "" << none;
    }

    // Accepted texts read back through their canonical form; refused ones
    // name the text (without its blanks) and what is allowed.
    void modeTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, canonical);
        QFETCH(QString, error);
        const RangeMapping::ParsedMode parsed = RangeMapping::parseMode(text.toStdString());
        if (!error.isEmpty()) {
            QVERIFY(!parsed.ok());
            // For "percentile:-1" the whole message reads "percentile:-1": P must be a number from
            // 0 to 50, with the quotes around the text. The empty text is reported as an empty
            // pair of quotes.
            QCOMPARE(QString::fromStdString(parsed.error),
                     QLatin1Char('"') + text.trimmed() + QLatin1Char('"') + error);
            return;
        }
        QVERIFY2(parsed.ok(), parsed.error.c_str());
        QCOMPARE(QString::fromStdString(RangeMapping::modeText(parsed.mode)), canonical);
        // The canonical text must parse to an equal mode, so that a mode written out with modeText
        // can be read in again without a change.
        const RangeMapping::ParsedMode again = RangeMapping::parseMode(canonical.toStdString());
        QVERIFY(again.ok());
        QVERIFY(again.mode == parsed.mode);
    }

    void windowValues_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("gray");
        QTest::newRow("zero stays the mask") << 100 << 200 << 0 << 0;
        QTest::newRow("below low") << 100 << 200 << 1 << 1;
        QTest::newRow("low") << 100 << 200 << 100 << 1;
        QTest::newRow("high") << 100 << 200 << 200 << 255;
        QTest::newRow("above high") << 100 << 200 << 65535 << 255;
        // 1 x 254 / 508 is exactly 0.5, which rounds up to step 1 and gives gray 2. With high at
        // 509 the quotient is just under 0.5, so the sample stays at step 0 and gray 1.
        QTest::newRow("a half rounds up") << 0 << 508 << 1 << 2;
        QTest::newRow("just below a half") << 0 << 509 << 1 << 1;
        // 2048 x 254 / 4095 is about 127.03, so step 127 and gray 128.
        QTest::newRow("12-bit middle") << 0 << 4095 << 2048 << 128;
        QTest::newRow("one step") << 7 << 8 << 8 << 255;
        QTest::newRow("flat, at the value") << 300 << 300 << 300 << 1;
        QTest::newRow("flat, elsewhere") << 300 << 300 << 65535 << 1;
        QTest::newRow("flat at 0") << 0 << 0 << 17 << 1;
    }

    void windowValues()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        QFETCH(int, value);
        QFETCH(int, gray);
        const RangeMapping mapping = RangeMapping::window(std::uint16_t(low), std::uint16_t(high));
        QCOMPARE(int(mapping.map(std::uint16_t(value))), gray);
    }

    // Every value through the single-sample and the buffer paths (the
    // latter uses a table past 65535 samples) against the rule in double
    // arithmetic.
    void everyValueFollowsTheDirectRule_data()
    {
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("12 bits") << 0 << 4095;
        QTest::newRow("camera window") << 412 << 3870;
        QTest::newRow("16 bits") << 1 << 65535;
        // Only four samples lie in this window, and they land far apart: 1000, 1001, 1002 and 1003
        // give 1, 86, 170 and 255.
        QTest::newRow("narrow") << 1000 << 1003;
        QTest::newRow("flat") << 5000 << 5000;
    }

    void everyValueFollowsTheDirectRule()
    {
        QFETCH(int, low);
        QFETCH(int, high);
        const RangeMapping mapping = RangeMapping::window(std::uint16_t(low), std::uint16_t(high));
        const Samples all = run(0, 65535);
        // All 65536 values twice over make 131072 samples, enough for the table, and let the
        // second half show that a value maps alike wherever it stands in the buffer.
        Samples twice = all;
        twice.insert(twice.end(), all.begin(), all.end());
        std::vector<unsigned char> mapped(twice.size());
        mapping.map(twice.data(), mapped.data(), twice.size());
        for (std::uint32_t v = 0; v <= 65535; ++v) {
            const int expected = directWindowValue(v, std::uint32_t(low), std::uint32_t(high));
            // One comparison for the three results keeps the loop short; the failure names the
            // sample value, from which the case can be repeated.
            if (int(mapping.map(std::uint16_t(v))) != expected || int(mapped[v]) != expected
                || int(mapped[v + 65536]) != expected)
                QFAIL(qPrintable(QStringLiteral("value %1").arg(v)));
        }
        // 100 samples are too few for the table, so this takes the buffer path without it. Reading
        // starts at low and needs 100 samples from there, so a new row must keep low at 65436 or
        // less.
        std::vector<unsigned char> few(100);
        mapping.map(all.data() + low, few.data(), few.size());
        for (std::size_t i = 0; i < few.size(); ++i)
            QCOMPARE(int(few[i]),
                     directWindowValue(std::uint32_t(low) + i, std::uint32_t(low),
                                       std::uint32_t(high)));
    }

    // Raw gives the bytes of Qt's own narrowing of a 16-bit gray sample.
    void rawIsQtsNarrowing()
    {
        const RangeMapping mapping = RangeMapping::raw();
        for (std::uint32_t v = 0; v <= 65535; ++v) {
            const auto q = quint16(v);
            // qGray weighs red, green and blue, with weights that add up to the whole. With three
            // equal channels it returns that channel, which leaves just Qt's step from 16 to 8
            // bits. Alpha is full, so it plays no part.
            const int qt = qGray(qRgba64(q, q, q, 0xffff).toArgb32());
            if (int(mapping.map(q)) != qt)
                QFAIL(qPrintable(
                    QStringLiteral("value %1: %2, Qt %3").arg(v).arg(int(mapping.map(q))).arg(qt)));
        }
    }

    void windowsChosenFromTheSamples_data()
    {
        QTest::addColumn<Pages>("pages");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::newRow("auto leaves zeros out")
            << Pages{{0, 500, 1000, 0, 700}} << "auto" << 500 << 1000;
        QTest::newRow("auto over pages of different ranges")
            << Pages{run(100, 200), {0, 0}, run(1000, 3000)} << "auto" << 100 << 3000;
        QTest::newRow("auto, one value") << Pages{{0, 42, 42}} << "auto" << 42 << 42;
        // Zeros are not counted, so this page is the same as no samples at all: the window is flat
        // at 0.
        QTest::newRow("auto, all zero") << Pages{{0, 0, 0}} << "auto" << 0 << 0;
        QTest::newRow("no samples") << Pages{} << "percentile:1" << 0 << 0;
        // N = 100: ranks floor(99 x 10 / 100) = 9 and 90.
        QTest::newRow("percentile by rank") << Pages{run(1, 100)} << "percentile:10" << 10 << 91;
        QTest::newRow("percentile 0 is auto") << Pages{run(1, 100)} << "percentile:0" << 1 << 100;
        // The lower rank is floor(99 x 50 / 100) = 49 and the upper one 99 - 49 = 50, counted from
        // 0. In samples that start at 1 these are the values 50 and 51.
        QTest::newRow("percentile 50") << Pages{run(1, 100)} << "percentile:50" << 50 << 51;
        // 1001 samples above zero give rank floor(1000 x 0.1 / 100) = 1, so one sample is dropped
        // at each end: 500 below and the hot 65535 above. The zeros of the second page must not
        // count, or the low end would fall to 0.
        Samples hot = run(500, 1499);
        hot.push_back(65535);
        QTest::newRow("percentile drops a hot pixel")
            << Pages{hot, {0, 0, 0}} << "percentile:0.1" << 501 << 1499;
        // The same window as for the hundred values on one page, since the ranks are taken over
        // all pages together.
        QTest::newRow("percentile over pages")
            << Pages{run(1, 50), run(51, 100)} << "percentile:10" << 10 << 91;
        QTest::newRow("fixed ignores the samples")
            << Pages{run(1, 100)} << "412:3870" << 412 << 3870;
        QTest::newRow("raw") << Pages{run(1, 100)} << "raw" << 0 << 65535;
    }

    void windowsChosenFromTheSamples()
    {
        QFETCH(Pages, pages);
        QFETCH(QString, mode);
        QFETCH(int, low);
        QFETCH(int, high);
        // Every page has to be added before the choice is made, because one window serves them
        // all.
        RangeMapping::Histogram histogram;
        for (const Samples& page : pages)
            histogram.add(page.data(), page.size());
        const RangeMapping::Mode chosen = modeOf(qPrintable(mode));
        const RangeMapping mapping = RangeMapping::choose(chosen, histogram);
        QCOMPARE(int(mapping.low()), low);
        QCOMPARE(int(mapping.high()), high);
        // Raw is a kind of its own, although its limits of 0 and 65535 look like those of a
        // window. Auto, percentile and fixed modes all end as windows.
        QCOMPARE(mapping.kind(),
                 chosen.kind == RangeMapping::Mode::Kind::Raw ? RangeMapping::Kind::Raw
                                                              : RangeMapping::Kind::Window);
    }

    void grayValuesBackInRawValues_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("gray");
        QTest::addColumn<double>("sigma");
        QTest::addColumn<double>("raw");
        QTest::addColumn<double>("rawSigma");
        const int window = int(RangeMapping::Kind::Window);
        QTest::newRow("window, bottom") << window << 1.0 << 0.0 << 412.0 << 0.0;
        QTest::newRow("window, top") << window << 255.0 << 254.0 << 3870.0 << 3458.0;
        // One gray step is (3870 - 412) / 254, about 13.614. Gray 128 lies 127 steps above gray 1,
        // which gives 412 + 1729 = 2141. A spread has no origin, so 2 becomes 2 x 13.614 without
        // the 412.
        QTest::newRow("window, middle") << window << 128.0 << 2.0 << 2141.0 << 27.228346456692915;
        const int raw = int(RangeMapping::Kind::Raw);
        // Raw narrowing goes from 65535 to 255, a factor of 257: 100.5 x 257 = 25828.5 and 3 x 257
        // = 771.
        QTest::newRow("raw") << raw << 100.5 << 3.0 << 25828.5 << 771.0;
        const int unmapped = int(RangeMapping::Kind::Unmapped);
        QTest::newRow("8-bit") << unmapped << 87.25 << 12.5 << 87.25 << 12.5;
    }

    void grayValuesBackInRawValues()
    {
        QFETCH(int, kind);
        QFETCH(double, gray);
        QFETCH(double, sigma);
        QFETCH(double, raw);
        QFETCH(double, rawSigma);
        const RangeMapping mapping = kind == int(RangeMapping::Kind::Window)
            ? RangeMapping::window(412, 3870)
            : (kind == int(RangeMapping::Kind::Raw) ? RangeMapping::raw()
                                                    : RangeMapping::unmapped());
        QCOMPARE(mapping.rawValue(gray), raw);
        QCOMPARE(mapping.rawSpread(sigma), rawSigma);
    }

    // Mapping a value and taking it back lands within half a gray step.
    void rawValuesRoundTripWithinHalfAStep()
    {
        const RangeMapping mapping = RangeMapping::window(412, 3870);
        // Half of 3458 / 254 is about 6.807 sample values. The 1e-9 below leaves room for rounding
        // in the double arithmetic.
        const double halfStep = (3870.0 - 412.0) / 254.0 / 2.0;
        // Only samples inside the window can come back; those outside it are clamped to one of its
        // ends.
        for (std::uint32_t v = 412; v <= 3870; ++v)
            QVERIFY(std::abs(mapping.rawValue(mapping.map(std::uint16_t(v))) - double(v))
                    <= halfStep + 1e-9);
    }
};

QTEST_APPLESS_MAIN(TestRangeMapping)
#include "tst_rangemapping.moc"
