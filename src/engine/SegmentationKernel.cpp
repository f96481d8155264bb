/*
 * Runs a whole segmentation on raw 8-bit buffers: it checks the request, allocates its tables,
 * then alternates sampling with updates of the class model. segment() is the entry; it saves the
 * output buffer and hands the work to estimate(), which uses that same buffer as the label field
 * until the labels become gray values at the end. Each EM iteration samples with the current
 * model, and the marginals left in the workspace feed the model for the next. If the run is then
 * cancelled or runs out of memory, the saved bytes are copied back.
 */
#include "SegmentationKernel.h"

#include "EmUpdate.h"
#include "GrayMapping.h"
#include "InitialEstimates.h"
#include "MpmSampler.h"
#include "MpmWorkspace.h"
#include "Random.h"

#include <cstring>
#include <memory>
#include <new>

namespace SegmentationKernel {

const char* const OutOfMemoryMessage = "Not enough memory to segment this image";
const char* const NoInputMessage = "There is no input image to segment";
const char* const NoOutputMessage = "There is no image to receive the segmentation";
const char* const TooFewClassesMessage = "The number of classes must be at least 1";
const char* const TooManyClassesMessage = "The number of classes must not exceed 255";
const char* const NegativeIterationsMessage =
    "The numbers of EM and MPM iterations must not be negative";

std::string checkRequest(const unsigned char* input, const unsigned char* output, int width,
                         int height, const SegmentationParameters& parameters)
{
    // The first failed test decides the message, so a missing input together with zero classes
    // reports the input.
    if (!input || width < 1 || height < 1)
        return NoInputMessage;
    if (!output)
        return NoOutputMessage;
    if (parameters.numberOfClasses < 1)
        return TooFewClassesMessage;
    if (parameters.numberOfClasses > SegmentationParameters::MaximumClasses)
        return TooManyClassesMessage;
    // RunTables converts emIterations to std::size_t, where -1 would become a huge array length.
    if (parameters.emIterations < 0 || parameters.mpmIterations < 0)
        return NegativeIterationsMessage;
    return {};
}

namespace {

// Everything a run allocates, taken before the output buffer is touched.
struct RunTables
{
    // Members are built in declaration order, and if a later one throws, the earlier ones are
    // freed. With emIterations 0 the schedule is a zero-length array, which new[] permits.
    RunTables(std::size_t pixels, const SegmentationParameters& parameters)
        : original(new unsigned char[pixels]),
          schedule(new double[std::size_t(parameters.emIterations)]),
          sampler(parameters.numberOfClasses, pixels)
    {
    }

    std::unique_ptr<unsigned char[]> original;
    std::unique_ptr<double[]> schedule;
    MpmWorkspace sampler;
};

SegmentationOutcome cancelled()
{
    SegmentationOutcome outcome;
    outcome.status = SegmentationOutcome::Status::Cancelled;
    return outcome;
}

// The run proper; false when it was cancelled.
bool estimate(const unsigned char* input, unsigned char* output, std::size_t width,
              std::size_t height, const SegmentationParameters& parameters, RunTables& tables,
              ClassModel& model, const SegmentationCallbacks& callbacks)
{
    const std::size_t pixels = width * height;
    const int classes = parameters.numberOfClasses;
    // One generator serves the initial labels and then the sweeps of all EM iterations, so an
    // extra or missing draw shifts the ones after it.
    Random random(Random::DefaultSeed);

    model = initialClassModel(nonZeroStatistics(input, pixels), classes, parameters.gamma);
    drawInitialLabels(output, pixels, classes, random);
    fillBetaSchedule(tables.schedule.get(), parameters.beta, parameters.emIterations);

    // The counter lives outside the loop so that progress runs on across EM iterations: with 5 EM
    // and 4 MPM iterations the total is 20, not 4.
    SweepCounter counter;
    counter.total = parameters.mpmIterations * parameters.emIterations;
    for (int k = 0; k < parameters.emIterations; ++k) {
        SamplerRequest request;
        request.input = input;
        request.labels = output;
        request.width = width;
        request.height = height;
        request.sweeps = parameters.mpmIterations;
        request.beta = tables.schedule[std::size_t(k)];
        if (!sampleMarginals(request, model, tables.sampler, random, counter, callbacks))
            return false;
        // The callback sees class labels, not gray values, and runs before the model is updated
        // from these marginals.
        if (callbacks.afterSampling)
            callbacks.afterSampling(k, output, tables.sampler);
        updateClassModel(input, pixels, tables.sampler, model);
    }
    // Catches a cancel request that arrived after the last sampling, or during a run with no EM
    // iterations.
    if (callbacks.cancelRequested())
        return false;
    // This overwrites the labels, so it can only follow the last sampling.
    mapLabelsToGray(output, pixels, classes);
    return true;
}

} // namespace

SegmentationOutcome segment(const unsigned char* input, unsigned char* output, int width,
                            int height, const SegmentationParameters& parameters,
                            const SegmentationCallbacks& callbacks)
{
    const std::string problem = checkRequest(input, output, width, height, parameters);
    if (!problem.empty())
        return SegmentationOutcome::failure(problem);

    const std::size_t pixels = std::size_t(width) * std::size_t(height);
    std::unique_ptr<RunTables> tables;
    try {
        tables = std::make_unique<RunTables>(pixels, parameters);
    } catch (const std::bad_alloc&) {
        return SegmentationOutcome::failure(OutOfMemoryMessage);
    }
    // The copy lets a cancelled or failed run hand back the buffer it got.
    std::memcpy(tables->original.get(), output, pixels);

    SegmentationOutcome outcome;
    try {
        ClassModel model;
        if (!estimate(input, output, std::size_t(width), std::size_t(height), parameters,
                      *tables, model, callbacks)) {
            std::memcpy(output, tables->original.get(), pixels);
            return cancelled();
        }
        outcome.means = std::move(model.means);
        outcome.variances = std::move(model.variances);
    } catch (const std::bad_alloc&) {
        // Only a callback or the small per-class tables can get here.
        std::memcpy(output, tables->original.get(), pixels);
        return SegmentationOutcome::failure(OutOfMemoryMessage);
    }
    return outcome;
}

} // namespace SegmentationKernel
