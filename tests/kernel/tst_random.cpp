#include "internal/InitialEstimates.h"
#include "kernel/Random.h"

#include <QtTest>

#include <vector>

class TestRandom final : public QObject
{
    Q_OBJECT

private slots:
    void firstStatesFromDefaultSeed()
    {
        Random random;
        const double first = random.next();
        // Each state is 16807 times the one before, modulo 2^31 - 1: 16807 x 103480699 leaves
        // 1885837670. The first draw fits this state divided by 2^31 - 1, about 0.0482.
        QCOMPARE(random.state(), std::int64_t(103480699));
        random.next();
        QCOMPARE(random.state(), std::int64_t(1885837670));
        random.next();
        QCOMPARE(random.state(), std::int64_t(562573617));
        QVERIFY(first > 0.048 && first < 0.049);
    }

    void drawsStayInsideTheOpenInterval()
    {
        Random random(1);
        for (int i = 0; i < 100000; ++i) {
            const double u = random.next();
            QVERIFY(u > 0.0 && u < 1.0);
        }
    }

    // Jumps and block draws against one next() after the other, from the
    // default seed and from the states next to both ends of the range.
    void jumpsAndBlocksFollowTheSequence_data()
    {
        QTest::addColumn<qint64>("seed");
        QTest::addColumn<int>("count");
        for (const qint64 seed : {qint64(Random::DefaultSeed), qint64(1), qint64(2147483646)})
            for (const int count : {0, 1, 3, 4, 5, 63, 64, 65, 1000})
                QTest::addRow("seed %lld, %d draws", seed, count) << seed << count;
    }

    void jumpsAndBlocksFollowTheSequence()
    {
        QFETCH(qint64, seed);
        QFETCH(int, count);
        Random serial(seed);
        std::vector<double> expected;
        for (int i = 0; i < count; ++i)
            expected.push_back(serial.next());

        QCOMPARE(Random::advanced(seed, std::uint64_t(count)), serial.state());
        // The generator only multiplies, so the state reached from 1 after count draws is itself
        // the factor that carries any seed count draws ahead.
        QCOMPARE(Random::jumped(seed, Random::advanced(1, std::uint64_t(count))), serial.state());
        Random skipped(seed);
        skipped.skip(std::uint64_t(count));
        QCOMPARE(skipped.state(), serial.state());

        // With count 0 nothing is written and the state must stay at the seed.
        Random block(seed);
        std::vector<double> draws(static_cast<std::size_t>(count));
        block.fill(draws.data(), draws.size());
        QCOMPARE(block.state(), serial.state());
        // == on the vectors is exact, where QCOMPARE on two doubles would accept a small relative
        // difference.
        QVERIFY(draws == expected);

        Random states(seed);
        std::vector<std::int32_t> values(static_cast<std::size_t>(count));
        states.fillStates(values.data(), values.size());
        QCOMPARE(states.state(), serial.state());
        for (int i = 0; i < count; ++i)
            QCOMPARE(Random::drawOf(values[std::size_t(i)]), expected[std::size_t(i)]);
    }

    // The initial label of a state from the first state of each label is the
    // label its draw gives: on both sides of every label's first state, at
    // both ends of the range and along the sequence.
    void initialLabelsFollowTheDraws_data()
    {
        QTest::addColumn<int>("classes");
        for (const int classes : {1, 2, 3, 4, 7, 99, 254})
            QTest::addRow("%d classes", classes) << classes;
    }

    void initialLabelsFollowTheDraws()
    {
        QFETCH(int, classes);
        using SegmentationKernel::InitialLabelOfState;
        const InitialLabelOfState labelOf(classes);
        std::vector<std::int64_t> states{1, 2, Random::Modulus - 2, Random::Modulus - 1};
        // Each label's first state, found by a scan from the draw's own
        // estimate.
        for (int label = 1; label <= classes; ++label) {
            std::int64_t first = std::int64_t(double(label) / double(classes + 1)
                                              * double(Random::Modulus));
            while (first > 1
                   && InitialLabelOfState::byDraw(std::int32_t(first - 1), classes)
                       >= unsigned(label))
                --first;
            while (InitialLabelOfState::byDraw(std::int32_t(first), classes) < unsigned(label))
                ++first;
            for (std::int64_t d = -2; d <= 2; ++d)
                states.push_back(first + d);
        }
        Random random;
        for (int i = 0; i < 100000; ++i) {
            random.next();
            states.push_back(random.state());
        }
        for (const std::int64_t state : states) {
            if (state < 1 || state >= Random::Modulus)
                continue;
            const auto s = std::int32_t(state);
            QCOMPARE(labelOf(s), InitialLabelOfState::byDraw(s, classes));
        }
    }

    // The period of the generator is 2^31 - 2: a full turn comes back.
    void aFullTurnComesBack()
    {
        QCOMPARE(Random::advanced(Random::DefaultSeed, 2147483646ull), Random::DefaultSeed);
        QCOMPARE(Random::advanced(Random::DefaultSeed, 3), std::int64_t(562573617));
    }
};

QTEST_APPLESS_MAIN(TestRandom)
#include "tst_random.moc"
