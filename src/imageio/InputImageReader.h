#pragma once

#include "image/NorvImage.h"
#include "imageio/ImageFileReader.h"
#include "kernel/RangeMapping.h"

#include <QImage>
#include <QSharedPointer>
#include <QString>

#include <optional>

class QIODevice;

// An input file as the segmentation sees it: each page decoded by
// ImageFileReader and converted to 8-bit gray. 8-bit pages are used as they
// are; pages of more than 8 bits go through one RangeMapping for the whole
// file, chosen by the range mode from the samples of all its pages of more
// than 8 bits, so that every page of a stack is mapped alike and page k
// maps the same whichever pages are read. The window and the command-line
// tool open their inputs through this class.
class InputImageReader final
{
public:
    InputImageReader(const QString& path, const RangeMapping::Mode& mode,
                     const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());
    // Reads from device, open for reading and seekable, which the reader
    // does not take over; name stands for it in messages.
    InputImageReader(QIODevice* device, const QString& name, const RangeMapping::Mode& mode,
                     const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());

    // The file's reader: inspect(), pages, sizes, pixel sizes, reason().
    ImageFileReader& file() { return m_Reader; }
    const ImageFileReader& file() const { return m_Reader; }

    // Decodes page and converts it. The first page of more than 8 bits under
    // a mode that needs the samples first decodes every page once to choose
    // the mapping. Null on failure, with reason().
    QSharedPointer<NorvImage> readGray(int page);
    // Why the last readGray() failed: the file reader's reason, or "not
    // enough memory to convert the image" (after "page k: " in a file of
    // several pages).
    QString reason() const { return m_Reason; }

    // The image readGray() last decoded, as the reader gave it.
    QImage decodedImage() const { return m_Decoded; }
    // The mapping readGray() last applied: unmapped for an 8-bit page.
    RangeMapping mapping() const { return m_Mapping; }

    // What the window's status bar says of a mapping after an open, with
    // the bits per sample of the file: "16-bit, range 412..3870 mapped to
    // 0..255" for a window, "16-bit, raw values divided by 257" for raw;
    // empty for 8-bit input.
    static QString describe(const RangeMapping& mapping, int bitsPerSample);
    // describe() of the last readGray(): its mapping and its page's bits
    // per sample (16 where the format does not tell).
    QString mappingText() const;

private:
    bool chooseMapping(int page, const QImage& decoded);

    ImageFileReader m_Reader;
    RangeMapping::Mode m_Mode;
    std::optional<RangeMapping> m_FileMapping;
    QImage m_Decoded;
    int m_Page = 0;
    QString m_Reason;
    RangeMapping m_Mapping = RangeMapping::unmapped();
};
