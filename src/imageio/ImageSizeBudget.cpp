/*
 * Turns the memory this process can use into a number of bytes and weighs images, runs and stacks
 * against it. The single-image and volume checks divide the budget by a cost per pixel or voxel
 * and compare counts, while the stack checks add up the bytes needed and compare those with the
 * budget. The refusal messages compute their figures with the same functions as the checks, so the
 * two agree. An object holds just the byte count, so its answers reflect the moment it was built.
 */
#include "imageio/ImageSizeBudget.h"

#include "kernel/RunMemory.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Gives 0 when the amount cannot be found out, which usableMemory() treats as unknown.
quint64 physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf() reports failure as -1, which converted to quint64 would pass for an enormous
    // amount of memory, so the signs are tested first.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return quint64(pages) * quint64(pageSize);
}

// The process's mapped address space, as RLIMIT_AS counts it.
quint64 mappedAddressSpace()
{
    // The first number in statm is the total mapped size in pages, not bytes, hence the
    // multiplication by the page size below.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return 0;
    unsigned long long pages = 0;
    const int read = std::fscanf(file, "%llu", &pages);
    std::fclose(file);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // A failed read counts as nothing mapped, so addressSpaceRoom() then gives the entire limit.
    return read == 1 && pageSize > 0 ? quint64(pages) * quint64(pageSize) : 0;
}

// What is left below an address-space limit; max() when there is none.
quint64 addressSpaceRoom()
{
    rlimit bounds{};
    // A limit that cannot be read is handled like no limit at all, which leaves the decision to
    // the physical memory.
    if (getrlimit(RLIMIT_AS, &bounds) != 0 || bounds.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<quint64>::max();
    const quint64 limit = bounds.rlim_cur;
    const quint64 used = mappedAddressSpace();
    // The limit can be lowered below what is already mapped; a plain unsigned subtraction would
    // then wrap round to a huge room instead of 0.
    return limit > used ? limit - used : 0;
}

// a x b, or the largest count when that does not fit: a stack of that
// size is refused whatever the budget.
quint64 product(quint64 a, quint64 b)
{
    quint64 result = 0;
    return __builtin_mul_overflow(a, b, &result) ? std::numeric_limits<quint64>::max() : result;
}

// Stops at the largest count as product() does, so adding the tables to a count already at the
// maximum cannot wrap it round to a small one that would fit.
quint64 sum(quint64 a, quint64 b)
{
    quint64 result = 0;
    return __builtin_add_overflow(a, b, &result) ? std::numeric_limits<quint64>::max() : result;
}

// The input and the result volume a stack holds while it is open.
constexpr quint64 StackVolumesOpen = 2;
// While it runs, the result being made as well.
constexpr quint64 StackVolumesRunning = 3;

// The need is rounded up to whole megabytes: a stack of 1000 x 1000 pixels x 100 pages opens with
// 200000000 bytes, 190.7 MB, and is shown as 191 MB.
QString stackSize(quint64 width, quint64 height, quint64 pages, quint64 bytes)
{
    return QStringLiteral("%1 x %2 pixels x %3 pages need %4 MB")
        .arg(width)
        .arg(height)
        .arg(pages)
        .arg((bytes + (1u << 20) - 1) >> 20);
}

} // namespace

// A budget of 0 is valid and refuses every image that has at least one pixel.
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
    // Without a limit this is max(), so the minimum below comes out as the physical memory.
    const quint64 room = addressSpaceRoom();
    // With the physical memory unknown the limit alone decides. If there is no limit either, max()
    // has to become 0, or "nothing known" would turn into a practically unlimited budget.
    if (physical == 0)
        return room == std::numeric_limits<quint64>::max() ? 0 : room;
    return std::min(physical, room);
}

quint64 ImageSizeBudget::openingBytesPerPixel(int decodedBitsPerPixel)
{
    // Bits are rounded up to whole bytes, and a depth of 0 or less counts as 1 bit: 1 bit gives 1
    // byte, 12 bits give 2, 32 bits give 4. With the two gray images a 32-bit pixel costs 6 bytes.
    // The result is at least 3, so dividing by it is always defined.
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
    // A budget of 4294967296 bytes at 32 bits allows 715827882 pixels: 26000 x 26000 fits, 27000 x
    // 27000 does not.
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
    // The depth is compared with a quotient because three sides near 2^31 would take width x
    // height x depth far past 64 bits. Rounding down does not change the answer: with 1000 voxels
    // allowed and pages of 300, 1000 / 300 is 3, so 3 pages pass and 4 do not. An empty page is
    // let through before it could be a divisor of zero.
    return page <= voxels && (page == 0 || depth <= voxels / page);
}

QString ImageSizeBudget::runTooLargeReason(quint64 width, quint64 height, int numberOfClasses) const
{
    // The first arg() fills both places marked %1, so the class count is passed once and the other
    // arguments follow in the order of their numbers.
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

quint64 ImageSizeBudget::stackOpeningBytes(quint64 width, quint64 height, quint64 pages)
{
    return product(StackVolumesOpen, product(product(width, height), pages));
}

quint64 ImageSizeBudget::stackRunBytes(quint64 width, quint64 height, quint64 pages,
                                       int numberOfClasses, bool volume)
{
    const quint64 pixels = product(width, height);
    const quint64 voxels = product(pixels, pages);
    // Segmented as one volume, the tables cover every voxel; page by page they cover a single
    // page, so their size does not grow with the number of pages. The three volumes are counted in
    // full either way.
    const quint64 tables = volume ? product(RunMemory::tableBytesPerVoxel(numberOfClasses), voxels)
                                  : product(RunMemory::tableBytesPerPixel(numberOfClasses), pixels);
    return sum(product(StackVolumesRunning, voxels), tables);
}

bool ImageSizeBudget::allowsStack(quint64 width, quint64 height, quint64 pages) const
{
    return stackOpeningBytes(width, height, pages) <= m_Bytes;
}

bool ImageSizeBudget::allowsStackRun(quint64 width, quint64 height, quint64 pages,
                                     int numberOfClasses, bool volume) const
{
    return stackRunBytes(width, height, pages, numberOfClasses, volume) <= m_Bytes;
}

QString ImageSizeBudget::stackTooLargeReason(quint64 width, quint64 height, quint64 pages) const
{
    return QStringLiteral("too large to open as a stack (%1; this machine allows %2 MB)")
        .arg(stackSize(width, height, pages, stackOpeningBytes(width, height, pages)))
        .arg(m_Bytes >> 20);
}

QString ImageSizeBudget::stackRunTooLargeReason(quint64 width, quint64 height, quint64 pages,
                                                int numberOfClasses, bool volume) const
{
    const quint64 bytes = stackRunBytes(width, height, pages, numberOfClasses, volume);
    return QStringLiteral("too large to segment %1 with %2 classes (%3; this machine allows %4 MB)")
        .arg(volume ? QStringLiteral("as one volume") : QStringLiteral("page by page"))
        .arg(numberOfClasses)
        .arg(stackSize(width, height, pages, bytes))
        .arg(m_Bytes >> 20);
}

// Rounds down to whole megabytes, so 1.5 MB gives 1, and holds the result to what an int can
// carry.
int ImageSizeBudget::megabytes() const
{
    // Never 0: to QImageReader that means no limit at all.
    return int(std::clamp<quint64>(m_Bytes >> 20, 1, quint64(INT_MAX)));
}
