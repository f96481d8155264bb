#pragma once

#include "imageio/PixelSize.h"
#include "report/AtomicFileWriter.h"

#include <QString>
#include <QStringList>

#include <memory>

class QFile;
typedef struct tiff TIFF;

// Writes a multi-page TIFF file of 8-bit gray pages, one page at a time, so
// that a long stack never has to be held in memory: the pages go through
// libtiff straight into the temporary file of an AtomicFileWriter beside
// the target (so the stack needs its own size in free space, no more), and
// commit() puts that file in the target's place. Until then, and whenever
// a step fails, the file that was there stays as it was. Qt's own TIFF
// writer writes single pages only.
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

    // The pixel size every page added from now on states.
    void setPixelSize(const PixelSize& pixelSize) { m_PixelSize = pixelSize; }

    // Appends a page of width x height gray bytes, row by row. False when
    // it could not be written; the stack is then lost and errorText() says
    // why.
    bool addPage(const unsigned char* pixels, int width, int height);
    int pageCount() const { return m_Pages; }

    // Writes the stack of the pages added so far to fileName. False, with
    // errorText(), when the stack failed at any step or has no page, or
    // when a file had the name and was to be kept (exists() true then).
    bool commit();
    bool exists() const { return m_Exists; }

    QString errorText() const { return m_Error; }

private:
    bool open();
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
    int m_Pages = 0;
    bool m_Failed = false;
    bool m_Exists = false;
    QString m_Error;
};
