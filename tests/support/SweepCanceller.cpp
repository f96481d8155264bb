/*
 * The progress callback releases a waiting thread at sweep trigger, and that thread sets the
 * cancel flag.
 */
#include "support/SweepCanceller.h"

#include <QtTest>

SweepCanceller::SweepCanceller(int trigger)
{
    m_Callbacks.cancel = &m_Cancel;
    m_Callbacks.progress = [this, trigger](const SweepProgress& progress) {
        m_LastSweep = progress.currentIteration;
        if (m_LastSweep == trigger)
            m_Release.store(true);
        if (m_LastSweep > trigger)
            QTRY_VERIFY(m_Cancel.load());
    };
    m_Thread = std::thread([this] {
        while (!m_Release.load())
            std::this_thread::yield();
        m_Cancel.store(true);
    });
}

SweepCanceller::~SweepCanceller()
{
    finish();
}

void SweepCanceller::finish()
{
    // Lets the thread end even if trigger was never reached; a second call finds nothing to join.
    m_Release.store(true);
    if (m_Thread.joinable())
        m_Thread.join();
}
