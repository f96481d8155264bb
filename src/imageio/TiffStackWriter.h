#pragma once

#include "imageio/PixelSize.h"
#include "report/AtomicFileWriter.h"

#include <QList>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QFile;
typedef struct tiff TIFF;

// Writes a TIFF file of 8-bit pages, one page at a time, so that a long
// stack never has to be held in memory: the pages go through libtiff
// straight into the temporary file of an AtomicFileWriter beside the target
// (so the stack needs its own size in free space, no more), and commit()
// puts that file in the target's place. Until then, and whenever a step
// fails, the file that was there stays as it was. Every TIFF result is
// written this way, a single page too: Qt's TIFF writer states 96 dots per
// inch where no pixel size is known, and writes single pages only.
//
// The pages are gray, or carry a colour map (a palette file). Every page
// states the pixel size, when it is known, in its resolution tags, and the
// file its calibration in the image description of TiffDescription (OME-XML
// for an .ome.tif name, ImageJ's otherwise).
class TiffStackWriter final
{
public:
    // A stack for fileName. totalPixels, the pixels of all pages together,
    // decides the variant: classic TIFF, or BigTIFF when the file would
    // not fit the 4 GiB that classic TIFF can address. existing: whether
    // commit() may replace a file at fileName.
    TiffStackWriter(const QString& fileName, quint64 totalPixels,
                    AtomicFileWriter::Existing existing = AtomicFileWriter::Existing::Replace);
    // Discards a stack that was not committed.
    ~TiffStackWriter();

    TiffStackWriter(const TiffStackWriter&) = delete;
    TiffStackWriter& operator=(const TiffStackWriter&) = delete;

    // The pixel size, and the spacing of the pages, the file states; set
    // before the first page.
    void setPixelSize(const PixelSize& pixelSize) { m_PixelSize = pixelSize; }
    // The sizes of the pages to come, which an OME-TIFF states in its
    // first page; set before the first page. Without them the file is
    // described as of one page, and an invalid size as the first page's
    // size. A page of another size, or one more page, fails.
    void setPageSizes(const QList<QSize>& pages) { m_PageSizes = pages; }
    // 256 colours: every page is a palette page with this colour map.
    // Empty (the default): gray pages.
    void setColourMap(const QList<QRgb>& colours) { m_ColourMap = colours; }

    // Appends a page of width x height bytes, row by row; with table, the
    // byte written for each byte b is table[b]. False when it could not
    // be written; the stack is then lost and errorText() says why.
    bool addPage(const unsigned char* pixels, int width, int height,
                 const unsigned char* table = nullptr);
    int pageCount() const { return m_Pages; }

    // Everything of commit() but putting the file in place: false, with
    // errorText(), when the stack failed at any step, has no page or
    // fewer than were declared, or the file system refused the bytes.
    bool prepare();
    // Writes the stack of the pages added so far to fileName, after
    // prepare() when that was not called. False, with errorText(), when
    // prepare() fails, or when a file had the name and was to be kept
    // (exists() true then).
    bool commit();
    bool exists() const { return m_Exists; }

    QString errorText() const { return m_Error; }

private:
    bool open();
    void setPageTags(int width, int height);
    bool fail(const QString& reason);
    QString libtiffReason(const QString& fallback);

    QString m_FileName;
    bool m_BigTiff;
    AtomicFileWriter::Existing m_Existing;
    std::unique_ptr<AtomicFileWriter> m_File;
    std::unique_ptr<QFile> m_Device;
    TIFF* m_Tiff = nullptr;
    QStringList m_Errors;
    PixelSize m_PixelSize;
    QList<QSize> m_PageSizes;
    QList<QRgb> m_ColourMap;
    int m_Pages = 0;
    bool m_Failed = false;
    bool m_Prepared = false;
    bool m_Exists = false;
    QString m_Error;
};
