#pragma once

#include "image/NorvImage.h"
#include "imageio/ImageSizeBudget.h"
#include "imageio/PixelSize.h"
#include "kernel/RangeMapping.h"

#include <QImage>
#include <QSharedPointer>
#include <QString>

class InputImageReader;
class QIODevice;

// One page of an image file as the window opens it: the gray image the
// engine segments, the image the window shows, and what the window says of
// the file. Every file the window opens comes through here, and so do the
// bytes the fuzzer feeds to the window's open routine. An input page is
// read and converted by InputImageReader, as varnix-segment reads its
// inputs, so that the window, the command line and the fuzzer turn a file
// into the same bytes.
class OpenedImage final
{
public:
    // Nothing opened: isOpen() false, reason() empty.
    OpenedImage() = default;

    // The first page of the input file at path under the range mode: an
    // 8-bit page as it is, a page of more than 8 bits through the mapping
    // mode chooses for the file.
    static OpenedImage openInput(const QString& path, const RangeMapping::Mode& mode,
                                 const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());
    // The same from device, open for reading and seekable, which is not
    // taken over; name stands for it in reasons.
    static OpenedImage openInput(QIODevice* device, const QString& name,
                                 const RangeMapping::Mode& mode,
                                 const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());
    // Page page of the input reader reads.
    static OpenedImage readInput(InputImageReader& reader, int page);
    // The first page of a segmented image: shown as the file holds it, its
    // gray copy qGray() of each pixel; no mapping, no pixel size. A page
    // that was decoded but finds no memory for its gray copy keeps shown().
    static OpenedImage
    openSegmented(const QString& path,
                  const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());

    bool isOpen() const { return !m_Gray.isNull(); }
    // Why the page did not open, for the user, without the file's name:
    // the reader's reason, or "not enough memory to ..." ; empty when open.
    QString reason() const { return m_Reason; }

    // The gray image to segment; null when not open.
    QSharedPointer<NorvImage> gray() const { return m_Gray; }
    // The image to show: for an input page of more than 8 bits the mapped
    // bytes with the gray ramp, for an 8-bit input page the page with the
    // gray ramp as its colour table, for a segmented image the page as
    // decoded.
    QImage shown() const { return m_Shown; }
    // The 16-bit gray samples of an input page of more than 8 bits, before
    // the mapping; null otherwise, and when there is no memory for them.
    QImage rawGray() const { return m_RawGray; }
    // What the window says of the mapping ("16-bit, range 412..3870 mapped
    // to 0..255"); empty for 8-bit input and for segmented images.
    QString mappingText() const { return m_MappingText; }
    PixelSize pixelSize() const { return m_PixelSize; }
    // The mapping the gray bytes came through; unmapped for 8-bit pages.
    RangeMapping range() const { return m_Range; }

    // A gray image of its own made from shown(): the segmented image that
    // seeds the first run of an input. Null when there is no memory for it
    // or nothing is open.
    QSharedPointer<NorvImage> grayCopy() const;

private:
    static OpenedImage failure(const QString& reason);

    QSharedPointer<NorvImage> m_Gray;
    QImage m_Shown;
    QImage m_RawGray;
    QString m_MappingText;
    PixelSize m_PixelSize;
    RangeMapping m_Range = RangeMapping::unmapped();
    QString m_Reason;
};
