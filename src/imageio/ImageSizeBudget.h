#pragma once

#include <QString>
#include <QtGlobal>

// How many pixels an image may have on this machine. One rule serves the
// window and the command-line tool: an image and everything made from it
// must fit in half of the memory the process can use, where that is the
// machine's physical memory or, when the process runs under an address-space
// limit (ulimit -v), the room left below that limit, whichever is smaller.
//
// What a pixel costs depends on when it is asked:
// - opening an image: the decoded image at its own depth (1 to 16 bytes)
//   plus the two 8-bit gray images made from it, the input and the seed of
//   the segmented image;
// - a segmentation run with L classes: the engine's tables of 2L + 2 bytes
//   plus the input and the output image;
// - a volume run (the pages of a stack as one volume) with L classes: the
//   engine's tables of 2L + 4 bytes a voxel plus the input and the output
//   volume, all pages held at once.
// A stack the window opens holds its pages as one 8-bit input volume and
// one result volume, a byte per voxel each, while pages are decoded one at
// a time; a run of it holds a third volume for the result it makes, beside
// the tables of one page at a time, or of the whole volume when it is
// segmented as one.
// Sides are also held to what QImage and NorvImage can address (int).
class ImageSizeBudget final
{
public:
    // The share of usable memory that images may take: one half.
    static constexpr int UsableMemoryDivisor = 2;

    // A budget of the given number of bytes.
    explicit ImageSizeBudget(quint64 bytes);

    // The budget of this process now, by the rule above. Cheap; it is read
    // again for every image, so that a limit set since start-up counts.
    static ImageSizeBudget forThisProcess();
    // Physical memory, or the address space left below RLIMIT_AS when that
    // is less. 0 when neither can be found out.
    static quint64 usableMemory();

    quint64 bytes() const { return m_Bytes; }

    static quint64 openingBytesPerPixel(int decodedBitsPerPixel);
    static quint64 runBytesPerPixel(int numberOfClasses);
    static quint64 runBytesPerVoxel(int numberOfClasses);

    // The largest pixel count that may be opened when it decodes at
    // decodedBitsPerPixel, or be segmented with numberOfClasses classes.
    quint64 maxPixelsForOpening(int decodedBitsPerPixel) const;
    quint64 maxPixelsForRun(int numberOfClasses) const;
    quint64 maxVoxelsForRun(int numberOfClasses) const;

    bool allowsOpening(quint64 width, quint64 height, int decodedBitsPerPixel) const;
    bool allowsRun(quint64 width, quint64 height, int numberOfClasses) const;
    bool allowsVolumeRun(quint64 width, quint64 height, quint64 depth, int numberOfClasses) const;

    // Why a run is refused: "too large to segment with L classes (W x H
    // pixels; this machine allows at most N pixels with L classes)". The
    // window and the command line put their own subject before it.
    QString runTooLargeReason(quint64 width, quint64 height, int numberOfClasses) const;
    // Why a volume run is refused: "too large to segment as a volume with L
    // classes (W x H x D voxels; this machine allows at most N voxels with L
    // classes)".
    QString volumeTooLargeReason(quint64 width, quint64 height, quint64 depth,
                                 int numberOfClasses) const;

    // The bytes a stack of pages pages of width x height takes opened in
    // the window, and run page by page or as one volume with
    // numberOfClasses classes.
    static quint64 stackOpeningBytes(quint64 width, quint64 height, quint64 pages);
    static quint64 stackRunBytes(quint64 width, quint64 height, quint64 pages, int numberOfClasses,
                                 bool volume);
    bool allowsStack(quint64 width, quint64 height, quint64 pages) const;
    bool allowsStackRun(quint64 width, quint64 height, quint64 pages, int numberOfClasses,
                        bool volume) const;
    // "too large to open as a stack (W x H pixels x D pages need N MB; this
    // machine allows M MB)", and for a run "too large to segment page by
    // page with L classes (...)" or "... as one volume with L classes".
    QString stackTooLargeReason(quint64 width, quint64 height, quint64 pages) const;
    QString stackRunTooLargeReason(quint64 width, quint64 height, quint64 pages,
                                   int numberOfClasses, bool volume) const;

    // The budget in megabytes, the unit of QImageReader::setAllocationLimit.
    int megabytes() const;

private:
    quint64 m_Bytes;
};
