/*
 * Measures how well one segmentation spreads over T threads by timing it against T separate
 * one-thread runs on the same cores. run makes the input, takes an untimed one-thread result as
 * the reference, then alternates the two kinds of run for each T and prints a row. Both kinds go
 * through timeTogether, which pins and releases the threads, and segmentInto, which does the work.
 * Two flags gather over the whole table: whether each output matched the reference, and whether
 * pinning worked.
 */
#include "ScalingBenchmark.h"

#include "BenchmarkParameters.h"
#include "SyntheticImage.h"
#include "SyntheticVolume.h"
#include "kernel/SegmentationKernel.h"
#include "kernel/WorkerTeam.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace ScalingBenchmark {

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

// Fixed, so that repeated benchmarks with the same request segment the same pixels.
constexpr std::uint32_t ImageSeed = 20100211u;

SegmentationParameters parametersFor(const Request& request, int threads)
{
    return benchmarkParameters(request.classes, threads, request.emIterations);
}

// Keeps the calling thread, and the threads it starts from now on, to cores;
// false when the system refuses.
bool pinTo(const std::vector<int>& cores)
{
    // An empty list counts as a refusal, which clears the caller's pinned flag.
    if (cores.empty())
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (const int c : cores)
        CPU_SET(c, &set);
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// The run of request's image or volume with p.
void segmentInto(const Bytes& input, Bytes& output, const Request& request,
                 const SegmentationParameters& p)
{
    // This copy happens inside the timed work, in the T-thread run as well as in the one-thread
    // runs.
    output = input;
    const int size = request.size;
    const SegmentationOutcome outcome = request.depth > 0
        ? SegmentationKernel::segmentVolume(input.data(), output.data(), size, size, request.depth,
                                            p, request.volume)
        : SegmentationKernel::segment(input.data(), output.data(), size, size, p);
    // An empty output marks a failed run: it can't equal a reference that isn't empty, so the
    // failure shows up as a difference.
    if (!outcome.finished())
        output.clear();
}

// Starts one thread per entry of work, each pinned to its cores, releases
// them together and returns the time until the last has finished.
double timeTogether(const std::vector<std::vector<int>>& cores,
                    const std::vector<std::function<void()>>& work, bool& pinned)
{
    // ready counts the threads that have finished pinning; go holds them until all have. Thread
    // creation and pinning therefore stay out of the measured time.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> allPinned{true};
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < work.size(); ++k) {
        // k is captured by value because the loop variable changes while the threads start;
        // everything else is shared by reference and outlives them through the joins below. cores
        // needs an entry for each entry of work.
        threads.emplace_back([&, k] {
            // Pinning comes before work[k], so that threads started inside the work inherit the
            // same set of cores.
            if (!pinTo(cores[k]))
                allPinned.store(false);
            ready.fetch_add(1);
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            work[k]();
        });
    }
    while (ready.load() < int(work.size()))
        std::this_thread::yield();
    // The clock starts before the release, so no thread can begin its work ahead of it.
    const auto start = Clock::now();
    go.store(true, std::memory_order_release);
    for (std::thread& t : threads)
        t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Once false, pinned stays false through later calls, so one refusal anywhere is reported
    // after the table.
    pinned = pinned && allPinned.load();
    return elapsed;
}

} // namespace

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For 1, 2, 3, 4 the middle two are values[1] and values[2], which gives 2.5; for three values
    // it is values[1].
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

bool run(const Request& request)
{
    const Bytes input = request.depth > 0
        ? SyntheticVolume::make(request.size, request.size, request.depth, request.classes,
                                ImageSeed)
        : SyntheticImage::make(request.size, request.size, request.classes, ImageSeed);
    const std::vector<int> cores = WorkerTeam::allowedCores();
    const int available = std::max<int>(1, int(cores.size()));
    if (request.depth > 0)
        std::printf("%d x %d x %d volume, %d neighbours, w_z %g, ", request.size, request.size,
                    request.depth, request.volume.neighbours, request.volume.outOfPlaneWeight);
    else
        std::printf("%d x %d, ", request.size, request.size);
    std::printf("%d classes, beta 5.5, gamma 0.1, %d EM x 5 MPM; %d rounds; %d cores allowed.\n\n",
                request.classes, request.emIterations, request.rounds, available);
    std::printf("| T | efficiency | lowest | highest | one image on T threads | T independent "
                "runs |\n|---|---|---|---|---|---|\n");

    Bytes expected;
    segmentInto(input, expected, request, parametersFor(request, 1));
    // A failed reference run leaves expected empty, so the result is false from the start, even if
    // later failed runs are empty too.
    bool identical = !expected.empty();
    bool pinned = true;
    for (const int t : request.threads) {
        if (t < 1)
            continue;
        if (t > available) {
            std::printf("| %d | (only %d cores) | | | | |\n", t, available);
            continue;
        }
        // The same first t allowed cores serve both sides: as one set for the single run, and one
        // by one for the independent runs.
        const std::vector<int> own(cores.begin(), cores.begin() + t);
        std::vector<std::vector<int>> single;
        for (const int c : own)
            single.push_back({c});
        std::vector<double> efficiencies;
        std::vector<double> aTimes;
        std::vector<double> bTimes;
        for (int r = 0; r < request.rounds; ++r) {
            Bytes together;
            const double a = timeTogether(
                {own}, {[&] { segmentInto(input, together, request, parametersFor(request, t)); }},
                pinned);
            // Sized before the threads start, so each writes its own element and the vector never
            // reallocates under them.
            std::vector<Bytes> apart(static_cast<std::size_t>(t));
            std::vector<std::function<void()>> runs;
            for (int k = 0; k < t; ++k)
                runs.push_back([&, k] {
                    segmentInto(input, apart[std::size_t(k)], request, parametersFor(request, 1));
                });
            const double b = timeTogether(single, runs, pinned);
            identical = identical && together == expected;
            for (const Bytes& output : apart)
                identical = identical && output == expected;
            aTimes.push_back(a);
            bTimes.push_back(b);
            // With t = 4, a = 1 s and b = 3 s the efficiency is 3 / (4 x 1) = 0.75.
            efficiencies.push_back(b / (double(t) * a));
        }
        std::printf("| %d | %.2f | %.2f | %.2f | %.3f s | %.3f s |\n", t, median(efficiencies),
                    *std::min_element(efficiencies.begin(), efficiencies.end()),
                    *std::max_element(efficiencies.begin(), efficiencies.end()), median(aTimes),
                    median(bTimes));
        // Shows each finished row at once, even when the output goes to a file or pipe.
        std::fflush(stdout);
    }
    if (!pinned)
        std::printf("\nThe system refused to pin threads to cores; the runs were not pinned.\n");
    std::printf(identical ? "\nEvery output is identical.\n"
                          : "\nThe outputs differ between runs.\n");
    return identical;
}

} // namespace ScalingBenchmark
