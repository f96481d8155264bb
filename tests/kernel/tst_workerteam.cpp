#include "kernel/WorkerTeam.h"

#include <QtTest>

#include <atomic>
#include <vector>

class TestWorkerTeam final : public QObject
{
    Q_OBJECT

private slots:
    // Jobs size their work by the busy members and index per-member
    // storage with the member number: a member beyond them must not run.
    void runCallsEachBusyMemberOnce_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("busy");
        QTest::newRow("all of a team") << 4 << 4;
        QTest::newRow("fewer than the team") << 6 << 2;
        QTest::newRow("one of a team") << 5 << 1;
        QTest::newRow("more than the team") << 3 << 8;
        QTest::newRow("a team of one") << 1 << 3;
    }

    void runCallsEachBusyMemberOnce()
    {
        QFETCH(int, size);
        QFETCH(int, busy);
        WorkerTeam team(size);
        QCOMPARE(team.size(), size);
        std::vector<std::atomic<int>> calls(static_cast<std::size_t>(size));
        for (int round = 0; round < 3; ++round) {
            team.run([&](int member) { calls[std::size_t(member)].fetch_add(1); }, busy);
            for (int member = 0; member < size; ++member) {
                const int expected = member < std::min(busy, size) ? round + 1 : 0;
                QCOMPARE(calls[std::size_t(member)].load(), expected);
            }
        }
    }
};

QTEST_APPLESS_MAIN(TestWorkerTeam)
#include "tst_workerteam.moc"
