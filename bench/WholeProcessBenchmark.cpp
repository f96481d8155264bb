/*
 * Times a segmentation program by running it on a synthetic image file and prints the figures as
 * text and tables. Each public measure creates an ImageFolder, gives up if it is not ready, builds
 * its command lines with segmentRun(), passes them to ProcessRuns::timeTogether() and reads the
 * output files back. Two flags collect the verdict over all rounds, ok for the runs and identical
 * for their bytes, and the measure returns true when both held. The folder has to outlive the runs
 * and the comparisons, because its destructor deletes the inputs and outputs. The variants being
 * compared alternate within a round, so that a change in the machine's load reaches them alike.
 */
#include "WholeProcessBenchmark.h"

#include "ProcessRuns.h"
#include "ScalingBenchmark.h"
#include "SyntheticImage.h"
#include "kernel/WorkerTeam.h"
#include "reference/ReferenceSegmentation.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace WholeProcessBenchmark {

namespace {

using ProcessRuns::Run;

// versus() generates the image a second time with this seed and relies on getting the same pixels
// as those in the folder's files.
constexpr std::uint32_t ImageSeed = 20100211u;

// A temporary folder with the benchmark's image as TIFF and PGM, removed
// with everything in it when the object goes away.
class ImageFolder final
{
public:
    // Leaves m_Ready false on any failure, so callers have to ask ready() before they use file().
    ImageFolder(const Request& request)
    {
        const char* base = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. mkdtemp() replaces the X's in place, which is why the
        // pattern is a writable string that afterwards holds the real path.
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/varnix-bench.XXXXXX";
        if (!mkdtemp(pattern.data()))
            return;
        // Set only once the folder exists; an empty m_Path tells the destructor that there is no
        // folder to remove.
        m_Path = pattern;
        const std::vector<std::uint8_t> image = SyntheticImage::make(request.size, request.size,
                                                                     request.classes, ImageSeed);
        // file() records each name before the write starts, so a partly written image is deleted
        // too. If the TIFF fails, the PGM is not attempted.
        m_Ready = SyntheticImage::writeTiff(image, request.size, request.size, file("in.tif"))
            && SyntheticImage::writePgm(image, request.size, request.size, file("in.pgm"));
    }
    // The files go first, because rmdir() removes only an empty folder. Names whose file was never
    // created make unlink() fail, which is ignored.
    ~ImageFolder()
    {
        for (const std::string& name : m_Files)
            unlink(name.c_str());
        if (!m_Path.empty())
            rmdir(m_Path.c_str());
    }

    bool ready() const { return m_Ready; }
    // The path of name in the folder, removed with it.
    std::string file(const std::string& name)
    {
        const std::string path = m_Path + "/" + name;
        // The measures ask for the same output name round after round; the search keeps one entry
        // for each path.
        if (std::find(m_Files.begin(), m_Files.end(), path) == m_Files.end())
            m_Files.push_back(path);
        return path;
    }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
    bool m_Ready = false;
};

// varnix-segment (or program) on input into output with threads (0: its
// default), kept to cores.
Run segmentRun(const std::string& program, const Request& request, const std::string& input,
               const std::string& output, int threads, const std::vector<int>& cores)
{
    // The output path has to stay the last argument, since the measures find a run's result
    // through command.back(). With 2 classes and no options, --classes is left out, so the program
    // runs on its own defaults: one thread on the TIFF gives "--quiet --threads 1 in.tif out.tif".
    Run run;
    run.command = {program, "--quiet"};
    if (request.classes != 2 || !request.options.empty())
        run.command.insert(run.command.end(), {"--classes", std::to_string(request.classes)});
    run.command.insert(run.command.end(), request.options.begin(), request.options.end());
    if (threads > 0)
        run.command.insert(run.command.end(), {"--threads", std::to_string(threads)});
    run.command.insert(run.command.end(), {input, output});
    run.cores = cores;
    return run;
}

std::string segmentProgram()
{
    return ProcessRuns::besideThisProgram("varnix-segment");
}

std::string optionsText(const Request& request)
{
    // Three classes without options read "3 classes, defaults"; with options the text is "3
    // classes --beta 5.5" and so on.
    std::string text = std::to_string(request.classes) + " classes";
    for (const std::string& option : request.options)
        text += " " + option;
    return request.options.empty() ? text + ", defaults" : text;
}

int allowedCount()
{
    // An empty core list still counts as one core.
    return std::max<int>(1, int(WorkerTeam::allowedCores().size()));
}

struct Spread
{
    double median = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
};

// values must hold at least one entry, because the iterators to the minimum and maximum are
// dereferenced. The measures therefore need at least one round.
Spread spreadOf(const std::vector<double>& values)
{
    return {ScalingBenchmark::median(values), *std::min_element(values.begin(), values.end()),
            *std::max_element(values.begin(), values.end())};
}

} // namespace

// For each format, a one-thread run first supplies the expected bytes. Then every round times the
// shared run and the independent runs one after the other, and the table shows the spread of the
// rounds' efficiencies.
bool scaling(const Request& request)
{
    ImageFolder folder(request);
    if (!folder.ready()) {
        std::fprintf(stderr, "the benchmark's image cannot be written\n");
        return false;
    }
    const std::vector<int> cores = WorkerTeam::allowedCores();
    const int available = std::max<int>(1, int(cores.size()));
    std::printf("%d x %d, %s; varnix-segment reading and writing files; %d rounds; %d cores "
                "allowed.\n\n",
                request.size, request.size, optionsText(request).c_str(), request.rounds,
                available);
    std::printf("| format | T | efficiency | lowest | highest | one image on T threads | T "
                "independent runs |\n|---|---|---|---|---|---|---|\n");
    const std::string program = segmentProgram();
    bool ok = true;
    bool identical = true;
    for (const char* format : {"tif", "pgm"}) {
        const std::string input = folder.file(std::string("in.") + format);
        const std::string expectedPath = folder.file(std::string("expected.") + format);
        // This run is not part of the figures, so its time is dropped; an empty core list leaves
        // it unpinned.
        ProcessRuns::timeTogether({segmentRun(program, request, input, expectedPath, 1, {})}, ok);
        const std::vector<char> expected = ProcessRuns::contentsOf(expectedPath);
        // Without this check, a missing result here would match equally empty results later and
        // count as identical.
        identical = identical && !expected.empty();
        for (const int t : request.threads) {
            if (t < 1)
                continue;
            // Each thread needs a core of its own, so a larger count gets a row saying why it has
            // no figures, and the remaining counts still run.
            if (t > available) {
                std::printf("| %s | %d | (only %d cores) | | | | |\n", format, t, available);
                continue;
            }
            const std::vector<int> own(cores.begin(), cores.begin() + t);
            const std::string together = folder.file(std::string("together.") + format);
            std::vector<Run> apart;
            // The runs overlap in time, so each writes to its own file. Run k has one thread and
            // is pinned to the k-th of the same t cores that the shared run uses.
            for (int k = 0; k < t; ++k)
                apart.push_back(segmentRun(program, request, input,
                                           folder.file("apart" + std::to_string(k) + "." + format),
                                           1, {own[std::size_t(k)]}));
            std::vector<double> efficiencies;
            std::vector<double> aTimes;
            std::vector<double> bTimes;
            for (int r = 0; r < request.rounds; ++r) {
                const double a = ProcessRuns::timeTogether(
                    {segmentRun(program, request, input, together, t, own)}, ok);
                const double b = ProcessRuns::timeTogether(apart, ok);
                // Both timings are finished before any file is read, so the comparison does not
                // fall between them. It has to happen in this round, as the next one writes to the
                // same paths.
                identical = identical && ProcessRuns::contentsOf(together) == expected;
                for (const Run& run : apart)
                    identical = identical
                        && ProcessRuns::contentsOf(run.command.back()) == expected;
                aTimes.push_back(a);
                bTimes.push_back(b);
                // The independent runs finish t images in b seconds, so ideal sharing would finish
                // one in b / t. With t = 4, a = 0.5 s and b = 1.6 s the efficiency is 1.6 / (4 *
                // 0.5) = 0.80.
                efficiencies.push_back(b / (double(t) * a));
            }
            const Spread e = spreadOf(efficiencies);
            std::printf("| %s | %d | %.2f | %.2f | %.2f | %.3f s | %.3f s |\n", format, t, e.median,
                        e.lowest, e.highest, ScalingBenchmark::median(aTimes),
                        ScalingBenchmark::median(bTimes));
            // Shows each row as soon as it is measured, even when the output goes to a pipe or a
            // file.
            std::fflush(stdout);
        }
    }
    if (!ok)
        std::printf("\nA run of %s failed.\n", program.c_str());
    std::printf(identical ? "\nEvery output is identical.\n" : "\nThe outputs differ.\n");
    return ok && identical;
}

bool threadCounts(const Request& request, const std::string& other)
{
    ImageFolder folder(request);
    if (!folder.ready() || request.threads.empty()) {
        std::fprintf(stderr, "the benchmark's image cannot be written\n");
        return false;
    }
    std::printf("%d x %d, %s; varnix-segment from a TIFF file to a TIFF file, free to use the "
                "%d cores allowed; %d rounds in turns.\n\n",
                request.size, request.size, optionsText(request).c_str(), allowedCount(),
                request.rounds);
    const std::string input = folder.file("in.tif");
    // Index 0 is this build and index 1, if present, the other program. The ratio column below
    // depends on there being at most two.
    std::vector<std::string> programs{segmentProgram()};
    if (!other.empty())
        programs.push_back(other);
    const std::size_t counts = request.threads.size();
    // times[p][k]: program p with threads[k].
    std::vector<std::vector<std::vector<double>>> times(programs.size(),
                                                        std::vector<std::vector<double>>(counts));
    bool ok = true;
    bool identical = true;
    std::vector<char> expected;
    // Rounds are outermost and programs innermost: with threads 1 and 2 and two programs, a round
    // runs both with 1 thread, then both with 2. Entry r of every times[p][k] thus belongs to the
    // same round.
    for (int r = 0; r < request.rounds; ++r) {
        for (std::size_t k = 0; k < counts; ++k) {
            for (std::size_t p = 0; p < programs.size(); ++p) {
                // One file for each program, overwritten at every thread count, so it is read back
                // right after its run.
                const std::string output = folder.file("out" + std::to_string(p) + ".tif");
                times[p][k].push_back(ProcessRuns::timeTogether(
                    {segmentRun(programs[p], request, input, output, request.threads[k], {})}, ok));
                const std::vector<char> bytes = ProcessRuns::contentsOf(output);
                // The first non-empty output becomes the standard for both programs and all thread
                // counts. An empty one fails the check below instead of being adopted.
                if (expected.empty())
                    expected = bytes;
                identical = identical && !bytes.empty() && bytes == expected;
            }
        }
    }
    // Heading and separator line each gain a cell when there are two programs, to match the extra
    // cell in the rows.
    std::printf("| program | threads | median | lowest | highest | x the first | x the one "
                "before |%s\n|---|---|---|---|---|---|---|%s\n",
                programs.size() > 1 ? " x the other program's |" : "",
                programs.size() > 1 ? "---|" : "");
    for (std::size_t p = 0; p < programs.size(); ++p) {
        for (std::size_t k = 0; k < counts; ++k) {
            const Spread s = spreadOf(times[p][k]);
            // Speedups are ratios of medians, above 1 when faster. Medians of 4.0, 2.0 and 1.6 s
            // give 1.00, 2.00 and 2.50 against the first, and 1.00, 2.00 and 1.25 against the one
            // before; the first row is compared with itself.
            const double first = ScalingBenchmark::median(times[p][0]);
            const double before = ScalingBenchmark::median(times[p][k == 0 ? 0 : k - 1]);
            char against[48] = "";
            if (programs.size() > 1) {
                std::vector<double> ratios;
                // 1 - p is the other program's index. Dividing times of the same round and then
                // taking the median keeps load changes between rounds out of the figure; 1.8 s
                // against 2.0 s gives 0.900, so below 1 this row's program is faster.
                for (int r = 0; r < request.rounds; ++r)
                    ratios.push_back(times[p][k][std::size_t(r)] / times[1 - p][k][std::size_t(r)]);
                std::snprintf(against, sizeof against, " %.3f |", ScalingBenchmark::median(ratios));
            }
            // segmentRun() leaves --threads out for 0, so the program picks the number itself.
            const std::string label = request.threads[k] == 0 ? std::string("default")
                                                              : std::to_string(request.threads[k]);
            std::printf("| %s | %s | %.3f s | %.3f s | %.3f s | %.2f | %.2f |%s\n",
                        p == 0 ? "this build" : programs[p].c_str(), label.c_str(), s.median,
                        s.lowest, s.highest, first / s.median, before / s.median, against);
        }
    }
    if (!ok)
        std::printf("\nA run failed.\n");
    std::printf(identical ? "\nEvery output is identical.\n" : "\nThe outputs differ.\n");
    return ok && identical;
}

bool versus(const Request& request)
{
    ImageFolder folder(request);
    if (!folder.ready()) {
        std::fprintf(stderr, "the benchmark's image cannot be written\n");
        return false;
    }
    // The reference works on this copy in memory, while varnix-segment reads the same image from
    // the PGM file.
    const std::vector<std::uint8_t> image = SyntheticImage::make(request.size, request.size,
                                                                 request.classes, ImageSeed);
    // The process gets no options for these values, so they have to equal varnix-segment's
    // defaults, or the outputs would differ. This also requires a request without options.
    SegmentationParameters parameters;
    parameters.beta = 5.5f;
    parameters.gamma = 0.1f;
    parameters.emIterations = 5;
    parameters.mpmIterations = 5;
    parameters.numberOfClasses = request.classes;
    const std::string program = segmentProgram();
    const std::string input = folder.file("in.pgm");
    const std::string output = folder.file("out.pgm");
    const Run run = segmentRun(program, request, input, output, 1, {});
    std::vector<double> ratios;
    std::vector<double> referenceTimes;
    std::vector<double> wholeTimes;
    bool ok = true;
    bool identical = true;
    for (int r = 0; r < request.rounds; ++r) {
        // The reference's time covers the computation alone; the process's time also includes
        // starting up, reading and writing.
        const auto start = std::chrono::steady_clock::now();
        const Reference::Result expected = Reference::segment(image, image, request.size,
                                                              request.size, parameters);
        referenceTimes.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        wholeTimes.push_back(ProcessRuns::timeTogether({run}, ok));
        // Reference time over process time: 6.0 s against 0.5 s gives x 12.0.
        ratios.push_back(referenceTimes.back() / wholeTimes.back());
        // The result's pixels are the file's last bytes, after its header.
        const std::vector<char> written = ProcessRuns::contentsOf(output);
        // The size is checked first, because stepping back from the end needs that many bytes. For
        // a 4 x 4 image with an 11-byte header, the 27-byte file is compared from offset 11. The
        // cast matters where char is signed: a pixel of 200 is read as -56 and becomes 200 again.
        identical = identical && written.size() >= expected.output.size()
            && std::equal(expected.output.begin(), expected.output.end(),
                          written.end() - std::ptrdiff_t(expected.output.size()),
                          [](std::uint8_t a, char b) { return a == std::uint8_t(b); });
    }
    const Spread q = spreadOf(ratios);
    std::printf("%d x %d, %d classes, defaults: one thread of varnix-segment, the whole process "
                "from a PGM file to a PGM file, against the reference in this process, %d rounds "
                "in turn: x %.1f (median; %.1f to %.1f), reference %.3f s, varnix-segment "
                "%.3f s (medians)\n",
                request.size, request.size, request.classes, request.rounds, q.median, q.lowest,
                q.highest, ScalingBenchmark::median(referenceTimes),
                ScalingBenchmark::median(wholeTimes));
    if (!ok)
        std::printf("A run of %s failed.\n", program.c_str());
    if (!identical)
        std::printf("The output differs from the reference.\n");
    return ok && identical;
}

bool busy(const Request& request, int busyCores)
{
    ImageFolder folder(request);
    if (!folder.ready() || request.threads.empty()) {
        std::fprintf(stderr, "the benchmark's image cannot be written\n");
        return false;
    }
    const std::vector<int> cores = WorkerTeam::allowedCores();
    // Only the first thread count is used; it also selects between the pinned and the unpinned
    // variant.
    const int t = request.threads.front();
    const bool pinned = t > 0;
    const int all = pinned ? t : allowedCount();
    // At least one core has to stay free, so that the smaller run has a thread, and the pinned
    // count may not exceed the allowed cores, or the ranges below would run past the list. An
    // empty list is turned away as well, since allowedCount() then gives 1.
    if (busyCores < 1 || busyCores >= all || all > int(cores.size())) {
        std::fprintf(stderr, "busy cores must be fewer than the %d cores\n", all);
        return false;
    }
    // With allowed cores 0 to 7, T = 4 and one busy core, own is 0 to 3, free is 0 to 2 and taken
    // is 3.
    const std::vector<int> own(cores.begin(), cores.begin() + all);
    const std::vector<int> free(own.begin(), own.end() - busyCores);
    const std::vector<int> taken(own.end() - busyCores, own.end());
    const std::string program = segmentProgram();
    const std::string input = folder.file("in.tif");
    const std::string expectedPath = folder.file("expected.tif");
    bool ok = true;
    // Runs before the spinners start, and only its output is wanted.
    ProcessRuns::timeTogether({segmentRun(program, request, input, expectedPath, 1, {})}, ok);
    const std::vector<char> expected = ProcessRuns::contentsOf(expectedPath);
    bool identical = !expected.empty();

    // The pinned run has a thread for every core, including those the spinners occupy. Unpinned, 0
    // threads and no cores leave both choices to the program and the system.
    const Run crowded = pinned
        ? segmentRun(program, request, input, folder.file("crowded.tif"), t, own)
        : segmentRun(program, request, input, folder.file("crowded.tif"), 0, {});
    // Has as many threads as there are cores left over. The count is at least 1 after the check
    // above, so --threads is passed in both variants.
    const Run fewer = pinned
        ? segmentRun(program, request, input, folder.file("fewer.tif"), t - busyCores, free)
        : segmentRun(program, request, input, folder.file("fewer.tif"), all - busyCores, {});
    std::vector<double> ratios;
    std::vector<double> crowdedTimes;
    std::vector<double> fewerTimes;
    {
        // Lives in this block only, so the spinners cover all the timed rounds and their object is
        // gone before the report. One of the two arguments is always empty or 0: either particular
        // cores are taken or a number of unpinned spinners is started.
        const ProcessRuns::Spinners spinners(pinned ? taken : std::vector<int>(),
                                             pinned ? 0 : busyCores);
        for (int r = 0; r < request.rounds; ++r) {
            crowdedTimes.push_back(ProcessRuns::timeTogether({crowded}, ok));
            fewerTimes.push_back(ProcessRuns::timeTogether({fewer}, ok));
            // Above 1, the threads on busy cores cost more than they bring: 1.2 s against 1.0 s
            // gives x 1.20.
            ratios.push_back(crowdedTimes.back() / fewerTimes.back());
            for (const Run* run : {&crowded, &fewer})
                identical = identical && ProcessRuns::contentsOf(run->command.back()) == expected;
        }
    }
    if (pinned)
        std::printf("%d x %d, %s; %d of %d pinned cores taken by spinning processes; %d rounds "
                    "in turns.\n\n| run | median | lowest | highest |\n|---|---|---|---|\n",
                    request.size, request.size, optionsText(request).c_str(), busyCores, t,
                    request.rounds);
    else
        std::printf("%d x %d, %s; %d spinning processes anywhere on the %d cores; %d rounds in "
                    "turns.\n\n| run | median | lowest | highest |\n|---|---|---|---|\n",
                    request.size, request.size, optionsText(request).c_str(), busyCores, all,
                    request.rounds);
    const Spread c = spreadOf(crowdedTimes);
    const Spread f = spreadOf(fewerTimes);
    const std::string crowdedLabel = pinned
        ? std::to_string(t) + " threads on all " + std::to_string(t) + " cores"
        : std::string("the default threads");
    const std::string fewerLabel = std::to_string(pinned ? t - busyCores : all - busyCores)
        + (pinned ? " threads on the free cores" : " threads");
    std::printf("| %s | %.3f s | %.3f s | %.3f s |\n", crowdedLabel.c_str(), c.median, c.lowest,
                c.highest);
    std::printf("| %s | %.3f s | %.3f s | %.3f s |\n", fewerLabel.c_str(), f.median, f.lowest,
                f.highest);
    // The median of the rounds' own ratios, which can differ from the quotient of the two medians
    // in the table.
    const Spread q = spreadOf(ratios);
    std::printf("\nThe first against the second: x %.2f (median of the rounds; %.2f to %.2f).\n",
                q.median, q.lowest, q.highest);
    if (!ok)
        std::printf("A run failed.\n");
    std::printf(identical ? "Every output is identical.\n" : "The outputs differ.\n");
    return ok && identical;
}

} // namespace WholeProcessBenchmark
