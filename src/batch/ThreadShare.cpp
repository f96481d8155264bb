/*
 * Splits the available cores evenly among parallel runs, rounding down: 8 cores and 3 jobs give 2
 * threads each.
 */
#include "batch/ThreadShare.h"

#include "kernel/WorkerTeam.h"

#include <algorithm>

int ThreadShare::cores()
{
    return WorkerTeam::availableCores();
}

int ThreadShare::threadsPerRun(int requested, int runningJobs)
{
    if (requested > 0)
        return requested;
    return std::max(1, cores() / std::max(1, runningJobs));
}
