#include "report/StackSegmentation.h"

#include "kernel/SegmentationCallbacks.h"
#include "kernel/SegmentationKernel.h"
#include "report/ClassCensus.h"

#include <algorithm>

namespace {

// One page of a stack: what it holds while it runs, released in the
// reverse order of its taking when the page is done.
struct PageHold
{
    std::shared_ptr<void> memory;
    StackSegmentation::InputPage input;
    StackSegmentation::LabelPage labels;
};

StackSegmentation::Result stopped(StackSegmentation::Result result, int page,
                                  StackSegmentation::Status status, std::string message = {})
{
    result.status = status;
    result.page = page;
    result.message = std::move(message);
    return result;
}

// One page's run: with given parameters a kernel run, else the choice and
// the run of the chosen values.
struct PageRun
{
    bool automatic = false;
    SegmentationOutcome fixed;
    ParameterChoice::Result choice;
    SegmentationParameters given;

    const SegmentationOutcome& outcome() const { return automatic ? choice.outcome : fixed; }
    // The parameters the page ran with.
    const SegmentationParameters& parameters() const
    {
        return automatic ? choice.parameters : given;
    }
};

PageRun runPage(const StackSegmentation::Request& request,
                const StackSegmentation::InputPage& input,
                const StackSegmentation::LabelPage& labelPage,
                StackSegmentation::PageProgress state)
{
    unsigned char* const labels = labelPage.pixels;
    PageRun ran;
    ran.given = request.parameters;
    ran.automatic = request.parameters.automatic != 0;
    state.automatic = ran.automatic;
    if (request.progress)
        request.progress(state);
    if (ran.automatic) {
        // The choice starts from the labels in the result's buffer.
        if (labelPage.seed && labelPage.seed != labels)
            std::copy_n(labelPage.seed, std::size_t(input.width) * std::size_t(input.height),
                        labels);
        ParameterChoice::Callbacks callbacks;
        callbacks.cancel = request.cancel;
        if (request.progress) {
            callbacks.progress = [&request,
                                  state](const ParameterChoice::Progress& choice) mutable {
                state.choice = choice;
                state.sweep = choice.sweep;
                request.progress(state);
            };
        }
        ran.choice = ParameterChoice::segment(input.pixels, labels, input.width, input.height,
                                              request.parameters, callbacks);
        return ran;
    }
    SegmentationCallbacks callbacks;
    callbacks.cancel = request.cancel;
    if (request.progress) {
        callbacks.progress = [&request, state](const SweepProgress& sweep) mutable {
            state.sweep = sweep;
            request.progress(state);
        };
    }
    ran.fixed = SegmentationKernel::segment(input.pixels, labelPage.seed ? labelPage.seed : labels,
                                            labels, input.width, input.height, request.parameters,
                                            callbacks);
    return ran;
}

bool claimed(const StackSegmentation::Request& request, int page, int width, int height,
             PageHold& hold)
{
    return !request.claim || request.claim(page, width, height, &hold.memory);
}

} // namespace

std::string StackSegmentation::pagePrefix(int page, int inputPages)
{
    return inputPages > 1 ? "page " + std::to_string(page + 1) + ": " : std::string();
}

StackSegmentation::Result StackSegmentation::run(const Request& request)
{
    const int count = int(request.pages.size());
    Result result;
    for (int position = 0; position < count; ++position) {
        const int page = request.pages[std::size_t(position)];
        if (request.cancel && request.cancel->load(std::memory_order_relaxed))
            return stopped(std::move(result), page, Status::Cancelled);
        PageHold hold;
        int width = 0;
        int height = 0;
        const bool sized = request.knownSize && request.knownSize(page, &width, &height);
        if (sized && !claimed(request, page, width, height, hold))
            return stopped(std::move(result), page, Status::Stopped);
        if (!request.input(page, &hold.input))
            return stopped(std::move(result), page, Status::Stopped);
        const InputPage& input = hold.input;
        if (!sized && !claimed(request, page, input.width, input.height, hold))
            return stopped(std::move(result), page, Status::Stopped);
        if (!request.initialLabels(page, input, &hold.labels))
            return stopped(std::move(result), page, Status::Stopped);

        PageProgress state;
        state.page = page + 1;
        state.position = position + 1;
        state.count = count;
        const PageRun ran = runPage(request, input, hold.labels, state);
        const SegmentationOutcome& outcome = ran.outcome();
        if (!outcome.finished())
            return stopped(std::move(result), page,
                           outcome.cancelled() ? Status::Cancelled : Status::Failed,
                           outcome.message);

        std::vector<std::string> warnings;
        std::vector<ClassReportRow> rows = ClassCensus::count(
            request.file, page + 1, input.pixels, hold.labels.pixels, input.width, input.height,
            outcome, ran.parameters(), input.mapping, input.calibration, &warnings);
        const ParameterChoice::Result* const choice = ran.automatic ? &ran.choice : nullptr;
        if (choice && choice->chosen()) {
            for (ClassReportRow& row : rows)
                row.criterion = choice->chosen()->criterion;
        }
        const std::string prefix = pagePrefix(page, request.inputPages);
        for (std::string& warning : warnings)
            warning.insert(0, prefix);
        if (request.finished
            && !request.finished(
                {page, position, &input, hold.labels.pixels, &outcome, &rows, &warnings, choice}))
            return stopped(std::move(result), page, Status::Stopped);
        result.rows.insert(result.rows.end(), rows.begin(), rows.end());
        result.warnings.insert(result.warnings.end(), warnings.begin(), warnings.end());
        if (choice)
            result.choices.push_back(*choice);
    }
    return result;
}
