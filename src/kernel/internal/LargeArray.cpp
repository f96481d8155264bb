#include "internal/LargeArray.h"

#include <cstdint>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// The huge page of x86-64 and of most 64-bit ARM systems; where it differs
// or none exists, the advice is ignored and the array simply aligned.
constexpr std::size_t HugePage = std::size_t(2) << 20;

} // namespace

bool LargeArray::hugeFor(std::size_t bytes)
{
    return bytes >= HugePage;
}

void* LargeArray::allocateBytes(std::size_t bytes)
{
    if (!hugeFor(bytes))
        return ::operator new[](bytes);
    void* data = ::operator new[](bytes, std::align_val_t(HugePage));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // Advice only: without it the pages are small, the contents the same.
    madvise(data, bytes / HugePage * HugePage, MADV_HUGEPAGE);
#endif
    return data;
}

void LargeArray::Release::operator()(void* data) const
{
    if (huge)
        ::operator delete[](data, std::align_val_t(HugePage));
    else
        ::operator delete[](data);
}
