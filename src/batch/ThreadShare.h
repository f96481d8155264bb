#pragma once

// How the cores are shared between the files segmented at once and the
// threads of each file's run: unless the user sets the threads of a run,
// jobs x threads never exceeds the cores.
class ThreadShare final
{
public:
    ThreadShare() = delete;

    // The cores this process may run on (its CPU affinity, which a batch
    // scheduler narrows to the cores it granted), at least 1.
    static int cores();

    // The threads of each run when runningJobs files are segmented at once:
    // requested when the user gave it (above 0), otherwise
    // max(1, cores() / runningJobs).
    static int threadsPerRun(int requested, int runningJobs);
};
