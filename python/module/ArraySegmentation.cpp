/*
 * Adapts plain array buffers to StackSegmentation, which pulls pages and initial labels through
 * callbacks and hands back finished pages. Each page's gray values end up in the gray output, and
 * its class indices are derived from them. Progress is counted on one scale for the whole stack,
 * which totalSweeps defines and both the sweep and the page callbacks use.
 */
#include "module/ArraySegmentation.h"

#include "kernel/GrayMapping.h"
#include "report/StackSegmentation.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace {

SegmentationOutcome::Status statusOf(StackSegmentation::Status status)
{
    switch (status) {
    case StackSegmentation::Status::Finished:
        return SegmentationOutcome::Status::Finished;
    case StackSegmentation::Status::Cancelled:
        return SegmentationOutcome::Status::Cancelled;
    case StackSegmentation::Status::Stopped:
    case StackSegmentation::Status::Failed:
        // Both endings become Failed, because the outcome has no separate state for a stopped run;
        // the message tells them apart.
        break;
    }
    return SegmentationOutcome::Status::Failed;
}

// A page's share of the progress of a run with parameters to choose.
constexpr std::int64_t PercentPerPage = 100;

} // namespace

std::int64_t ArraySegmentation::totalSweeps(std::size_t pages,
                                            const SegmentationParameters& parameters)
{
    // For 3 pages, 10 EM iterations and 5 MPM sweeps the total is 150, or 50 as one volume; with
    // parameters to choose, 3 pages give 300.
    if (parameters.automatic != 0)
        return std::int64_t(pages) * PercentPerPage;
    const std::int64_t runs = parameters.volume ? 1 : std::int64_t(pages);
    return runs * parameters.emIterations * parameters.mpmIterations;
}

void ArraySegmentation::labelsFromGray(const unsigned char* gray, unsigned char* labels,
                                       std::size_t count, int classes)
{
    // A table of all 256 gray values spares a class search per pixel. A negative class is raised
    // to 0, so that it cannot wrap to a large index in the unsigned byte.
    std::array<unsigned char, 256> inverse{};
    for (int g = 0; g < 256; ++g)
        inverse[std::size_t(g)] = static_cast<unsigned char>(
            std::max(SegmentationKernel::classOfGray(g, classes), 0));
    for (std::size_t i = 0; i < count; ++i)
        labels[i] = inverse[gray[i]];
}

ArraySegmentation::Result ArraySegmentation::run(const Request& request,
                                                 const std::atomic<bool>* cancel,
                                                 const SweepReport& report)
{
    const std::size_t pixels = request.width * request.height;
    const std::int64_t sweepsPerPage = totalSweeps(1, request.parameters);
    // Both buffers are reused from page to page, so a pointer into one holds only until the next
    // page is read. The callbacks below capture these locals by reference, which is sound because
    // they are called during StackSegmentation::run.
    std::vector<unsigned char> inputScratch;
    std::vector<unsigned char> seedScratch;

    StackSegmentation::Request stack;
    stack.inputPages = int(request.pages);
    stack.pages.resize(request.pages);
    std::iota(stack.pages.begin(), stack.pages.end(), 0);
    stack.parameters = request.parameters;
    stack.cancel = cancel;
    stack.input = [&](int page, StackSegmentation::InputPage* input) {
        input->pixels = request.input(std::size_t(page), inputScratch);
        input->width = int(request.width);
        input->height = int(request.height);
        input->mapping = request.mapping;
        return true;
    };
    // Each page runs in its place in the gray array.
    stack.initialLabels = [&](int page, const StackSegmentation::InputPage& input,
                              StackSegmentation::LabelPage* labels) {
        labels->pixels = request.gray + std::size_t(page) * pixels;
        const unsigned char* seed = request.seed ? request.seed(std::size_t(page), seedScratch)
                                                 : input.pixels;
        std::memcpy(labels->pixels, seed, pixels);
        return true;
    };
    stack.finished = [&](const StackSegmentation::FinishedPage& page) {
        // The labels must be inverted with the class count that the page really ran with, so a
        // choice made for the page goes before the request's parameters.
        const SegmentationParameters& ran = page.choice ? page.choice->parameters
                                                        : request.parameters;
        unsigned char* gray = request.gray + std::size_t(page.page) * pixels;
        // A volume's result comes from the runner's own volume buffer.
        if (page.gray != gray)
            std::memcpy(gray, page.gray, pixels);
        labelsFromGray(gray, request.labels + std::size_t(page.page) * pixels, pixels,
                       ran.numberOfClasses);
        // A volume's pages are all results of one run, so counting them here would overstate the
        // progress; its end is reported once, after the run.
        if (report && !request.parameters.volume)
            report(std::int64_t(page.position + 1) * sweepsPerPage);
        return true;
    };
    if (report) {
        // The kernel reports at the start of each sweep: the sweeps before
        // it are done.
        stack.progress = [&](const StackSegmentation::PageProgress& state) {
            // The position counts from 1 here but from 0 in the finished callback. With 50 sweeps
            // per page, sweep 11 of the second page reports 50 + 10 = 60, and finishing that page
            // reports 100. The lower bound keeps an iteration of 0 from counting backwards.
            const std::int64_t within = state.automatic
                ? state.choice.percent
                : std::max(state.sweep.currentIteration - 1, 0);
            report(std::int64_t(state.position - 1) * sweepsPerPage + within);
        };
    }

    StackSegmentation::Result ran = StackSegmentation::run(stack);
    if (report && ran.finished() && request.parameters.volume)
        report(sweepsPerPage);
    Result result;
    result.status = statusOf(ran.status);
    result.message = std::move(ran.message);
    // An unfinished run hands back only its status and message, without the rows of pages that did
    // finish.
    if (!result.finished())
        return result;
    // The three lists stay parallel to the rows, and are filled before the rows are moved out.
    for (const ClassReportRow& row : ran.rows) {
        result.means.push_back(row.mean);
        result.variances.push_back(row.variance);
        result.fractions.push_back(row.fraction);
    }
    result.rows = std::move(ran.rows);
    result.pageRows = std::move(ran.pageRows);
    result.warnings = std::move(ran.warnings);
    result.choices = std::move(ran.choices);
    return result;
}
