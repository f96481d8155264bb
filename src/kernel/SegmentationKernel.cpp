#include "kernel/SegmentationKernel.h"

#include "internal/EmUpdate.h"
#include "internal/InitialEstimates.h"
#include "internal/MeanSums.h"
#include "internal/MpmSampler.h"
#include "internal/MpmWorkspace.h"
#include "internal/SweepRoster.h"
#include "internal/VarianceSums.h"
#include "kernel/GrayMapping.h"
#include "kernel/ParameterTable.h"
#include "kernel/Random.h"
#include "kernel/WorkerTeam.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

namespace SegmentationKernel {

const char* const OutOfMemoryMessage = "Not enough memory to segment this image";
const char* const NoInputMessage = "There is no input image to segment";
const char* const NoOutputMessage = "There is no image to receive the segmentation";

std::string checkRequest(const unsigned char* input, const unsigned char* output, int width,
                         int height, const SegmentationParameters& parameters)
{
    if (!input || width < 1 || height < 1)
        return NoInputMessage;
    if (!output)
        return NoOutputMessage;
    return ParameterTable::check(parameters);
}

int threadsFor(const SegmentationParameters& parameters, int width, int height)
{
    // A member has at least one row of its own. On a small image every pass
    // but the sweeps runs on one member, and a thread that never works still
    // costs its start, which a stack of small pages pays page after page.
    int threads = std::min(WorkerTeam::sizeFor(parameters.threads), height);
    if (std::size_t(width) * std::size_t(height) < WorkerTeam::SmallImagePixels)
        threads = std::min(threads, int(sweepingMembers(std::size_t(width), std::size_t(threads))));
    return std::max(1, threads);
}

namespace {

// Everything a run allocates, taken before anything is computed.
struct RunTables
{
    RunTables(std::size_t width, std::size_t height, const SegmentationParameters& parameters)
        : schedule(new double[std::size_t(parameters.emIterations)]),
          // The initial labels set the rows' border cells, row blocks side
          // by side.
          sampler(parameters.numberOfClasses, width, height, parameters.mpmIterations, false),
          team(threadsFor(parameters, int(width), int(height)))
    {
        if (VarianceSums::serves(sampler.counts(), team))
            squares = std::make_unique<VarianceSums>(sampler.counts(), team);
        if (team.size() > 1)
            roster = std::make_unique<SweepRoster>(team.size());
        sums.reserve(std::size_t(MeanSums::MaximumLanes));
    }

    std::unique_ptr<double[]> schedule;
    MpmWorkspace sampler;
    WorkerTeam team;
    std::unique_ptr<VarianceSums> squares; // null where each class's sum takes one member
    std::unique_ptr<SweepRoster> roster; // null for a team of one
    std::vector<MeanSums> sums; // an EM iteration's first sums, in blocks of classes
};

// The largest team whose last sweep one member can add to every class's
// first sums as it goes, adding a pixel to them being much cheaper than
// sampling it in a sweep. (Measured on 2048 x 2048 with two
// and three classes: on two and four threads one member for all classes
// gave 1-2% more than a member per class, on eight threads 7-11% less.)
constexpr int SamplersPerSummer = 4;

SegmentationOutcome cancelled()
{
    SegmentationOutcome outcome;
    outcome.status = SegmentationOutcome::Status::Cancelled;
    return outcome;
}

// Maps the labels to gray into output and counts the classes of the
// result as it goes, row blocks side by side.
ClassCounts writeGrayLabels(const unsigned char* input, const LabelGrid& labels,
                            unsigned char* output, int classes, WorkerTeam& team,
                            const SweepRoster* roster)
{
    const std::size_t width = labels.width();
    const std::size_t height = labels.height();
    // Blocks of 64 rows at least, a few per member.
    const std::size_t blocks = std::clamp<std::size_t>((height + 63) / 64, 1,
                                                       4 * std::size_t(team.size()));
    std::vector<GrayCensus> censuses(std::size_t(team.size()));
    shareAmong(team, roster, blocks, [&](int member, std::size_t block) {
        GrayCensus& census = censuses[std::size_t(member)];
        for (std::size_t y = block * height / blocks; y < (block + 1) * height / blocks; ++y) {
            unsigned char* const row = output + y * width;
            mapLabelsToGray(labels.row(y), row, width, classes);
            census.add(input + y * width, row, width);
        }
    });
    for (std::size_t m = 1; m < censuses.size(); ++m)
        censuses[0].add(censuses[m]);
    return countClasses(censuses[0], classes);
}

// The run proper; false when it was cancelled. Writes output only at its
// end.
bool estimate(const unsigned char* input, const unsigned char* seed, unsigned char* output,
              std::size_t width, std::size_t height, const SegmentationParameters& parameters,
              RunTables& tables, ClassModel& model, ClassCounts& counts,
              const SegmentationCallbacks& callbacks)
{
    const int classes = parameters.numberOfClasses;
    Random random(Random::DefaultSeed);

    const GrayHistogram histogram = grayHistogram(input, width * height, tables.team,
                                                  tables.roster.get());
    const std::vector<unsigned char> grays = histogram.present();
    model = initialClassModel(nonZeroStatistics(histogram), classes, parameters.gamma);
    drawInitialLabels(seed, tables.sampler.labels(), classes, random, tables.team,
                      tables.roster.get());
    fillBetaSchedule(tables.schedule.get(), parameters.beta, parameters.emIterations);

    SweepCounter counter;
    counter.total = parameters.mpmIterations * parameters.emIterations;
    for (int k = 0; k < parameters.emIterations; ++k) {
        SamplerRequest request;
        request.input = input;
        request.width = width;
        request.height = height;
        request.sweeps = parameters.mpmIterations;
        request.beta = tables.schedule[std::size_t(k)];
        request.grays = grays.data();
        request.roster = tables.roster.get();
        request.grayCount = grays.size();
        // With a few classes the sampler adds the rows of its last sweep to
        // the update's first sums while it samples the rest. One member
        // adding every class keeps up with a small team's sampling and reads
        // the counts once; a larger team samples the last sweep faster than
        // one member adds it, and then each class gets a member of its own.
        const MarginalCounts& counts = tables.sampler.counts();
        tables.sums.clear();
        if (classes <= MeanSums::MaximumLanes) {
            const bool perClass = tables.team.size() > SamplersPerSummer
                && classes <= tables.team.size();
            for (int c = 0; c < (perClass ? classes : 1); ++c)
                tables.sums.emplace_back(counts, c, perClass ? 1 : classes);
        }
        MeanSums* const overlapped = tables.sums.empty() ? nullptr : tables.sums.data();
        const int blocks = int(tables.sums.size());
        if (!sampleMarginals(request, model, tables.sampler, random, counter, callbacks,
                             tables.team, overlapped, blocks))
            return false;
        if (callbacks.afterSampling)
            callbacks.afterSampling(k, tables.sampler);
        updateClassModel(input, tables.sampler, model, tables.team, overlapped, blocks,
                         tables.squares.get());
    }
    if (callbacks.cancelRequested())
        return false;
    counts = writeGrayLabels(input, tables.sampler.labels(), output, classes, tables.team,
                             tables.roster.get());
    return true;
}

} // namespace

SegmentationOutcome segment(const unsigned char* input, unsigned char* output, int width,
                            int height, const SegmentationParameters& parameters,
                            const SegmentationCallbacks& callbacks)
{
    return segment(input, output, output, width, height, parameters, callbacks);
}

SegmentationOutcome segment(const unsigned char* input, const unsigned char* seed,
                            unsigned char* output, int width, int height,
                            const SegmentationParameters& parameters,
                            const SegmentationCallbacks& callbacks)
{
    const std::string problem = checkRequest(input, output, width, height, parameters);
    if (!problem.empty())
        return SegmentationOutcome::failure(problem);

    std::unique_ptr<RunTables> tables;
    try {
        tables = std::make_unique<RunTables>(std::size_t(width), std::size_t(height), parameters);
    } catch (const std::bad_alloc&) {
        return SegmentationOutcome::failure(OutOfMemoryMessage);
    }

    SegmentationOutcome outcome;
    try {
        ClassModel model;
        ClassCounts counts;
        if (!estimate(input, seed ? seed : output, output, std::size_t(width), std::size_t(height),
                      parameters, *tables, model, counts, callbacks))
            return cancelled();
        outcome.means = std::move(model.means);
        outcome.variances = std::move(model.variances);
        outcome.classCounts = std::move(counts);
    } catch (const std::bad_alloc&) {
        // Only a callback or the small per-run tables can get here, before
        // output is written.
        return SegmentationOutcome::failure(OutOfMemoryMessage);
    }
    return outcome;
}

} // namespace SegmentationKernel
