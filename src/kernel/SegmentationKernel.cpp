#include "kernel/SegmentationKernel.h"

#include "internal/EmUpdate.h"
#include "internal/InitialEstimates.h"
#include "internal/MeanSums.h"
#include "internal/MpmSampler.h"
#include "internal/MpmWorkspace.h"
#include "internal/SweepRoster.h"
#include "internal/VarianceSums.h"
#include "kernel/ClassCounts.h"
#include "kernel/GrayMapping.h"
#include "kernel/ParameterTable.h"
#include "kernel/Random.h"
#include "kernel/WorkerTeam.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <vector>

namespace SegmentationKernel {

const char* const OutOfMemoryMessage = "Not enough memory to segment this image";
const char* const NoInputMessage = "There is no input image to segment";
const char* const NoOutputMessage = "There is no image to receive the segmentation";
const char* const VolumeOutOfMemoryMessage = "Not enough memory to segment this volume";
const char* const NeighbourhoodMessage = "The neighbourhood must be 6, 18 or 26";
const char* const OutOfPlaneWeightMessage =
    "The out-of-plane weight must be a finite number of 0 or more";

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
    RunTables(std::unique_ptr<MpmWorkspace> workspace, const SegmentationParameters& parameters)
        : schedule(new double[std::size_t(parameters.emIterations)]),
          sampler(std::move(workspace)),
          team(threadsFor(parameters, int(std::min<std::size_t>(sampler->width(), INT_MAX)),
                          int(std::min<std::size_t>(sampler->labels().rows(), INT_MAX))))
    {
        if (VarianceSums::serves(sampler->counts(), team))
            squares = std::make_unique<VarianceSums>(sampler->counts(), team);
        if (team.size() > 1)
            roster = std::make_unique<SweepRoster>(team.size());
        sums.reserve(std::size_t(MeanSums::MaximumLanes));
    }

    std::unique_ptr<double[]> schedule;
    std::unique_ptr<MpmWorkspace> sampler;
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
    const std::size_t rows = labels.rows();
    // Blocks of 64 rows at least, a few per member.
    const std::size_t blocks = std::clamp<std::size_t>((rows + 63) / 64, 1,
                                                       4 * std::size_t(team.size()));
    std::vector<GrayCensus> censuses(std::size_t(team.size()), GrayCensus(classes));
    shareAmong(team, roster, blocks, [&](int member, std::size_t block) {
        GrayCensus& census = censuses[std::size_t(member)];
        for (std::size_t r = block * rows / blocks; r < (block + 1) * rows / blocks; ++r) {
            unsigned char* const row = output + r * width;
            mapLabelsToGray(labels.row(r), row, width, classes);
            census.add(input + r * width, row, width);
        }
    });
    for (std::size_t m = 1; m < censuses.size(); ++m)
        censuses[0].add(censuses[m]);
    return countClasses(censuses[0]);
}

// The run proper, from the initial labels of seed; false when it was
// cancelled. Writes output only at its end, and counts its classes then.
// The pixels are those of the tables' rows, page after page.
bool estimate(const unsigned char* input, const unsigned char* seed, unsigned char* output,
              const SegmentationParameters& parameters, RunTables& tables, ClassModel& model,
              ClassCounts& counts, const SegmentationCallbacks& callbacks)
{
    const int classes = parameters.numberOfClasses;
    MpmWorkspace& workspace = *tables.sampler;
    const std::size_t width = workspace.width();
    const std::size_t rows = workspace.labels().rows();
    Random random(Random::DefaultSeed);

    const GrayHistogram histogram = grayHistogram(input, width * rows, tables.team,
                                                  tables.roster.get());
    const std::vector<unsigned char> grays = histogram.present();
    model = initialClassModel(nonZeroStatistics(histogram), classes, parameters.gamma);
    drawInitialLabels(seed, workspace.labels(), classes, random, tables.team, tables.roster.get());
    fillBetaSchedule(tables.schedule.get(), parameters.beta, parameters.emIterations);

    SweepCounter counter;
    counter.total = parameters.mpmIterations * parameters.emIterations;
    for (int k = 0; k < parameters.emIterations; ++k) {
        SamplerRequest request;
        request.input = input;
        request.width = width;
        request.height = rows;
        request.sweeps = parameters.mpmIterations;
        request.beta = tables.schedule[std::size_t(k)];
        request.grays = grays.data();
        request.grayCount = grays.size();
        request.roster = tables.roster.get();
        // With a few classes the sampler adds the rows of its last sweep to
        // the update's first sums while it samples the rest. One member
        // adding every class keeps up with a small team's sampling and reads
        // the counts once; a larger team samples the last sweep faster than
        // one member adds it, and then each class gets a member of its own.
        const MarginalCounts& marginals = workspace.counts();
        tables.sums.clear();
        if (classes <= MeanSums::MaximumLanes) {
            const bool perClass = tables.team.size() > SamplersPerSummer
                && classes <= tables.team.size();
            for (int c = 0; c < (perClass ? classes : 1); ++c)
                tables.sums.emplace_back(marginals, c, perClass ? 1 : classes);
        }
        MeanSums* const overlapped = tables.sums.empty() ? nullptr : tables.sums.data();
        const int blocks = int(tables.sums.size());
        if (!sampleMarginals(request, model, workspace, random, counter, callbacks, tables.team,
                             overlapped, blocks))
            return false;
        if (callbacks.afterSampling)
            callbacks.afterSampling(k, workspace);
        updateClassModel(input, workspace, model, tables.team, overlapped, blocks,
                         tables.squares.get());
    }
    if (callbacks.cancelRequested())
        return false;
    counts = writeGrayLabels(input, workspace.labels(), output, classes, tables.team,
                             tables.roster.get());
    return true;
}

// Whether the tables of a run over rows x width pixels can be sized at all:
// at most 4 bytes per class and 8 more per pixel, in 64 bits. Sides of up to
// 2^31 - 1 keep an image's pixels in 64 bits, not always a volume's, nor the
// tables of many classes.
bool sizeable(std::size_t width, std::size_t rows, int classes)
{
    std::size_t pixels = 0;
    std::size_t bytes = 0;
    return !__builtin_mul_overflow(width, rows, &pixels)
        && !__builtin_mul_overflow(pixels, 4 * std::size_t(classes) + 8, &bytes);
}

// A checked request on the tables that makeWorkspace() allocates for rows x
// width pixels; outOfMemory is the failure when they cannot be.
template <typename MakeWorkspace>
SegmentationOutcome run(const unsigned char* input, const unsigned char* seed,
                        unsigned char* output, std::size_t width, std::size_t rows,
                        const SegmentationParameters& parameters,
                        const SegmentationCallbacks& callbacks, const MakeWorkspace& makeWorkspace,
                        const char* outOfMemory)
{
    if (!sizeable(width, rows, parameters.numberOfClasses))
        return SegmentationOutcome::failure(outOfMemory);
    std::unique_ptr<RunTables> tables;
    try {
        tables = std::make_unique<RunTables>(makeWorkspace(), parameters);
    } catch (const std::bad_alloc&) {
        return SegmentationOutcome::failure(outOfMemory);
    }

    SegmentationOutcome outcome;
    try {
        ClassModel model;
        ClassCounts counts;
        if (!estimate(input, seed, output, parameters, *tables, model, counts, callbacks))
            return cancelled();
        outcome.means = std::move(model.means);
        outcome.variances = std::move(model.variances);
        outcome.classCounts = std::move(counts);
    } catch (const std::bad_alloc&) {
        // Only a callback or the small per-run tables can get here, before
        // output is written.
        return SegmentationOutcome::failure(outOfMemory);
    }
    return outcome;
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
    return run(
        input, seed ? seed : output, output, std::size_t(width), std::size_t(height), parameters,
        callbacks,
        [&] {
            // The initial labels set the rows' border cells, row blocks side
            // by side.
            return std::make_unique<MpmWorkspace>(parameters.numberOfClasses, std::size_t(width),
                                                  std::size_t(height), parameters.mpmIterations,
                                                  false);
        },
        OutOfMemoryMessage);
}

std::string checkVolumeRequest(const unsigned char* input, const unsigned char* output, int width,
                               int height, int depth, const SegmentationParameters& parameters,
                               const VolumeParameters& volume)
{
    if (depth < 1)
        return NoInputMessage;
    const std::string problem = checkRequest(input, output, width, height, parameters);
    if (!problem.empty())
        return problem;
    if (!VolumeParameters::isNeighbourhood(volume.neighbours))
        return NeighbourhoodMessage;
    if (!VolumeParameters::isWeight(volume.outOfPlaneWeight))
        return OutOfPlaneWeightMessage;
    return {};
}

SegmentationOutcome segmentVolume(const unsigned char* input, unsigned char* output, int width,
                                  int height, int depth, const SegmentationParameters& parameters,
                                  const VolumeParameters& volume,
                                  const SegmentationCallbacks& callbacks)
{
    const std::string problem = checkVolumeRequest(input, output, width, height, depth, parameters,
                                                   volume);
    if (!problem.empty())
        return SegmentationOutcome::failure(problem);
    std::size_t rows = 0;
    if (__builtin_mul_overflow(std::size_t(height), std::size_t(depth), &rows))
        return SegmentationOutcome::failure(VolumeOutOfMemoryMessage);
    const VolumeField field(volume, std::size_t(width), std::size_t(height), std::size_t(depth));
    return run(
        input, output, output, std::size_t(width), rows, parameters, callbacks,
        [&] {
            return std::make_unique<MpmWorkspace>(parameters.numberOfClasses, field,
                                                  parameters.mpmIterations);
        },
        VolumeOutOfMemoryMessage);
}

} // namespace SegmentationKernel
