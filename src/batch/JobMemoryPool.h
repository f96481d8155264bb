#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

// The memory that the files segmented at once share. Each file claims what
// its current page needs before it reads it and gives it back when the page
// is done; a claim waits while the others hold too much. So files that
// would each fit the size budget alone never exhaust the machine together:
// large ones take turns.
class JobMemoryPool final
{
public:
    explicit JobMemoryPool(quint64 bytes);

    JobMemoryPool(const JobMemoryPool&) = delete;
    JobMemoryPool& operator=(const JobMemoryPool&) = delete;

    // Holds bytes of the pool from its construction to its end.
    class Claim final
    {
    public:
        Claim(JobMemoryPool& pool, quint64 bytes);
        ~Claim();

        Claim(const Claim&) = delete;
        Claim& operator=(const Claim&) = delete;

    private:
        JobMemoryPool& m_Pool;
        quint64 m_Bytes;
    };

    quint64 claimed() const;

private:
    // Waits until bytes are free. A claim larger than the whole pool waits
    // until nothing else is claimed, so it cannot wait for ever.
    void acquire(quint64 bytes);
    void release(quint64 bytes);

    const quint64 m_Bytes;
    quint64 m_Claimed = 0;
    mutable std::mutex m_Mutex;
    std::condition_variable m_Released;
};
