#include "kernel/WorkerTeam.h"

#include <QtTest>

#include <atomic>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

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

    // Shared jobs: each one exactly once, however many there are beside
    // the members.
    void shareCallsEachJobOnce_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("jobs");
        QTest::newRow("no job") << 4 << 0;
        QTest::newRow("fewer jobs than members") << 6 << 2;
        QTest::newRow("many jobs") << 4 << 1000;
        QTest::newRow("a team of one") << 1 << 5;
    }

    void shareCallsEachJobOnce()
    {
        QFETCH(int, size);
        QFETCH(int, jobs);
        WorkerTeam team(size);
        std::vector<std::atomic<int>> calls(static_cast<std::size_t>(jobs));
        team.share(std::size_t(jobs), [&](std::size_t job) { calls[job].fetch_add(1); });
        for (int job = 0; job < jobs; ++job)
            QCOMPARE(calls[std::size_t(job)].load(), 1);
    }

#if defined(__linux__)
    // Members start on cores of their own but must not stay tied to them:
    // a member held on one core would wait there whenever another program
    // takes that core. Each may run wherever the caller may, with the
    // caller on every core or on one alone.
    void membersMayRunWhereverTheCallerMay_data()
    {
        QTest::addColumn<bool>("oneCore");
        QTest::newRow("every core") << false;
        QTest::newRow("one core") << true;
    }

    // A team of "every core" is as large as the cores the process may run
    // on, which a batch system or taskset narrows, not the machine's.
    void everyCoreMeansTheCoresAllowed()
    {
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        QCOMPARE(WorkerTeam::sizeFor(0), CPU_COUNT(&before));
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        const int narrowed = WorkerTeam::sizeFor(0);
        sched_setaffinity(0, sizeof before, &before);
        QCOMPARE(narrowed, 1);
        QCOMPARE(WorkerTeam::sizeFor(3), 3);
    }

    void membersMayRunWhereverTheCallerMay()
    {
        QFETCH(bool, oneCore);
        cpu_set_t before;
        QCOMPARE(sched_getaffinity(0, sizeof before, &before), 0);
        cpu_set_t caller = before;
        if (oneCore) {
            CPU_ZERO(&caller);
            CPU_SET(sched_getcpu(), &caller);
            QCOMPARE(sched_setaffinity(0, sizeof caller, &caller), 0);
        }
        std::vector<cpu_set_t> masks(4);
        std::vector<int> results(masks.size(), -1);
        {
            WorkerTeam team(int(masks.size()));
            team.run([&](int member) {
                results[std::size_t(member)] = sched_getaffinity(0, sizeof masks[0],
                                                                 &masks[std::size_t(member)]);
            });
        }
        sched_setaffinity(0, sizeof before, &before);
        for (std::size_t member = 0; member < masks.size(); ++member) {
            QCOMPARE(results[member], 0);
            QVERIFY2(CPU_EQUAL(&masks[member], &caller), qPrintable(QString::number(member)));
        }
    }
#endif
};

QTEST_APPLESS_MAIN(TestWorkerTeam)
#include "tst_workerteam.moc"
