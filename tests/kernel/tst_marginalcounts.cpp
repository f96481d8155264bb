/*
 * Checks that clearing a range of pixels zeroes their counts for all classes and touches nothing
 * else. Every cell is first filled with a non-zero mark, one range is cleared, and then every cell
 * is read back and compared.
 */
#include "kernel/MarginalCounts.h"

#include <QtTest>

#include <cstdint>

class TestMarginalCounts final : public QObject
{
    Q_OBJECT

private slots:
    // The run clears the counts in pieces, one per thread, before the first
    // sweep: each piece must clear exactly its own pixels, all classes of
    // them, whatever the width of a count.
    void clearSetsExactlyThePiece_data()
    {
        // The number of sweeps selects the width of a count, and the end is exclusive: 7 to 19
        // covers pixels 7 to 18.
        QTest::addColumn<int>("sweeps");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        QTest::newRow("bytes, a middle piece") << 5 << 7 << 19;
        QTest::newRow("two bytes, the first pixels") << 300 << 0 << 4;
        QTest::newRow("four bytes, the last pixels") << 70000 << 25 << 31;
        QTest::newRow("an empty piece") << 5 << 9 << 9;
        QTest::newRow("every pixel") << 300 << 0 << 31;
    }

    void clearSetsExactlyThePiece()
    {
        QFETCH(int, sweeps);
        QFETCH(int, first);
        QFETCH(int, end);
        constexpr int Classes = 3;
        constexpr std::size_t Pixels = 31;
        MarginalCounts counts(Classes, Pixels, sweeps);
        // Reads a cell at its real width and widens it, so one comparison serves all three widths.
        const auto cell = [&](std::size_t i) -> std::uint32_t {
            switch (counts.width()) {
            case MarginalCounts::Width::Byte:
                return counts.data<std::uint8_t>()[i];
            case MarginalCounts::Width::Short:
                return counts.data<std::uint16_t>()[i];
            case MarginalCounts::Width::Word:
                break;
            }
            return counts.data<std::uint32_t>()[i];
        };
        const std::size_t cells = Pixels * Classes;
        for (std::size_t i = 0; i < cells; ++i) {
            switch (counts.width()) {
            case MarginalCounts::Width::Byte:
                counts.data<std::uint8_t>()[i] = 1;
                break;
            case MarginalCounts::Width::Short:
                // Each byte of a mark is 1, so a clear that covers only part of a count leaves a
                // value that is neither 0 nor the mark.
                counts.data<std::uint16_t>()[i] = 0x101;
                break;
            case MarginalCounts::Width::Word:
                counts.data<std::uint32_t>()[i] = 0x1010101;
                break;
            }
        }
        // Read before the clear, because cell 0 belongs to the cleared piece when first is 0.
        const std::uint32_t marked = cell(0);
        counts.clear(std::size_t(first), std::size_t(end));
        for (std::size_t i = 0; i < cells; ++i) {
            // The classes of one pixel lie side by side: with three classes, pixels 7 to 18 own
            // cells 21 to 56.
            const std::size_t pixel = i / Classes;
            const bool inPiece = pixel >= std::size_t(first) && pixel < std::size_t(end);
            QCOMPARE(cell(i), inPiece ? 0u : marked);
        }
    }
};

QTEST_APPLESS_MAIN(TestMarginalCounts)
#include "tst_marginalcounts.moc"
