#include "internal/MpmSampler.h"
#include "internal/MpmWorkspace.h"
#include "internal/SweepRoster.h"
#include "kernel/WorkerTeam.h"

#include <QtTest>

#include <atomic>
#include <chrono>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A watch the test drives: how long each member has waited to run, and
// the time.
struct ScriptedWatch
{
    explicit ScriptedWatch(int members) : waited(std::size_t(members)) { }

    std::vector<std::atomic<std::int64_t>> waited;
    SweepRoster::Clock::time_point now = SweepRoster::Clock::time_point() + 1h;

    SweepRoster::Watch watch()
    {
        return {[this](int member) { return waited[std::size_t(member)].load(); },
                [this] { return now; }};
    }
    void hold(int member, std::chrono::microseconds wait)
    {
        waited[std::size_t(member)] += std::chrono::nanoseconds(wait).count();
    }
};

} // namespace

class TestSweepRoster final : public QObject
{
    Q_OBJECT

private slots:
    // A member held up for longer than a task sits out the rest of the call
    // and rests some calls before it takes part again; a shorter wait, or a
    // wait before its first task of a call, keeps it.
    void aMemberHeldUpRestsAndComesBack()
    {
        ScriptedWatch script(3);
        SweepRoster roster(3, script.watch());
        roster.startCall(3);
        QVERIFY(roster.takesPart(1));
        script.hold(1, SweepRoster::Stalled);
        QVERIFY(roster.takesPart(1));
        script.hold(1, SweepRoster::Stalled + 1us);
        QVERIFY(!roster.takesPart(1));
        QVERIFY(!roster.takesPart(1));
        QVERIFY(roster.resting(1));
        QVERIFY(roster.takesPart(0));
        QVERIFY(roster.takesPart(2));

        for (int call = 0; call < SweepRoster::Rest; ++call) {
            roster.startCall(3);
            QVERIFY(!roster.takesPart(1));
        }
        roster.startCall(3);
        script.hold(1, 10ms);
        QVERIFY(roster.takesPart(1));
        QVERIFY(roster.takesPart(1));
    }

    // Held up again right after its rest, a member rests twice as long,
    // up to a limit; once it has taken part in a whole call, its next rest
    // is the first one's again.
    void restsGrowWhileTheCoreStaysBusy()
    {
        ScriptedWatch script(2);
        SweepRoster roster(2, script.watch());
        // Member 1 held up on the task it last took; whether it then rests.
        auto heldUp = [&] {
            script.hold(1, 1ms);
            return !roster.takesPart(1);
        };
        // The calls it sits out before it takes a task again, in the call
        // that it then goes on with.
        auto rested = [&] {
            for (int calls = 0;; ++calls) {
                roster.startCall(2);
                if (roster.takesPart(1))
                    return calls;
            }
        };
        QCOMPARE(rested(), 0);
        QVERIFY(heldUp());
        int rest = SweepRoster::Rest;
        for (int k = 0; k < 8; ++k) {
            QCOMPARE(rested(), rest);
            QVERIFY(heldUp());
            rest = std::min(2 * rest, SweepRoster::LongestRest);
        }
        QCOMPARE(rest, SweepRoster::LongestRest);
        QCOMPARE(rested(), SweepRoster::LongestRest);
        QCOMPARE(rested(), 0);
        QVERIFY(heldUp());
        QCOMPARE(rested(), SweepRoster::Rest);
    }

    // Held up for a fraction of the call, a member of a chain of T costs T
    // times that fraction of a member's work: it sits out only beyond 1 / T,
    // 12 ms into the call.
    void aMemberSitsOutBeyondItsShare_data()
    {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("heldMs");
        QTest::addColumn<bool>("sitsOut");
        QTest::newRow("a quarter of four") << 4 << 3 << false;
        QTest::newRow("more than a quarter of four") << 4 << 4 << true;
        QTest::newRow("a third of two") << 2 << 4 << false;
        QTest::newRow("more than half of two") << 2 << 7 << true;
    }

    void aMemberSitsOutBeyondItsShare()
    {
        QFETCH(int, members);
        QFETCH(int, heldMs);
        QFETCH(bool, sitsOut);
        ScriptedWatch script(members);
        SweepRoster roster(members, script.watch());
        roster.startCall(members);
        QVERIFY(roster.takesPart(1));
        script.now += 12ms;
        script.hold(1, std::chrono::milliseconds(heldMs));
        QCOMPARE(roster.takesPart(1), !sitsOut);
    }

    // Two members held up at once often share one core: one a call starts
    // to rest. The last member taking part never rests, and where the
    // system does not tell, every member takes part.
    void oneRestsACallAndOneAlwaysTakesPart()
    {
        ScriptedWatch script(3);
        SweepRoster roster(3, script.watch());
        roster.startCall(3);
        for (int m = 0; m < 3; ++m)
            QVERIFY(roster.takesPart(m));
        for (int m = 0; m < 3; ++m)
            script.hold(m, 1ms);
        QVERIFY(!roster.takesPart(0));
        QVERIFY(roster.takesPart(1));
        QVERIFY(roster.takesPart(2));

        roster.startCall(3);
        roster.takesPart(1);
        roster.takesPart(2);
        script.hold(1, 1ms);
        script.hold(2, 1ms);
        QVERIFY(!roster.takesPart(1));
        roster.startCall(3);
        roster.takesPart(2);
        script.hold(2, 1ms);
        QVERIFY(roster.takesPart(2));

        SweepRoster blind(2, {[](int) { return std::int64_t(-1); }, {}});
        blind.startCall(2);
        for (int k = 0; k < 3; ++k)
            QVERIFY(blind.takesPart(1));
    }

    // Every job once; members that rest take none while another may.
    void shareAmongRunsEveryJobOnce_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QList<int>>("resting");
        QTest::newRow("nobody rests") << 4 << 100 << QList<int>{};
        QTest::newRow("two of four rest") << 4 << 100 << QList<int>{1, 3};
        QTest::newRow("the caller rests") << 3 << 7 << QList<int>{0};
        QTest::newRow("every one that would run rests") << 3 << 1 << QList<int>{0};
        QTest::newRow("no job") << 3 << 0 << QList<int>{2};
    }

    void shareAmongRunsEveryJobOnce()
    {
        QFETCH(int, size);
        QFETCH(int, jobs);
        QFETCH(QList<int>, resting);
        ScriptedWatch script(size);
        SweepRoster roster(size, script.watch());
        // Each member to rest is held up on its second task, one call each.
        for (const int m : resting) {
            roster.startCall(size);
            roster.takesPart(m);
            script.hold(m, 1ms);
            QVERIFY(!roster.takesPart(m));
        }
        WorkerTeam team(size);
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(jobs));
        std::vector<std::atomic<int>> byMember(static_cast<std::size_t>(size));
        shareAmong(team, &roster, std::size_t(jobs), [&](int member, std::size_t job) {
            ++runs[job];
            ++byMember[std::size_t(member)];
        });
        for (const auto& count : runs)
            QCOMPARE(count.load(), 1);
        if (resting.size() < std::min(size, jobs)) {
            for (const int m : resting)
                QCOMPARE(byMember[std::size_t(m)].load(), 0);
        }
    }

    // Members that sit out partway through a call leave its tasks to the
    // others: labels, counts and the generator come out as on one thread.
    void restingMembersLeaveTheSweepsUnchanged()
    {
        const std::size_t width = 1100;
        const std::size_t height = 70;
        const int classes = 3;
        const int sweeps = 4;
        std::vector<unsigned char> input(width * height);
        for (std::size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<unsigned char>(1 + (i * 37 + (i / width) * 11) % 254);
        ClassModel model;
        model.means = {60.0, 128.0, 200.0};
        model.variances = {400.0, 400.0, 400.0};
        model.gamma = {0.1, 0.1, 0.1};
        const auto run = [&](int threads, SweepRoster* roster, std::int64_t* state) {
            SegmentationKernel::SamplerRequest request;
            request.input = input.data();
            request.width = width;
            request.height = height;
            request.sweeps = sweeps;
            request.beta = 3.0;
            request.roster = roster;
            MpmWorkspace tables(classes, width, height, sweeps);
            std::vector<unsigned char> labels(input.size());
            for (std::size_t i = 0; i < labels.size(); ++i)
                labels[i] = static_cast<unsigned char>(i % 4);
            tables.labels().copyFrom(labels.data());
            WorkerTeam team(threads);
            SegmentationKernel::SweepCounter counter{0, sweeps};
            Random generator;
            if (!SegmentationKernel::sampleMarginals(request, model, tables, generator, counter, {},
                                                     team))
                return std::vector<unsigned char>();
            *state = generator.state();
            tables.labels().copyTo(labels.data());
            const auto* counts = tables.counts().data<std::uint8_t>();
            labels.insert(labels.end(), counts, counts + input.size() * classes);
            return labels;
        };
        std::int64_t expectedState = 0;
        const std::vector<unsigned char> expected = run(1, nullptr, &expectedState);
        QVERIFY(!expected.empty());

        // Every member is held up on every third task it asks for.
        const int threads = 5;
        std::vector<std::atomic<int>> asked(threads);
        std::vector<std::atomic<std::int64_t>> waited(threads);
        SweepRoster roster(threads,
                           {[&](int member) {
                                if (++asked[std::size_t(member)] % 3 == 0)
                                    waited[std::size_t(member)] += 1000000;
                                return waited[std::size_t(member)].load();
                            },
                            {}});
        for (int call = 0; call < 3; ++call) {
            std::int64_t state = 0;
            QCOMPARE(run(threads, &roster, &state), expected);
            QCOMPARE(state, expectedState);
        }
    }
};

QTEST_GUILESS_MAIN(TestSweepRoster)
#include "tst_sweeproster.moc"
