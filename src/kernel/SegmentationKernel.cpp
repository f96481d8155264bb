#include "kernel/SegmentationKernel.h"

#include "internal/EmUpdate.h"
#include "internal/InitialEstimates.h"
#include "internal/MeanSums.h"
#include "internal/MpmSampler.h"
#include "internal/MpmWorkspace.h"
#include "internal/VarianceSums.h"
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

int threadsFor(const SegmentationParameters& parameters, int height)
{
    // A member has at least one row of its own.
    return std::max(1, std::min(WorkerTeam::sizeFor(parameters.threads), height));
}

namespace {

// Everything a run allocates, taken before anything is computed.
struct RunTables
{
    RunTables(std::unique_ptr<MpmWorkspace> workspace, const SegmentationParameters& parameters)
        : schedule(new double[std::size_t(parameters.emIterations)]),
          sampler(std::move(workspace)),
          team(
              threadsFor(parameters, int(std::min<std::size_t>(sampler->labels().rows(), INT_MAX))))
    {
        if (VarianceSums::serves(sampler->counts(), team))
            squares = std::make_unique<VarianceSums>(sampler->counts(), team);
        sums.reserve(std::size_t(MeanSums::MaximumLanes));
    }

    std::unique_ptr<double[]> schedule;
    std::unique_ptr<MpmWorkspace> sampler;
    WorkerTeam team;
    std::unique_ptr<VarianceSums> squares; // null where each class's sum takes one member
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

void writeGrayLabels(const LabelGrid& labels, unsigned char* output, int classes, WorkerTeam& team)
{
    const std::size_t width = labels.width();
    const std::size_t rows = labels.rows();
    const std::size_t members = std::min<std::size_t>(std::size_t(team.size()), (rows + 63) / 64);
    team.run(
        [&](int member) {
            for (std::size_t r = std::size_t(member); r < rows; r += members)
                mapLabelsToGray(labels.row(r), output + r * width, width, classes);
        },
        int(members));
}

// The run proper; false when it was cancelled. Writes output only at its
// end. The pixels are those of the tables' rows, page after page.
bool estimate(const unsigned char* input, unsigned char* output,
              const SegmentationParameters& parameters, RunTables& tables, ClassModel& model,
              const SegmentationCallbacks& callbacks)
{
    const int classes = parameters.numberOfClasses;
    MpmWorkspace& workspace = *tables.sampler;
    const std::size_t width = workspace.width();
    const std::size_t rows = workspace.labels().rows();
    Random random(Random::DefaultSeed);

    model = initialClassModel(nonZeroStatistics(input, width * rows, tables.team), classes,
                              parameters.gamma);
    drawInitialLabels(output, workspace.labels(), classes, random, tables.team);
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
        // With a few classes the sampler adds the rows of its last sweep to
        // the update's first sums while it samples the rest. One member
        // adding every class keeps up with a small team's sampling and reads
        // the counts once; a larger team samples the last sweep faster than
        // one member adds it, and then each class gets a member of its own.
        const MarginalCounts& counts = workspace.counts();
        tables.sums.clear();
        if (classes <= MeanSums::MaximumLanes) {
            const bool perClass = tables.team.size() > SamplersPerSummer
                && classes <= tables.team.size();
            for (int c = 0; c < (perClass ? classes : 1); ++c)
                tables.sums.emplace_back(counts, c, perClass ? 1 : classes);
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
    writeGrayLabels(workspace.labels(), output, classes, tables.team);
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
SegmentationOutcome run(const unsigned char* input, unsigned char* output, std::size_t width,
                        std::size_t rows, const SegmentationParameters& parameters,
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
        if (!estimate(input, output, parameters, *tables, model, callbacks))
            return cancelled();
        outcome.means = std::move(model.means);
        outcome.variances = std::move(model.variances);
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
    const std::string problem = checkRequest(input, output, width, height, parameters);
    if (!problem.empty())
        return SegmentationOutcome::failure(problem);
    return run(
        input, output, std::size_t(width), std::size_t(height), parameters, callbacks,
        [&] {
            return std::make_unique<MpmWorkspace>(parameters.numberOfClasses, std::size_t(width),
                                                  std::size_t(height), parameters.mpmIterations);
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
        input, output, std::size_t(width), rows, parameters, callbacks,
        [&] {
            return std::make_unique<MpmWorkspace>(parameters.numberOfClasses, field,
                                                  parameters.mpmIterations);
        },
        VolumeOutOfMemoryMessage);
}

} // namespace SegmentationKernel
