#include "module/StackSegmentation.h"

#include "kernel/GrayMapping.h"
#include "kernel/SegmentationKernel.h"

#include <array>
#include <cstring>

std::int64_t StackSegmentation::totalSweeps(std::size_t pages,
                                            const SegmentationParameters& parameters)
{
    return std::int64_t(pages) * parameters.emIterations * parameters.mpmIterations;
}

void StackSegmentation::labelsFromGray(const unsigned char* gray, unsigned char* labels,
                                       std::size_t count, int classes)
{
    // The table comes from the kernel's own mapping, so the two cannot
    // drift apart.
    std::array<unsigned char, 256> indices{};
    std::array<unsigned char, 256> grays{};
    for (int l = 0; l < classes; ++l)
        indices[std::size_t(l)] = static_cast<unsigned char>(l);
    SegmentationKernel::mapLabelsToGray(indices.data(), grays.data(), std::size_t(classes),
                                        classes);
    std::array<unsigned char, 256> inverse{};
    for (int l = 0; l < classes; ++l)
        inverse[grays[std::size_t(l)]] = static_cast<unsigned char>(l);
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
    std::vector<unsigned char> inputScratch;
    std::vector<unsigned char> seedScratch;
    for (std::size_t page = 0; page < request.pages; ++page) {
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
        if (!outcome.finished()) {
            result.status = outcome.status;
            result.message = outcome.message;
            return result;
        }

        unsigned char* labels = request.labels + page * pixels;
        labelsFromGray(gray, labels, pixels, classes);
        std::vector<std::int64_t> counts(std::size_t(classes), 0);
        for (std::size_t i = 0; i < pixels; ++i)
            ++counts[labels[i]];
        for (int l = 0; l < classes; ++l) {
            result.means.push_back(outcome.means[std::size_t(l)]);
            result.variances.push_back(outcome.variances[std::size_t(l)]);
            result.fractions.push_back(double(counts[std::size_t(l)]) / double(pixels));
        }
        if (report)
            report(before + sweepsPerPage);
    }
    return result;
}
