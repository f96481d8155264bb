#pragma once

#include <cstddef>
#include <memory>

// Storage for the run's large per-pixel tables. The sampler reads several
// rows of each table at once, many pages apart, so every page costs an
// address translation; where the system offers them, the array lies in huge
// pages. Only pages wholly inside the array are made huge, so that memory is
// committed only for what the array holds. The elements start
// uninitialised. Throws std::bad_alloc.
class LargeArray final
{
public:
    LargeArray() = delete;

    struct Release
    {
        bool huge = false; // allocated aligned to huge pages
        void operator()(void* data) const;
    };
    template <typename T> using Pointer = std::unique_ptr<T[], Release>;

    template <typename T> static Pointer<T> allocate(std::size_t count)
    {
        const std::size_t bytes = count * sizeof(T);
        return Pointer<T>(static_cast<T*>(allocateBytes(bytes)), Release{hugeFor(bytes)});
    }

private:
    static bool hugeFor(std::size_t bytes);
    static void* allocateBytes(std::size_t bytes);
};
