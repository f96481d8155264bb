#include "kernel/TableSampling.h"

#include "internal/ClassModel.h"
#include "internal/MpmSampler.h"
#include "internal/MpmWorkspace.h"
#include "kernel/GaussianLikelihood.h"
#include "kernel/SegmentationParameters.h"
#include "kernel/WorkerTeam.h"

#include <algorithm>
#include <memory>

namespace SegmentationKernel {

bool sampleCallerTables(const CallerTables& tables, Random& random, SweepCount& count,
                        const std::function<void(const SweepProgress&)>& progress)
{
    const int classes = tables.classes;
    const int sweeps = tables.sweeps;
    if (classes < 1 || classes > SegmentationParameters::MaximumClasses || sweeps < 0)
        return false;
    const std::size_t classCount = std::size_t(classes);
    const std::size_t width = tables.width;
    const std::size_t height = tables.height;
    const std::size_t pixels = width * height;

    // The kernel's own tables, taken before anything of the caller's is
    // written, so that std::bad_alloc leaves it all as it was.
    ClassModel model;
    model.means.assign(tables.means, tables.means + classCount);
    model.variances.assign(tables.variances, tables.variances + classCount);
    model.gamma.assign(tables.gamma, tables.gamma + classCount);
    std::unique_ptr<MpmWorkspace> workspace;
    std::unique_ptr<WorkerTeam> team;
    if (pixels > 0) {
        workspace = std::make_unique<MpmWorkspace>(classes, width, height, sweeps);
        const std::size_t members = std::size_t(WorkerTeam::sizeFor(tables.threads));
        team = std::make_unique<WorkerTeam>(int(std::min(members, height)));
    }

    // The sweeps never read this table: the kernel forms the same values per
    // gray level inside its exponents. It is filled for callers that go on
    // to use it.
    for (std::size_t l = 0; l < classCount; ++l) {
        const GaussianLikelihood density(tables.means[l], tables.variances[l]);
        for (std::size_t i = 0; i < pixels; ++i)
            tables.likelihoods[l][i] = density.at(double(tables.input[i]));
    }

    auto report = [&](const SweepProgress& sweep) {
        if (progress)
            progress(sweep);
    };
    if (!workspace) {
        // No pixel to visit (the kernel's sweeps need one): the sweeps are
        // empty but still counted.
        for (int s = 0; s < sweeps; ++s) {
            ++count.current;
            report(
                {count.current, count.total, SweepProgress::percentOf(count.current, count.total)});
        }
        return true;
    }

    SamplerRequest request;
    request.input = tables.input;
    request.width = width;
    request.height = height;
    request.sweeps = sweeps;
    request.beta = tables.beta;
    SweepCounter counter{count.current, count.total};
    SegmentationCallbacks callbacks;
    callbacks.progress = report;

    workspace->labels().copyFrom(tables.labels);
    sampleMarginals(request, model, *workspace, random, counter, callbacks, *team);
    workspace->labels().copyTo(tables.labels);
    count.current = counter.current;
    for (std::size_t l = 0; l < classCount; ++l)
        for (std::size_t i = 0; i < pixels; ++i)
            tables.marginals[l][i] = workspace->marginal(int(l), i);
    return true;
}

} // namespace SegmentationKernel
