#include "imageio/ImageSizeBudget.h"

#include "kernel/RunMemory.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

quint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return quint64(pages) * quint64(pageSize);
}

// The process's mapped address space, as RLIMIT_AS counts it.
quint64 mappedAddressSpace()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long pages = 0;
    const int read = std::fscanf(file, "%llu", &pages);
    std::fclose(file);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return read == 1 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
}

// What is left below an address-space limit; max() when there is none.
quint64 addressSpaceRoom()
{
    rlimit bounds{};
    if (getrlimit(RLIMIT_AS, &bounds) != 0 || bounds.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<quint64>::max();
    const quint64 limit = bounds.rlim_cur;
    const quint64 used = mappedAddressSpace();
    return limit > used ? limit - used : 0;
}

} // namespace

ImageSizeBudget::ImageSizeBudget(quint64 bytes) : m_Bytes(bytes)
{
}

ImageSizeBudget ImageSizeBudget::forThisProcess()
{
    return ImageSizeBudget(usableMemory() / UsableMemoryDivisor);
}

quint64 ImageSizeBudget::usableMemory()
{
    // Physical memory rather than the memory free at this moment: the same
    // file must not open on one try and be refused on the next because
    // another program happened to be busy.
    const quint64 physical = physicalMemory();
    const quint64 room = addressSpaceRoom();
    if (physical == 0)
        return room == std::numeric_limits<quint64>::max() ? 0 : room;
    return std::min(physical, room);
}

quint64 ImageSizeBudget::openingBytesPerPixel(int decodedBitsPerPixel)
{
    const quint64 decoded = quint64(std::max(decodedBitsPerPixel, 1) + 7) / 8;
    return decoded + 2;
}

quint64 ImageSizeBudget::runBytesPerPixel(int numberOfClasses)
{
    return RunMemory::runBytesPerPixel(numberOfClasses);
}

quint64 ImageSizeBudget::runBytesPerVoxel(int numberOfClasses)
{
    return RunMemory::runBytesPerVoxel(numberOfClasses);
}

quint64 ImageSizeBudget::maxPixelsForOpening(int decodedBitsPerPixel) const
{
    return m_Bytes / openingBytesPerPixel(decodedBitsPerPixel);
}

quint64 ImageSizeBudget::maxPixelsForRun(int numberOfClasses) const
{
    return m_Bytes / runBytesPerPixel(numberOfClasses);
}

quint64 ImageSizeBudget::maxVoxelsForRun(int numberOfClasses) const
{
    return m_Bytes / runBytesPerVoxel(numberOfClasses);
}

bool ImageSizeBudget::allowsOpening(quint64 width, quint64 height, int decodedBitsPerPixel) const
{
    // Each side below 2^31 keeps the product exact in 64 bits.
    return width <= quint64(INT_MAX) && height <= quint64(INT_MAX)
        && width * height <= maxPixelsForOpening(decodedBitsPerPixel);
}

bool ImageSizeBudget::allowsRun(quint64 width, quint64 height, int numberOfClasses) const
{
    return width <= quint64(INT_MAX) && height <= quint64(INT_MAX)
        && width * height <= maxPixelsForRun(numberOfClasses);
}

bool ImageSizeBudget::allowsVolumeRun(quint64 width, quint64 height, quint64 depth,
                                      int numberOfClasses) const
{
    // Sides and depth below 2^31 with width x height below the budget keep
    // the products exact in 64 bits.
    if (width > quint64(INT_MAX) || height > quint64(INT_MAX) || depth > quint64(INT_MAX))
        return false;
    const quint64 voxels = maxVoxelsForRun(numberOfClasses);
    const quint64 page = width * height;
    return page <= voxels && (page == 0 || depth <= voxels / page);
}

QString ImageSizeBudget::runTooLargeReason(quint64 width, quint64 height, int numberOfClasses) const
{
    return QStringLiteral("too large to segment with %1 classes (%2 x %3 pixels; this machine "
                          "allows at most %4 pixels with %1 classes)")
        .arg(numberOfClasses)
        .arg(width)
        .arg(height)
        .arg(maxPixelsForRun(numberOfClasses));
}

QString ImageSizeBudget::volumeTooLargeReason(quint64 width, quint64 height, quint64 depth,
                                              int numberOfClasses) const
{
    return QStringLiteral("too large to segment as a volume with %1 classes (%2 x %3 x %4 "
                          "voxels; this machine allows at most %5 voxels with %1 classes)")
        .arg(numberOfClasses)
        .arg(width)
        .arg(height)
        .arg(depth)
        .arg(maxVoxelsForRun(numberOfClasses));
}

int ImageSizeBudget::megabytes() const
{
    // Never 0: to QImageReader that means no limit at all.
    return int(std::clamp<quint64>(m_Bytes >> 20, 1, quint64(INT_MAX)));
}
