#pragma once

#include "imageio/PixelSize.h"

#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryFile;
typedef struct tiff TIFF;

// Writes a multi-page TIFF file of 8-bit gray pages, one page at a time, so
// that a long stack never has to be held in memory: the pages go through
// libtiff into a temporary file beside the target, and commit() puts the
// whole file in the target's place by the rule of AtomicImageWriter. Until
// then, and whenever a step fails, the file that was there stays as it was.
// Qt's own TIFF writer writes single pages only.
class TiffStackWriter final
{
public:
    // A stack for fileName. totalPixels, the pixels of all pages together,
    // decides the variant: classic TIFF, or BigTIFF when the file would
    // not fit the 4 GiB that classic TIFF can address.
    TiffStackWriter(const QString& fileName, quint64 totalPixels);
    // Discards a stack that was not committed.
    ~TiffStackWriter();

    TiffStackWriter(const TiffStackWriter&) = delete;
    TiffStackWriter& operator=(const TiffStackWriter&) = delete;

    // The pixel size every page added from now on states.
    void setPixelSize(const PixelSize& pixelSize) { m_PixelSize = pixelSize; }

    // Appends a page of width x height gray bytes, row by row. False when
    // it could not be written; the stack is then lost and errorText() says
    // why.
    bool addPage(const unsigned char* pixels, int width, int height);
    int pageCount() const { return m_Pages; }

    // Writes the stack of the pages added so far to fileName. False, with
    // errorText(), when the stack failed at any step or has no page.
    bool commit();

    QString errorText() const { return m_Error; }

private:
    bool open();
    bool fail(const QString& reason);
    QString libtiffReason(const QString& fallback);

    QString m_FileName;
    bool m_BigTiff;
    std::unique_ptr<QTemporaryFile> m_Temporary;
    TIFF* m_Tiff = nullptr;
    QStringList m_Errors;
    PixelSize m_PixelSize;
    int m_Pages = 0;
    bool m_Failed = false;
    QString m_Error;
};
