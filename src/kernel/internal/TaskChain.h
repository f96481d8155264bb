#pragma once

#include "internal/MeanSums.h"
#include "internal/SweepChain.h"
#include "internal/SweepRoster.h"
#include "kernel/Random.h"
#include "kernel/SegmentationCallbacks.h"
#include "kernel/WorkerTeam.h"

#include <cstddef>

// The sweeps of one sampler call run as one chain of row tasks on the team
// (SweepChain.h): shared by the sampler of an image and that of a volume,
// which differ only in how a row is swept.
namespace SegmentationKernel {

// Sweep bookkeeping shared by all sampler calls of one run.
struct SweepCounter
{
    int current = 0;
    int total = 0;
};

// How a task of rows is swept: the function, called with the sampler's
// shared sweep data, and the rows of a task it takes at most.
struct TaskKernel
{
    using Function = bool (*)(const void* sweep, const RowSweep::Task& task, RowSweep::Gate& gate);
    Function sweep = nullptr;
    std::size_t taskRows = 1;
};

// The kernel of the row sampler Row, whose shared sweep data is of type
// Row::Shared.
template <typename Row> TaskKernel taskKernelFor()
{
    TaskKernel kernel;
    kernel.sweep = [](const void* sweep, const RowSweep::Task& task, RowSweep::Gate& gate) {
        return RowSweep::sweepTask<Row>(*static_cast<const typename Row::Shared*>(sweep), task,
                                        gate);
    };
    kernel.taskRows = RowSweep::taskRowsFor<Row>();
    return kernel;
}

// The members of a team of teamSize that a chain on rows of width pixels,
// synchronised every chunk columns, keeps busy: one per chunk of a row at
// most, as each task follows the one before by a chunk.
std::size_t sweepingMembers(std::size_t width, std::size_t teamSize,
                            std::size_t chunk = RowSweep::ChunkColumns);

struct ChainRequest
{
    const unsigned char* input = nullptr; // gray values of all rows, for sums
    std::size_t width = 0;
    std::size_t rows = 0; // rows of one sweep: an image's height, a volume's pages x height
    int sweeps = 0; // at least 1
    // Columns between two synchronisations of neighbouring rows (1 ..
    // RowSweep::ChunkColumns): a row of c chunks has room for c tasks side
    // by side.
    std::size_t chunk = RowSweep::ChunkColumns;
    // Which members of the team take tasks; null for all of them.
    SweepRoster* roster = nullptr;
};

// Runs request.sweeps sweeps of request.rows rows with kernel on sweep,
// whose draws start at random's state: each sweep advances counter and
// reports it as sampleMarginals() (MpmSampler.h) describes, and sums
// (blocks blocks, null with 0) take the rows of the last sweep as they
// finish. Returns false, at once, when callbacks.cancel is set; otherwise
// random ends past the draws of all sweeps.
bool runTaskChain(const ChainRequest& request, const TaskKernel& kernel, const void* sweep,
                  Random& random, SweepCounter& counter, const SegmentationCallbacks& callbacks,
                  WorkerTeam& team, MeanSums* sums, int blocks);

} // namespace SegmentationKernel
