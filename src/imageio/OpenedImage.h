#pragma once

#include "image/NorvImage.h"
#include "imageio/ImageSizeBudget.h"
#include "imageio/PixelSize.h"
#include "kernel/RangeMapping.h"

#include <QImage>
#include <QSharedPointer>
#include <QString>

#include <functional>

class ImageFileReader;
class InputImageReader;
class QIODevice;

// An image file as the window opens it: the gray image the engine
// segments, the image the window shows, and what the window says of the
// file. Every file the window opens comes through here, and so do the
// bytes the fuzzer feeds to the window's open routine. An input page is
// read and converted by InputImageReader, as varnix-segment reads its
// inputs, so that the window, the command line and the fuzzer turn a file
// into the same bytes.
//
// A file of several pages of one size opens as a stack: gray() holds every
// page, one after another (StackImageReader), an input's pages all mapped
// through the one mapping varnix-segment chooses for the file, and the
// page shown is made when it is asked for (shownPage()). Any other file
// opens its first page, and so does a file of pages of several sizes, with
// a note() that says so.
class OpenedImage final
{
public:
    // Nothing opened: isOpen() false, reason() empty.
    OpenedImage() = default;

    // The input file at path under the range mode, a stack or its first
    // page: an 8-bit page as it is, a page of more than 8 bits through the
    // mapping mode chooses for the file.
    static OpenedImage openInput(const QString& path, const RangeMapping::Mode& mode,
                                 const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());
    // The same from device, open for reading and seekable, which is not
    // taken over; name stands for it in reasons.
    static OpenedImage openInput(QIODevice* device, const QString& name,
                                 const RangeMapping::Mode& mode,
                                 const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());
    // Page page of the input reader reads.
    static OpenedImage readInput(InputImageReader& reader, int page);
    // A segmented image, a stack or its first page: shown as the file holds
    // it, its gray copy qGray() of each pixel; no mapping, no pixel size. A
    // page that was decoded but finds no memory for its gray copy keeps
    // shown().
    static OpenedImage
    openSegmented(const QString& path,
                  const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());

    bool isOpen() const { return !m_Gray.isNull(); }
    // Why the page did not open, for the user, without the file's name:
    // the reader's reason, or "not enough memory to ..." ; empty when open.
    QString reason() const { return m_Reason; }

    // The gray image to segment, every page of a stack one after another
    // (pageSize().height() x pageCount() rows); null when not open.
    QSharedPointer<NorvImage> gray() const { return m_Gray; }
    // The pages opened, 1 unless a stack opened, and the size of each.
    int pageCount() const { return m_Pages; }
    QSize pageSize() const { return m_Shown.size(); }
    // What the window tells of how the file opened, when that is not all of
    // it: "its 3 pages differ in size; only the first page is open"; empty
    // otherwise.
    QString note() const { return m_Note; }
    // The image to show of the first page: for an input page of more than 8
    // bits the mapped bytes with the gray ramp, for an 8-bit input page the
    // page with the gray ramp as its colour table, for a segmented image
    // the page as decoded; for a stack the first page's gray bytes with the
    // gray ramp.
    QImage shown() const { return m_Shown; }
    // The image to show of page (0 .. pageCount() - 1): shown() for the
    // first page of an image, a stack's page made from its gray bytes. Null
    // when there is no memory for it.
    QImage shownPage(int page) const;
    // The 16-bit gray samples of an input page of more than 8 bits, before
    // the mapping; null otherwise (a stack included), and when there is no
    // memory for them.
    QImage rawGray() const { return m_RawGray; }
    // What the window says of the mapping ("16-bit, range 412..3870 mapped
    // to 0..255"); empty for 8-bit input and for segmented images.
    QString mappingText() const { return m_MappingText; }
    PixelSize pixelSize() const { return m_PixelSize; }
    // The mapping the gray bytes came through; unmapped for 8-bit pages.
    RangeMapping range() const { return m_Range; }

    // A gray image of its own made from shown(): the segmented image that
    // seeds the first run of an input. Null when there is no memory for it
    // or nothing is open. A stack's runs never write into their input, and
    // share gray() instead (this gives a copy of the first page).
    QSharedPointer<NorvImage> grayCopy() const;

private:
    static OpenedImage failure(const QString& reason);
    // The stack or the first page reader reads.
    static OpenedImage readInputFile(InputImageReader& reader, const ImageSizeBudget& budget);
    // An inspected stack of file, whose volume read() gives (null, with
    // its reason, when it fails): the volume and the first page shown.
    static OpenedImage
    readStack(const ImageFileReader& file, const ImageSizeBudget& budget,
              const std::function<QSharedPointer<NorvImage>(QString* reason)>& read);
    // The note of a file whose pages differ in size, on opened when it
    // opened.
    static void noteMixedSizes(const ImageFileReader& file, OpenedImage* opened);

    QSharedPointer<NorvImage> m_Gray;
    QImage m_Shown;
    QImage m_RawGray;
    QString m_MappingText;
    PixelSize m_PixelSize;
    RangeMapping m_Range = RangeMapping::unmapped();
    QString m_Reason;
    int m_Pages = 1;
    QString m_Note;
};
