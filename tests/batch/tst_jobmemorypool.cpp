#include "batch/JobMemoryPool.h"

#include <QtTest>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

class TestJobMemoryPool final : public QObject
{
    Q_OBJECT

private slots:
    // Files claiming memory from many threads at once never hold more than
    // the pool together, and every claim is granted in the end.
    void claimsNeverExceedThePool()
    {
        constexpr quint64 Pool = 1000;
        JobMemoryPool pool(Pool);
        std::atomic<bool> exceeded{false};
        std::atomic<int> granted{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                quint32 state = quint32(t + 1);
                for (int i = 0; i < 200; ++i) {
                    state = state * 1664525u + 1013904223u;
                    const JobMemoryPool::Claim claim(pool, 100 + (state >> 8) % 600);
                    // Held a while, as a page is, so that claims overlap.
                    for (int spin = 0; spin < 20; ++spin) {
                        if (pool.claimed() > Pool)
                            exceeded = true;
                        std::this_thread::yield();
                    }
                    ++granted;
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY(!exceeded);
        QCOMPARE(granted.load(), 8 * 200);
        QCOMPARE(pool.claimed(), quint64(0));
    }

    // A claim larger than the pool is granted when it is alone, rather than
    // waiting for ever.
    void oversizedClaimAloneIsGranted()
    {
        JobMemoryPool pool(100);
        std::optional<JobMemoryPool::Claim> claim;
        claim.emplace(pool, 250);
        QCOMPARE(pool.claimed(), quint64(250));
        claim.reset();
        QCOMPARE(pool.claimed(), quint64(0));
    }
};

QTEST_GUILESS_MAIN(TestJobMemoryPool)
#include "tst_jobmemorypool.moc"
