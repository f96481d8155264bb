/*
 * Writes the pages of one label file by one of two routes, which the constructor picks from the
 * format of the file name. Exactly one of m_Tiff and m_File is set there, and the other methods
 * branch on m_Tiff. TIFF pages go to the stack writer together with the encoding's table; a page
 * of another format becomes a QImage that is encoded into the opened AtomicFileWriter. Errors end
 * in fail(), and its text in m_Error makes later calls of addPage(), prepare() and commit() return
 * false.
 */
#include "imageio/LabelImageWriter.h"

#include "imageio/AtomicImageWriter.h"
#include "imageio/GrayImageConversion.h"
#include "imageio/LocalFileName.h"
#include "imageio/TiffStackWriter.h"

#include <QImage>

#include <algorithm>

namespace {

bool isTiff(const QByteArray& format)
{
    return format == "tif" || format == "tiff";
}

// An invalid QSize is -1 x -1. Clamping to 0 before the cast makes such a page add nothing instead
// of a huge unsigned number: 100 x 50 and an invalid size give 5000.
quint64 pixelsOf(const QList<QSize>& pages)
{
    quint64 pixels = 0;
    for (const QSize& page : pages)
        pixels += quint64(std::max(0, page.width())) * quint64(std::max(0, page.height()));
    return pixels;
}

QString textOf(const std::string& text)
{
    return QString::fromLocal8Bit(text.c_str());
}

} // namespace

LabelImageWriter::LabelImageWriter(const QString& fileName, const LabelEncoding& encoding,
                                   const PixelSize& pixelSize, const QList<QSize>& pages,
                                   AtomicFileWriter::Existing existing)
    : m_FileName(fileName),
      m_Encoding(encoding)
{
    if (isTiff(AtomicImageWriter::formatOf(fileName))) {
        m_Tiff = std::make_unique<TiffStackWriter>(fileName, pixelsOf(pages), existing);
        m_Tiff->setPixelSize(pixelSize);
        m_Tiff->setPageSizes(pages);
        m_Tiff->setColourMap(encoding.colours());
    } else {
        m_File = std::make_unique<AtomicFileWriter>(LocalFileName::path(fileName), existing);
    }
}

LabelImageWriter::~LabelImageWriter() = default;

bool LabelImageWriter::addPage(const unsigned char* gray, int width, int height)
{
    if (!m_Error.isEmpty())
        return false;
    if (m_Tiff) {
        if (m_Tiff->addPage(gray, width, height, m_Encoding.table()))
            return true;
        return fail(m_Tiff->errorText());
    }
    return addEncodedPage(gray, width, height);
}

bool LabelImageWriter::addEncodedPage(const unsigned char* gray, int width, int height)
{
    // m_Pages grows only after a page was encoded. A second page is refused, and the error it
    // leaves also stops prepare(), so the first page is not placed alone.
    if (m_Pages > 0)
        return fail(QStringLiteral("a result of several pages is written only as TIFF"));
    // Gray labels are the result's own bytes: a large micrograph's result
    // is encoded from them, not from a copy.
    const QImage image = m_Encoding.storesGrays()
        ? GrayImageConversion::displayView(gray, width, height)
        : encodedImage(gray, width, height);
    if (image.isNull())
        return fail(QStringLiteral("not enough memory to convert the segmented image"));
    // The file is opened only when the image exists, so a lack of memory is reported before the
    // file is touched.
    if (!m_File->open())
        return fail(textOf(m_File->errorText()));
    QString error;
    if (!AtomicImageWriter::encodeInto(image, AtomicImageWriter::formatOf(m_FileName), *m_File,
                                       &error))
        return fail(error);
    ++m_Pages;
    return true;
}

QImage LabelImageWriter::encodedImage(const unsigned char* gray, int width, int height) const
{
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return image;
    image.setColorTable(m_Encoding.isPalette() ? m_Encoding.colours()
                                               : GrayImageConversion::grayRamp());
    const unsigned char* table = m_Encoding.table();
    for (int y = 0; y < height; ++y) {
        // The gray rows lie close together, while QImage pads each row to a multiple of 4 bytes.
        // At a width of 5 the second row starts at byte 5 of gray but at byte 8 of the image, so
        // rows are converted one at a time.
        const unsigned char* row = gray + qsizetype(y) * width;
        std::transform(row, row + width, image.scanLine(y),
                       [table](unsigned char value) { return table[value]; });
    }
    return image;
}

bool LabelImageWriter::prepare()
{
    if (!m_Error.isEmpty())
        return false;
    // fail() returns false, so the expression both records the reason and gives the result of a
    // failed call.
    if (m_Tiff)
        return m_Tiff->prepare() || fail(m_Tiff->errorText());
    if (m_Pages == 0)
        return fail(QStringLiteral("the image has no page"));
    return m_File->prepare() || fail(textOf(m_File->errorText()));
}

bool LabelImageWriter::commit()
{
    // LabelFileSet has prepared each file before it commits the first, so a prepared file comes
    // through prepare() a second time here.
    if (!prepare())
        return false;
    if (m_Tiff) {
        if (m_Tiff->commit())
            return true;
        m_Exists = m_Tiff->exists();
        return fail(m_Tiff->errorText());
    }
    const AtomicImageWriter::Result written = AtomicImageWriter::resultOf(m_File->commit(),
                                                                          *m_File);
    m_Exists = written.exists;
    return written.ok || fail(written.errorText);
}

bool LabelImageWriter::fail(const QString& reason)
{
    // An empty m_Error means that nothing has failed. A blank reason is therefore replaced, or the
    // next call would go on as if the file were intact.
    m_Error = reason.isEmpty() ? QStringLiteral("the file cannot be written") : reason;
    return false;
}
