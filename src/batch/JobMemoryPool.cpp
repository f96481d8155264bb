/*
 * Counts the bytes claimed by running files and makes a new Claim wait on a condition variable
 * until it fits.
 */
#include "batch/JobMemoryPool.h"

JobMemoryPool::JobMemoryPool(quint64 bytes) : m_Bytes(bytes)
{
}

JobMemoryPool::Claim::Claim(JobMemoryPool& pool, quint64 bytes) : m_Pool(pool), m_Bytes(bytes)
{
    m_Pool.acquire(m_Bytes);
}

JobMemoryPool::Claim::~Claim()
{
    m_Pool.release(m_Bytes);
}

quint64 JobMemoryPool::claimed() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Claimed;
}

void JobMemoryPool::acquire(quint64 bytes)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Released.wait(lock, [&] {
        // The size test comes first because the unsigned subtraction would otherwise wrap. In a
        // pool of 8 with 5 claimed, 3 passes and 4 waits.
        return m_Claimed == 0 || (bytes <= m_Bytes && m_Claimed <= m_Bytes - bytes);
    });
    m_Claimed += bytes;
}

void JobMemoryPool::release(quint64 bytes)
{
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Claimed -= bytes;
    }
    // Wakes all, since one waiter's claim may not fit where another's does.
    m_Released.notify_all();
}
