/*
 * Runs the segmentation of a stack whose pages lie one after another in a single input and a
 * single output buffer. Either the pages are segmented one by one, each with its own class model,
 * or the whole stack goes to the kernel as one volume with one model. Both paths work in the
 * caller's buffers and return an outcome together with a report of one model per page.
 */
#include "engine/StackExecution.h"

#include "kernel/SegmentationCallbacks.h"
#include "kernel/SegmentationKernel.h"
#include "report/StackSegmentation.h"

#include <numeric>

StackExecution::Result StackExecution::run(const unsigned char* input, unsigned char* output,
                                           int width, int pageHeight, const StackRun& stack,
                                           const SegmentationParameters& parameters,
                                           const Callbacks& callbacks)
{
    return stack.volume ? runVolume(input, output, width, pageHeight, stack, parameters, callbacks)
                        : runPages(input, output, width, pageHeight, stack, parameters, callbacks);
}

StackExecution::Result StackExecution::runPages(const unsigned char* input, unsigned char* output,
                                                int width, int pageHeight, const StackRun& stack,
                                                const SegmentationParameters& parameters,
                                                const Callbacks& callbacks)
{
    // Widened before multiplying, so that page offsets are not computed in int. With 100 x 50
    // pixels, page 2 starts at byte 10000.
    const std::size_t pageBytes = std::size_t(width) * std::size_t(pageHeight);
    Result result;
    StackSegmentation::Request request;
    request.inputPages = stack.pages;
    request.pages.resize(std::size_t(stack.pages));
    // Selects every page in order, 0 to pages - 1.
    std::iota(request.pages.begin(), request.pages.end(), 0);
    request.parameters = parameters;
    request.cancel = callbacks.cancel;
    // The pages are in memory already: each is a window on the buffers.
    request.input = [&](int page, StackSegmentation::InputPage* pixels) {
        pixels->pixels = input + pageBytes * std::size_t(page);
        pixels->width = width;
        pixels->height = pageHeight;
        return true;
    };
    // The seed labels are a window on output itself, so nothing has to be copied back when a page
    // finishes.
    request.initialLabels = [&](int page, const StackSegmentation::InputPage&,
                                StackSegmentation::LabelPage* labels) {
        labels->pixels = output + pageBytes * std::size_t(page);
        return true;
    };
    // Appends in the order in which pages finish. After a cancel or a failure the report still
    // holds the models of the pages done before it.
    request.finished = [&result](const StackSegmentation::FinishedPage& page) {
        result.report.models.push_back(*page.outcome);
        return true;
    };
    // The sweeps of every page count towards one progress of the stack.
    const int sweepsPerPage = parameters.emIterations * parameters.mpmIterations;
    const int sweeps = sweepsPerPage * stack.pages;
    request.progress = [&](const StackSegmentation::PageProgress& state) {
        // Iteration 0 announces a page and is not passed on as progress; state.page counts from 1,
        // the callback from 0.
        if (state.sweep.currentIteration == 0 && callbacks.pageStarted)
            callbacks.pageStarted(state.page - 1, state.count);
        // With 10 EM and 5 MPM iterations a page has 50 sweeps, so sweep 7 of the second page of
        // three is 57 of 150.
        const int begun = (state.position - 1) * sweepsPerPage + state.sweep.currentIteration;
        if (callbacks.progress && state.sweep.currentIteration > 0)
            callbacks.progress({begun, sweeps, SweepProgress::percentOf(begun, sweeps)});
    };

    const StackSegmentation::Result ran = StackSegmentation::run(request);
    // Tested ahead of the failure branch, so that a cancel keeps its own status and gets no page
    // message.
    if (ran.status == StackSegmentation::Status::Cancelled) {
        result.outcome.status = SegmentationOutcome::Status::Cancelled;
        return result;
    }
    if (!ran.finished()) {
        result.outcome = SegmentationOutcome::failure(
            StackSegmentation::pagePrefix(ran.page, stack.pages) + ran.message);
        return result;
    }
    // On success outcome stays as constructed; the models are in the report.
    return result;
}

StackExecution::Result StackExecution::runVolume(const unsigned char* input, unsigned char* output,
                                                 int width, int pageHeight, const StackRun& stack,
                                                 const SegmentationParameters& parameters,
                                                 const Callbacks& callbacks)
{
    // pageStarted is not forwarded, as the volume is one run.
    SegmentationCallbacks kernelCallbacks;
    kernelCallbacks.cancel = callbacks.cancel;
    kernelCallbacks.progress = callbacks.progress;
    Result result;
    result.outcome = SegmentationKernel::segmentVolume(
        input, output, width, pageHeight, stack.pages, parameters, stack.field, kernelCallbacks);
    // One model for every page of the volume.
    if (result.outcome.finished())
        result.report.models.assign(std::size_t(stack.pages), result.outcome);
    // Unless the run finished, the report's models stay empty.
    return result;
}
