#pragma once

#include "imageio/LabelEncoding.h"
#include "imageio/PixelSize.h"
#include "report/AtomicFileWriter.h"

#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QImage;
class TiffStackWriter;

// Writes one label file of a segmented image in one LabelEncoding, page by
// page, by AtomicFileWriter's rule: a TIFF file (one page or a stack)
// through TiffStackWriter, streamed into its temporary, with the colour map
// of a palette, the pixel size and its description; a file of any other
// format (one page) encoded by Qt in memory. prepare() and commit() are
// the two halves of putting the file in place, so that the writer of
// several files can prepare them all before it places the first.
class LabelImageWriter final
{
public:
    // pages: the sizes of the pages to come (one, of the first page's
    // size, when empty); existing: whether commit() may replace a file at
    // fileName.
    LabelImageWriter(const QString& fileName, const LabelEncoding& encoding,
                     const PixelSize& pixelSize, const QList<QSize>& pages,
                     AtomicFileWriter::Existing existing);
    // Discards a file that was not committed.
    ~LabelImageWriter();

    LabelImageWriter(const LabelImageWriter&) = delete;
    LabelImageWriter& operator=(const LabelImageWriter&) = delete;

    QString fileName() const { return m_FileName; }

    // Appends a page of width x height gray values of the result, which
    // must all be values of its classes (LabelEncoding::accepts). False
    // with errorText() when it could not be written.
    bool addPage(const unsigned char* gray, int width, int height);
    // Everything but putting the file in place; false with errorText().
    bool prepare();
    // Puts the file in place (after prepare() when that was not called).
    // False with errorText(), and exists() when a file had the name and
    // was to be kept.
    bool commit();
    bool exists() const { return m_Exists; }
    QString errorText() const { return m_Error; }

private:
    bool addEncodedPage(const unsigned char* gray, int width, int height);
    // The page's bytes in the encoding, as an image with its colour table.
    // Null without the memory for it.
    QImage encodedImage(const unsigned char* gray, int width, int height) const;
    bool fail(const QString& reason);

    QString m_FileName;
    LabelEncoding m_Encoding;
    std::unique_ptr<TiffStackWriter> m_Tiff;
    std::unique_ptr<AtomicFileWriter> m_File;
    int m_Pages = 0;
    bool m_Exists = false;
    QString m_Error;
};
