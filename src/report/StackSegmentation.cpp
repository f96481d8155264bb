#include "report/StackSegmentation.h"

#include "kernel/SegmentationCallbacks.h"
#include "kernel/SegmentationKernel.h"
#include "report/ClassCensus.h"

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
    const SegmentationParameters& parameters = request.parameters;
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

        SegmentationCallbacks callbacks;
        callbacks.cancel = request.cancel;
        if (request.progress) {
            PageProgress state{page + 1, position + 1, count, SweepProgress()};
            request.progress(state);
            callbacks.progress = [&request, state](const SweepProgress& sweep) mutable {
                state.sweep = sweep;
                request.progress(state);
            };
        }
        const SegmentationOutcome outcome = SegmentationKernel::segment(
            input.pixels, hold.labels.seed ? hold.labels.seed : hold.labels.pixels,
            hold.labels.pixels, input.width, input.height, parameters, callbacks);
        if (!outcome.finished())
            return stopped(std::move(result), page,
                           outcome.cancelled() ? Status::Cancelled : Status::Failed,
                           outcome.message);

        std::vector<std::string> warnings;
        const std::vector<ClassReportRow> rows = ClassCensus::count(
            request.file, page + 1, input.pixels, hold.labels.pixels, input.width, input.height,
            outcome, parameters, input.mapping, input.calibration, &warnings);
        const std::string prefix = pagePrefix(page, request.inputPages);
        for (std::string& warning : warnings)
            warning.insert(0, prefix);
        if (request.finished
            && !request.finished(
                {page, position, &input, hold.labels.pixels, &outcome, &rows, &warnings}))
            return stopped(std::move(result), page, Status::Stopped);
        result.rows.insert(result.rows.end(), rows.begin(), rows.end());
        result.warnings.insert(result.warnings.end(), warnings.begin(), warnings.end());
    }
    return result;
}
