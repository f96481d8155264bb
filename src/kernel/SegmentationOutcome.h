#pragma once

#include "kernel/ClassCounts.h"

#include <string>
#include <vector>

// How a segmentation run ended.
struct SegmentationOutcome
{
    enum class Status {
        Finished, // the output buffer holds the gray label image
        Cancelled, // the output buffer holds exactly what it held before the run
        Failed // nothing was written; message says why
    };

    Status status = Status::Finished;
    // The user-visible reason of a failure; empty otherwise.
    std::string message;
    // The class means and variances after the last EM update (the initial
    // ones when no EM iteration ran). Empty unless the run finished.
    std::vector<double> means;
    std::vector<double> variances;
    // The classes of the output as countClasses() counts them, counted as
    // the output was written; no classes unless the run finished.
    ClassCounts classCounts;

    bool finished() const { return status == Status::Finished; }
    bool cancelled() const { return status == Status::Cancelled; }
    bool failed() const { return status == Status::Failed; }

    static SegmentationOutcome failure(std::string reason)
    {
        SegmentationOutcome outcome;
        outcome.status = Status::Failed;
        outcome.message = std::move(reason);
        return outcome;
    }
};
