#pragma once

#include "engine/StackReport.h"
#include "engine/StackRun.h"
#include "kernel/SegmentationOutcome.h"
#include "kernel/SegmentationParameters.h"
#include "kernel/SweepProgress.h"

#include <atomic>
#include <functional>

// One run of a stack (StackRun) on plain buffers, in the calling thread: its
// pages one by one through StackSegmentation, the page runner of
// varnix-segment and the Python module, so that each page gives exactly
// what it gives there, or all of them as one volume through
// SegmentationKernel::segmentVolume. output seeds the labels of every page
// and receives the result; a run that does not finish leaves the pages
// before the one it stopped at segmented, so its owner hands it a buffer of
// its own.
class StackExecution final
{
public:
    struct Callbacks
    {
        // Stops the run within a sweep; may be null.
        const std::atomic<bool>* cancel = nullptr;
        // As the run of each page begins: the page (from 0) and the pages;
        // never for a volume. May be empty.
        std::function<void(int page, int pages)> pageStarted;
        // Once per sweep, over the whole stack: the sweeps begun so far,
        // their number and the percent. May be empty.
        std::function<void(const SweepProgress&)> progress;
    };

    struct Result
    {
        // Finished, cancelled, or failed with the reason, led by "page k: "
        // for a page of a run page by page.
        SegmentationOutcome outcome;
        // Of a finished run.
        StackReport report;
    };

    StackExecution() = delete;

    // input and output hold stack.pages pages of width x pageHeight bytes.
    static Result run(const unsigned char* input, unsigned char* output, int width, int pageHeight,
                      const StackRun& stack, const SegmentationParameters& parameters,
                      const Callbacks& callbacks);

private:
    static Result runPages(const unsigned char* input, unsigned char* output, int width,
                           int pageHeight, const StackRun& stack,
                           const SegmentationParameters& parameters, const Callbacks& callbacks);
    static Result runVolume(const unsigned char* input, unsigned char* output, int width,
                            int pageHeight, const StackRun& stack,
                            const SegmentationParameters& parameters, const Callbacks& callbacks);
};
