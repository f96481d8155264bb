/*
 * Segments a stack page by page into buffers that the caller owns. The seed page is copied into
 * the gray buffer, the kernel works on it in place, and the labels, class shares and warnings are
 * then derived from the grays it leaves there. Sweep counts are shifted by those of the pages
 * before, so that the reports run on through the whole stack.
 */
#include "module/StackSegmentation.h"

#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "kernel/GrayMapping.h"
#include "kernel/SegmentationKernel.h"

#include <algorithm>
#include <array>
#include <cstring>

std::int64_t StackSegmentation::totalSweeps(std::size_t pages,
                                            const SegmentationParameters& parameters)
{
    // The cast comes first so that both products are 64-bit: 2000 pages of 2,000,000 sweeps would
    // overflow an int.
    return std::int64_t(pages) * parameters.emIterations * parameters.mpmIterations;
}

void StackSegmentation::labelsFromGray(const unsigned char* gray, unsigned char* labels,
                                       std::size_t count, int classes)
{
    std::array<unsigned char, 256> inverse{};
    // A negative class would wrap in an unsigned char (-1 to 255), so it is held at 0.
    for (int g = 0; g < 256; ++g)
        inverse[std::size_t(g)] = static_cast<unsigned char>(
            std::max(SegmentationKernel::classOfGray(g, classes), 0));
    for (std::size_t i = 0; i < count; ++i)
        labels[i] = inverse[gray[i]];
}

StackSegmentation::Result StackSegmentation::run(const Request& request,
                                                 const std::atomic<bool>* cancel,
                                                 const SweepReport& report)
{
    const SegmentationParameters& parameters = request.parameters;
    const int classes = parameters.numberOfClasses;
    const std::size_t pixels = request.width * request.height;
    const std::int64_t sweepsPerPage = totalSweeps(1, parameters);

    Result result;
    // The input page must outlast the reading of the seed page, so each has its own scratch
    // buffer; outside the loop, their storage can be reused.
    std::vector<unsigned char> inputScratch;
    std::vector<unsigned char> seedScratch;
    for (std::size_t page = 0; page < request.pages; ++page) {
        // With 50 sweeps per page, page index 2 starts at 100.
        const std::int64_t before = std::int64_t(page) * sweepsPerPage;
        const unsigned char* input = request.input(page, inputScratch);
        unsigned char* gray = request.gray + page * pixels;
        const unsigned char* seed = request.seed ? request.seed(page, seedScratch) : input;
        std::memcpy(gray, seed, pixels);

        SegmentationCallbacks callbacks;
        callbacks.cancel = cancel;
        if (report) {
            // The kernel calls at the start of each sweep: the sweeps before
            // it are done.
            callbacks.progress = [&](const SweepProgress& sweep) {
                report(before + sweep.currentIteration - 1);
            };
        }
        const SegmentationOutcome outcome = SegmentationKernel::segment(
            input, gray, int(request.width), int(request.height), parameters, callbacks);
        // The values of the pages before this one stay in result, so its vectors are shorter than
        // pages x classes.
        if (!outcome.finished()) {
            result.status = outcome.status;
            result.message = outcome.message;
            return result;
        }

        labelsFromGray(gray, request.labels + page * pixels, pixels, classes);
        const ClassCounts counts = SegmentationKernel::countClasses(input, gray, pixels, classes);
        for (int l = 0; l < classes; ++l) {
            result.means.push_back(outcome.means[std::size_t(l)]);
            result.variances.push_back(outcome.variances[std::size_t(l)]);
            result.fractions.push_back(double(counts.pixels[std::size_t(l)])
                                       / double(counts.total));
        }
        const std::string prefix = request.pages > 1 ? "page " + std::to_string(page + 1) + ": "
                                                     : std::string();
        for (const ClassWarning& warning :
             SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances))
            result.warnings.push_back(prefix + warning.text);
        // The callback comes at the start of a sweep, so the page's last sweep is counted here.
        if (report)
            report(before + sweepsPerPage);
    }
    return result;
}
