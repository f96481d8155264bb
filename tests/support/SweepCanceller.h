#pragma once

#include "kernel/SegmentationCallbacks.h"

#include <atomic>
#include <thread>

// Cancels a segmentation run from another thread once the run reports the
// start of sweep trigger, as a click of the window's Cancel would, while
// the run's threads sweep. Should the canceller be slow, the next sweep
// waits for it, so the cancel lands in that sweep's rows at the latest.
class SweepCanceller final
{
public:
    explicit SweepCanceller(int trigger);
    ~SweepCanceller();

    SweepCanceller(const SweepCanceller&) = delete;
    SweepCanceller& operator=(const SweepCanceller&) = delete;

    // The callbacks to run with: the cancel flag and the progress.
    const SegmentationCallbacks& callbacks() const { return m_Callbacks; }
    // Ends the canceller's thread once the run has returned.
    void finish();
    // The last sweep the run reported.
    int lastSweep() const { return m_LastSweep; }

private:
    std::atomic<bool> m_Release{false};
    std::atomic<bool> m_Cancel{false};
    int m_LastSweep = 0;
    SegmentationCallbacks m_Callbacks;
    std::thread m_Thread;
};
