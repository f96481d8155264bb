#pragma once

#include "image/NorvImage.h"
#include "imageio/ImageSizeBudget.h"

#include <QSharedPointer>
#include <QString>

class ImageFileReader;
class InputImageReader;

// The pages of a stack of one page size as one 8-bit gray volume: a
// NorvImage of width x (height x pages) bytes, page after page, row after
// row, the order SegmentationKernel::segmentVolume takes. Each page is
// decoded and converted on its own, so that no more than one decoded page
// is held beside the volume. The window opens its stacks through it
// (OpenedImage).
class StackImageReader final
{
public:
    StackImageReader() = delete;

    // Whether an inspected file is a stack: more than one page, all of one
    // size that its headers tell.
    static bool isStack(const ImageFileReader& file);
    // Why the pages of an inspected stack cannot be held in budget as a
    // stack opened in the window ("too large to open as a stack (...)");
    // empty when they can.
    static QString stackProblem(const ImageFileReader& file, const ImageSizeBudget& budget);

    // Every page of the stack reader reads, through the one mapping it
    // chooses for the file, as InputImageReader converts them. Null on
    // failure, with *reason (the reader's, after "page k: " past the first
    // page).
    static QSharedPointer<NorvImage> readInput(InputImageReader& reader, QString* reason);
    // Every page of a segmented stack, each pixel qGray() of the page as
    // decoded, as the window reads a segmented image of one page. Null on
    // failure, with *reason.
    static QSharedPointer<NorvImage> readSegmented(ImageFileReader& reader, QString* reason);
};
