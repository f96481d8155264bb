// varnix-bench: the segmentation engine against the literal reference
// transcription, side by side in one process, on synthetic images.
//
//   varnix-bench                      the full table
//   varnix-bench --quick              a small table that runs in a moment
//   varnix-bench --write-pgm S L FILE the S x S test image of L phases as PGM
//   varnix-bench --engine S L R T...  the engine alone on the S x S image of L
//                                     phases, best of R runs per thread count T
//   varnix-bench --scaling S L T...   the efficiency of one image on T threads
//                                     against T one-thread runs at once on the
//                                     same cores (see ScalingBenchmark.h)
//   varnix-bench --scaling --whole S L T...
//                                     the same with whole varnix-segment
//                                     processes on TIFF and PGM files
//   varnix-bench --whole S L T...     varnix-segment with its defaults at each
//                                     thread count T (0: its default), in turns
//   varnix-bench --busy S L T K       T threads while K of T pinned cores are
//                                     busy, against T - K threads on the free
//                                     ones (T 0: unpinned, the default against
//                                     K fewer) (see WholeProcessBenchmark.h)
//   --rounds N (before a mode that alternates: --scaling, --whole, --busy,
//                                     --versus, --volume or --auto-cost)
//                                     alternations, 7 unless given
//   --against PROGRAM (before --whole) each run followed by the same run of
//                                     another varnix-segment
//   --memory S L T                    one run on the S x S image of L phases
//                                     on T threads: peak KiB before and after
//   --pages D (before --scaling or --memory)
//                                     the S x S x D volume (26 neighbours,
//                                     w_z 1) instead of the S x S image
//   --versus S L                      one thread against the reference on the
//                                     S x S image of L phases, in turns
//   --versus --whole S L              the same with a whole varnix-segment
//                                     process on a PGM file
//   --volume W H D L N WZ P           one thread on the W x H x D volume of L
//                                     phases (N neighbours, weight WZ) against
//                                     images of P x P of as many pixels, in
//                                     turns (see VolumeBenchmark.h)
//   --auto-cost S L | --auto-cost FILE.pgm
//                                     an automatic run against a default run,
//                                     in turns (see AutoCost.h)
//
// Every engine run is checked byte for byte against the reference's output;
// a difference ends the program with exit code 1.

#include "AutoCost.h"
#include "BenchmarkParameters.h"
#include "PeakMemory.h"
#include "ScalingBenchmark.h"
#include "SyntheticImage.h"
#include "SyntheticVolume.h"
#include "VolumeBenchmark.h"
#include "WholeProcessBenchmark.h"
#include "kernel/SegmentationKernel.h"
#include "reference/ReferenceSegmentation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t ImageSeed = 20100211u;

struct Configuration
{
    int size = 0;
    int classes = 0;
    std::vector<int> threads;
};

double seconds(std::chrono::steady_clock::duration elapsed)
{
    return std::chrono::duration<double>(elapsed).count();
}

double pixelSweeps(int size, const SegmentationParameters& p)
{
    return double(size) * double(size) * double(p.emIterations) * double(p.mpmIterations);
}

// One run of the engine on a copy of input; its time, output gets the
// result.
double timeEngine(const Bytes& input, Bytes& output, int size, const SegmentationParameters& p)
{
    output = input;
    const auto start = std::chrono::steady_clock::now();
    const SegmentationOutcome outcome = SegmentationKernel::segment(input.data(), output.data(),
                                                                    size, size, p);
    const double elapsed = seconds(std::chrono::steady_clock::now() - start);
    if (!outcome.finished()) {
        std::fprintf(stderr, "engine run failed: %s\n", outcome.message.c_str());
        std::exit(1);
    }
    return elapsed;
}

// "peak MiB | extra bytes per pixel" of the engine alone, measured in a
// process of its own.
std::string memoryColumns(int size, int classes, int threads)
{
    const std::string self = PeakMemory::executablePath();
    if (self.empty())
        return "? | ?";
    const std::string command = "'" + self + "' --memory " + std::to_string(size) + " "
        + std::to_string(classes) + " " + std::to_string(threads);
    long base = 0;
    long peak = 0;
    if (std::sscanf(PeakMemory::outputOf(command).c_str(), "%ld %ld", &base, &peak) != 2)
        return "? | ?";
    const double pixels = double(size) * double(size);
    const double extra = double(peak - base) * 1024.0 / pixels - 2.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.0f | %.2f", double(peak) / 1024.0, extra);
    return text;
}

// The --memory mode: one engine run on the S x S image or, with pages > 0,
// the S x S x pages volume, then "peak KiB before the images" and "peak KiB
// after the run" on standard output.
int measureMemory(int size, int classes, int threads, int pages)
{
    const long base = PeakMemory::ownPeakKiB();
    const Bytes input = pages > 0 ? SyntheticVolume::make(size, size, pages, classes, ImageSeed)
                                  : SyntheticImage::make(size, size, classes, ImageSeed);
    Bytes output = input;
    const SegmentationParameters p = benchmarkParameters(classes, threads);
    const SegmentationOutcome outcome = pages > 0
        ? SegmentationKernel::segmentVolume(input.data(), output.data(), size, size, pages, p)
        : SegmentationKernel::segment(input.data(), output.data(), size, size, p);
    if (!outcome.finished())
        return 1;
    std::printf("%ld %ld\n", base, PeakMemory::ownPeakKiB());
    return 0;
}

int writePgm(int size, int classes, const char* path)
{
    const Bytes image = SyntheticImage::make(size, size, classes, ImageSeed);
    return SyntheticImage::writePgm(image, size, size, path) ? 0 : 1;
}

// The --engine mode: the engine alone, without the slow reference, for
// quick comparisons of thread counts; the outputs must agree with each other.
// The thread counts run in turns, so that a change in the machine's load
// reaches all of them alike; the median shows how much the load moved the
// times beside the best.
int timeEngineOnly(int size, int classes, int repeats, const std::vector<int>& threads)
{
    const Bytes input = SyntheticImage::make(size, size, classes, ImageSeed);
    std::vector<std::vector<double>> times(threads.size());
    Bytes first;
    bool identical = true;
    for (int r = 0; r < repeats; ++r) {
        for (std::size_t k = 0; k < threads.size(); ++k) {
            Bytes output;
            times[k].push_back(
                timeEngine(input, output, size, benchmarkParameters(classes, threads[k])));
            if (first.empty())
                first = output;
            identical = identical && output == first;
        }
    }
    const double sweeps = pixelSweeps(size, benchmarkParameters(classes, 1));
    std::vector<double> best(threads.size());
    std::vector<double> median(threads.size());
    for (std::size_t k = 0; k < threads.size(); ++k) {
        best[k] = *std::min_element(times[k].begin(), times[k].end());
        median[k] = ScalingBenchmark::median(times[k]);
    }
    for (std::size_t k = 0; k < threads.size(); ++k)
        std::printf("%d x %d, %d classes, %d threads: best %.3f s, %.2f ns per pixel-sweep, "
                    "x %.2f the first; median %.3f s, x %.2f the first's median\n",
                    size, size, classes, threads[k], best[k], best[k] * 1e9 / sweeps,
                    best[0] / best[k], median[k], median[0] / median[k]);
    if (!identical)
        std::printf("The outputs differ between thread counts.\n");
    return identical ? 0 : 1;
}

// The --versus mode: one engine thread against the reference, a run of each
// in turn, rounds times. Each round's ratio compares two runs a few seconds
// apart, so a change in the machine's load between rounds cancels; the
// median of the ratios is the figure.
int timeVersus(int size, int classes, int rounds)
{
    const Bytes input = SyntheticImage::make(size, size, classes, ImageSeed);
    const SegmentationParameters parameters = benchmarkParameters(classes, 1);
    std::vector<double> ratios;
    std::vector<double> referenceTimes;
    std::vector<double> engineTimes;
    bool identical = true;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        const Reference::Result expected = Reference::segment(input, input, size, size, parameters);
        referenceTimes.push_back(seconds(std::chrono::steady_clock::now() - start));
        Bytes output;
        engineTimes.push_back(timeEngine(input, output, size, parameters));
        identical = identical && output == expected.output;
        ratios.push_back(referenceTimes.back() / engineTimes.back());
    }
    std::printf("%d x %d, %d classes, one thread against the reference, %d rounds in turn: "
                "x %.1f (median; %.1f to %.1f), reference %.3f s, engine %.3f s (medians)\n",
                size, size, classes, rounds, ScalingBenchmark::median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()),
                ScalingBenchmark::median(referenceTimes), ScalingBenchmark::median(engineTimes));
    if (!identical)
        std::printf("The engine's output differs from the reference.\n");
    return identical ? 0 : 1;
}

// Every figure is the best of repeats runs (the reference's of fewer), so
// that other load on the machine distorts the ratios less.
bool runConfiguration(const Configuration& c, int repeats)
{
    const Bytes input = SyntheticImage::make(c.size, c.size, c.classes, ImageSeed);
    const SegmentationParameters reference = benchmarkParameters(c.classes, 1);
    const double sweeps = pixelSweeps(c.size, reference);

    Reference::Result expected;
    double referenceSeconds = 1e300;
    for (int r = 0; r < std::max(1, repeats - 1); ++r) {
        const auto start = std::chrono::steady_clock::now();
        expected = Reference::segment(input, input, c.size, c.size, reference);
        referenceSeconds = std::min(referenceSeconds,
                                    seconds(std::chrono::steady_clock::now() - start));
    }
    std::printf("| %d x %d | %d | reference | %.3f | %.1f | 1.0 | | | |\n", c.size, c.size,
                c.classes, referenceSeconds, referenceSeconds * 1e9 / sweeps);
    std::fflush(stdout);

    // The thread counts take turns, round after round, so that a slow spell
    // of the machine hits all of them alike; each keeps its best time.
    std::vector<double> best(c.threads.size(), 1e300);
    std::vector<bool> same(c.threads.size(), true);
    for (int r = 0; r < repeats; ++r) {
        for (std::size_t k = 0; k < c.threads.size(); ++k) {
            Bytes output;
            best[k] = std::min(best[k],
                               timeEngine(input, output, c.size,
                                          benchmarkParameters(c.classes, c.threads[k])));
            same[k] = same[k] && output == expected.output;
        }
    }
    bool identical = true;
    double oneThread = 0.0;
    for (std::size_t k = 0; k < c.threads.size(); ++k) {
        const int threads = c.threads[k];
        const double t = best[k];
        if (threads == 1)
            oneThread = t;
        identical = identical && same[k];
        char versusOne[32] = "";
        if (oneThread > 0.0)
            std::snprintf(versusOne, sizeof versusOne, "%.2f", oneThread / t);
        std::printf("| %d x %d | %d | %d | %.3f | %.2f | %.1f | %s | %s |%s\n", c.size, c.size,
                    c.classes, threads, t, t * 1e9 / sweeps, referenceSeconds / t, versusOne,
                    memoryColumns(c.size, c.classes, threads).c_str(),
                    same[k] ? "" : " OUTPUT DIFFERS");
        std::fflush(stdout);
    }
    return identical;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 5 && std::strcmp(argv[1], "--write-pgm") == 0)
        return writePgm(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    if (argc >= 6 && std::strcmp(argv[1], "--engine") == 0) {
        std::vector<int> threads;
        for (int a = 5; a < argc; ++a)
            threads.push_back(std::atoi(argv[a]));
        return timeEngineOnly(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), threads);
    }
    int rounds = 7;
    int pages = 0;
    std::string against;
    for (bool more = true; more;) {
        more = false;
        if (argc >= 3 && std::strcmp(argv[1], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[2]));
            more = true;
        } else if (argc >= 3 && std::strcmp(argv[1], "--pages") == 0) {
            pages = std::max(1, std::atoi(argv[2]));
            more = true;
        } else if (argc >= 3 && std::strcmp(argv[1], "--against") == 0) {
            against = argv[2];
            more = true;
        }
        if (more) {
            argc -= 2;
            argv += 2;
        }
    }
    if (argc == 5 && std::strcmp(argv[1], "--memory") == 0)
        return measureMemory(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), pages);
    const bool whole = argc >= 3 && std::strcmp(argv[1], "--scaling") == 0
        && std::strcmp(argv[2], "--whole") == 0;
    if (whole || (argc >= 5 && std::strcmp(argv[1], "--whole") == 0)
        || (argc == 6 && std::strcmp(argv[1], "--busy") == 0)) {
        const int first = whole ? 3 : 2;
        if (argc < first + 3)
            return 2;
        WholeProcessBenchmark::Request request;
        request.size = std::atoi(argv[first]);
        request.classes = std::atoi(argv[first + 1]);
        request.rounds = rounds;
        for (int a = first + 2; a < argc; ++a)
            request.threads.push_back(std::atoi(argv[a]));
        if (request.size < 1 || request.classes < 1)
            return 2;
        // The measures of one image on several cores take the scaling
        // measure's parameters; the thread counts varnix-segment's defaults.
        const std::vector<std::string> scalingOptions{"--beta", "5.5", "--gamma", "0.1",
                                                      "--em",   "10",  "--mpm",   "5"};
        if (whole) {
            request.options = scalingOptions;
            return WholeProcessBenchmark::scaling(request) ? 0 : 1;
        }
        if (argv[1][2] == 'w')
            return WholeProcessBenchmark::threadCounts(request, against) ? 0 : 1;
        request.options = scalingOptions;
        const int busy = request.threads.back();
        request.threads.pop_back();
        return WholeProcessBenchmark::busy(request, busy) ? 0 : 1;
    }
    if (argc >= 5 && std::strcmp(argv[1], "--scaling") == 0) {
        ScalingBenchmark::Request request;
        request.size = std::atoi(argv[2]);
        request.classes = std::atoi(argv[3]);
        request.rounds = rounds;
        request.depth = pages;
        for (int a = 4; a < argc; ++a)
            request.threads.push_back(std::atoi(argv[a]));
        return request.size > 0 && ScalingBenchmark::run(request) ? 0 : 1;
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--auto-cost") == 0) {
        AutoCost::Request request;
        request.rounds = rounds;
        request.seed = ImageSeed;
        if (argc == 3) {
            request.file = argv[2];
        } else {
            request.size = std::atoi(argv[2]);
            request.phases = std::atoi(argv[3]);
        }
        return AutoCost::run(request) ? 0 : 1;
    }
    if (argc == 9 && std::strcmp(argv[1], "--volume") == 0) {
        VolumeBenchmark::Request request;
        request.width = std::atoi(argv[2]);
        request.height = std::atoi(argv[3]);
        request.depth = std::atoi(argv[4]);
        request.classes = std::atoi(argv[5]);
        request.volume.neighbours = std::atoi(argv[6]);
        request.volume.outOfPlaneWeight = std::atof(argv[7]);
        request.page = std::atoi(argv[8]);
        request.rounds = rounds;
        return request.width > 0 && request.height > 0 && request.depth > 0 && request.page > 0
                && VolumeBenchmark::run(request)
            ? 0
            : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "--versus") == 0
        && std::strcmp(argv[2], "--whole") == 0) {
        WholeProcessBenchmark::Request request;
        request.size = std::atoi(argv[3]);
        request.classes = std::atoi(argv[4]);
        request.rounds = rounds;
        return request.size > 0 && request.classes > 0 && WholeProcessBenchmark::versus(request)
            ? 0
            : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--versus") == 0) {
        const int size = std::atoi(argv[2]);
        const int classes = std::atoi(argv[3]);
        return size > 0 && classes > 0 ? timeVersus(size, classes, rounds) : 1;
    }
    const bool quick = argc == 2 && std::strcmp(argv[1], "--quick") == 0;
    if (argc > 1 && !quick) {
        std::fprintf(stderr,
                     "usage: varnix-bench [--quick | --write-pgm SIZE CLASSES FILE"
                     " | --engine SIZE CLASSES REPEATS THREADS..."
                     " | [--pages D] --memory SIZE CLASSES THREADS"
                     " | [--rounds N] [--pages D] --scaling SIZE CLASSES THREADS..."
                     " | [--rounds N] --scaling --whole SIZE CLASSES THREADS..."
                     " | [--rounds N] [--against PROGRAM] --whole SIZE CLASSES THREADS..."
                     " | [--rounds N] --busy SIZE CLASSES THREADS BUSY"
                     " | [--rounds N] --versus [--whole] SIZE CLASSES"
                     " | [--rounds N] --volume W H D CLASSES NEIGHBOURS WZ PAGE"
                     " | [--rounds N] --auto-cost SIZE PHASES | [--rounds N] --auto-cost FILE]\n");
        return 2;
    }

    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<Configuration> table;
    if (quick) {
        table = {{96, 2, {1, 2, 3}}, {96, 3, {1, 4}}};
    } else {
        std::vector<int> scaling{1, 2, 4, 8};
        if (cores > 8)
            scaling.push_back(cores);
        table = {{1024, 2, {1}}, {1024, 3, {1}}, {2048, 2, scaling}, {2048, 3, scaling}};
    }

    std::printf("Defaults: beta 5.5, gamma 0.1, 5 EM x 5 MPM; %d cores.\n\n", cores);
    std::printf("| image | classes | threads | seconds | ns per pixel-sweep | x reference "
                "| x 1 thread | peak MiB | extra bytes per pixel |\n");
    std::printf("|---|---|---|---|---|---|---|---|---|\n");
    bool identical = true;
    for (const Configuration& c : table)
        identical = runConfiguration(c, quick ? 1 : 5) && identical;
    if (!identical) {
        std::printf("\nThe engine's output differs from the reference.\n");
        return 1;
    }
    std::printf("\nEvery engine output is identical to the reference.\n");
    return 0;
}
