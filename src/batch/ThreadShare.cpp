#include "batch/ThreadShare.h"

#include <algorithm>
#include <sched.h>
#include <thread>

int ThreadShare::cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

int ThreadShare::threadsPerRun(int requested, int runningJobs)
{
    if (requested > 0)
        return requested;
    return std::max(1, cores() / std::max(1, runningJobs));
}
