/*
 * Pins the generator's sequence from its default seed and the range of its draws. Each state
 * follows from the one before, so the three expected states hold for this order of calls.
 */
#include "Random.h"

#include <QtTest>

class TestRandom final : public QObject
{
    Q_OBJECT

private slots:
    void firstStatesFromDefaultSeed()
    {
        Random random;
        const double first = random.next();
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
            // Both ends are excluded: a single draw of exactly 0.0 or 1.0 fails.
            QVERIFY(u > 0.0 && u < 1.0);
        }
    }
};

QTEST_APPLESS_MAIN(TestRandom)
#include "tst_random.moc"
