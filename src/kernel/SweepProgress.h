#pragma once

// Where a run stands, reported once per MPM sweep at the start of the sweep.
struct SweepProgress
{
    int currentIteration = 0; // sweeps begun in this run, this one included
    int totalIterations = 0; // EM iterations x MPM sweeps
    int percent = 0; // 0..100

    // The progress value of a sweep: (current / total) x 100 in single
    // precision, truncated, so 25 sweeps give 4, 8, ... 100 and 7 give
    // 14, 28, 42, 57, 71, 85, 100. A total of 0 or less counts as done.
    static int percentOf(int current, int total)
    {
        if (total <= 0)
            return 100;
        const float quotient = float(current) / float(total);
        const float scaled = quotient * 100.0f;
        return int(scaled);
    }
};
