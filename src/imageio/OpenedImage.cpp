/*
 * Opens an image file as gray bytes for the engine and a QImage for the window. Both openInput()
 * overloads meet in readInputFile(), which sends a stack to readStack() and any other file to
 * readInput() for page 0; openSegmented() makes the same split with a plain ImageFileReader.
 * readStack() leaves the reading of the pixels to a callback, so both kinds of stack share its
 * checks and the making of the first page shown. Failures carry their text in m_Reason and leave
 * m_Gray null.
 */
#include "imageio/OpenedImage.h"

#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/InputImageReader.h"
#include "imageio/StackImageReader.h"

#include <cstring>

namespace {

// The 16-bit gray samples of a high-depth image, as the mapping read them;
// null when there is no memory for them.
QImage rawGrayOf(const QImage& decoded)
{
    // A gray image already holds them: shared, not copied.
    if (decoded.format() == QImage::Format_Grayscale16)
        return decoded;
    QImage raw(decoded.size(), QImage::Format_Grayscale16);
    if (raw.isNull())
        return raw;
    // Only the samples are copied, not the row's padding: a width of 3 gives 6 bytes, although the
    // QImage row takes 8.
    const std::size_t rowBytes = std::size_t(decoded.width()) * sizeof(std::uint16_t);
    GrayImageConversion::forEachGrayRow(decoded, [&raw, rowBytes](const std::uint16_t* row, int y) {
        std::memcpy(raw.scanLine(y), row, rowBytes);
    });
    return raw;
}

} // namespace

OpenedImage OpenedImage::openInput(const QString& path, const RangeMapping::Mode& mode,
                                   const ImageSizeBudget& budget)
{
    InputImageReader reader(path, mode, budget);
    return readInputFile(reader, budget);
}

OpenedImage OpenedImage::openInput(QIODevice* device, const QString& name,
                                   const RangeMapping::Mode& mode, const ImageSizeBudget& budget)
{
    InputImageReader reader(device, name, mode, budget);
    return readInputFile(reader, budget);
}

OpenedImage OpenedImage::readInputFile(InputImageReader& reader, const ImageSizeBudget& budget)
{
    ImageFileReader& file = reader.file();
    // When inspect() fails, the file takes the path of a single page, and a failure there is
    // reported with the reader's own reason.
    if (file.inspect() && StackImageReader::isStack(file)) {
        OpenedImage opened = readStack(file, budget, [&reader](QString* reason) {
            return StackImageReader::readInput(reader, reason);
        });
        // One mapping serves every page; the stack tells it as a page does.
        opened.m_MappingText = reader.mappingText();
        // The mapping is asked for after readStack(), whose callback reads through this same
        // reader. These fields are filled even when the stack failed, so isOpen() and not a
        // mapping text tells whether it opened.
        opened.m_Range = reader.mapping();
        opened.m_PixelSize = file.pixelSize(0);
        return opened;
    }
    OpenedImage opened = readInput(reader, 0);
    noteMixedSizes(file, &opened);
    return opened;
}

OpenedImage
OpenedImage::readStack(const ImageFileReader& file, const ImageSizeBudget& budget,
                       const std::function<QSharedPointer<NorvImage>(QString* reason)>& read)
{
    // The stack is checked before read() is called, so one that is refused is not decoded.
    const QString problem = StackImageReader::stackProblem(file, budget);
    if (!problem.isEmpty())
        return failure(problem);
    QString reason;
    OpenedImage opened;
    opened.m_Gray = read(&reason);
    if (!opened.m_Gray)
        return failure(reason);
    opened.m_Pages = file.pageCount();
    const QSize size = file.pageSize(0);
    // The pages follow one another in the buffer, so its start with the size of one page is the
    // first page.
    opened.m_Shown = GrayImageConversion::toDisplayImage(opened.m_Gray->getImageBuffer(),
                                                         size.width(), size.height());
    if (opened.m_Shown.isNull())
        return failure(QStringLiteral("not enough memory to show the image"));
    return opened;
}

void OpenedImage::noteMixedSizes(const ImageFileReader& file, OpenedImage* opened)
{
    // Callers come here only after the file was not taken as a stack, so more than one page is
    // taken to mean pages of different sizes.
    if (opened->isOpen() && file.pageCount() > 1)
        opened->m_Note = QStringLiteral("its %1 pages differ in size; only the first page is open")
                             .arg(file.pageCount());
}

QImage OpenedImage::shownPage(int page) const
{
    // A page number out of range gives the first page, as does any number for an image that is no
    // stack.
    if (m_Pages <= 1 || page <= 0 || page >= m_Pages || !m_Gray)
        return m_Shown;
    // For pages of 100 x 50, page 2 starts at byte 10000. The factors are widened first, so that a
    // large stack does not overflow an int.
    const std::size_t pageBytes = std::size_t(m_Shown.width()) * std::size_t(m_Shown.height());
    return GrayImageConversion::toDisplayImage(m_Gray->getImageBuffer()
                                                   + pageBytes * std::size_t(page),
                                               m_Shown.width(), m_Shown.height());
}

// readGray() has to come first: the decoded image, the mapping and the reason taken from the
// reader afterwards belong to the page it read.
OpenedImage OpenedImage::readInput(InputImageReader& reader, int page)
{
    OpenedImage opened;
    opened.m_Gray = reader.readGray(page);
    if (!opened.m_Gray)
        return failure(reader.reason());
    QImage image = reader.decodedImage();
    // A high-depth image shows as the bytes it was mapped to: Qt would show
    // a 12-bit image almost black.
    if (GrayImageConversion::isHighDepth(image)) {
        // A null copy does not stop the page from opening; only the image to show is checked
        // below.
        opened.m_RawGray = rawGrayOf(image);
        image = GrayImageConversion::toDisplayImage(*opened.m_Gray);
    } else {
        GrayImageConversion::applyGrayRamp(image);
    }
    // failure() builds a new object, so the gray image already read is released with opened.
    if (image.isNull())
        return failure(QStringLiteral("not enough memory to show the image"));
    opened.m_Shown = image;
    opened.m_MappingText = reader.mappingText();
    opened.m_PixelSize = reader.file().pixelSize(page);
    opened.m_Range = reader.mapping();
    return opened;
}

OpenedImage OpenedImage::openSegmented(const QString& path, const ImageSizeBudget& budget)
{
    ImageFileReader reader(path, budget);
    if (reader.inspect() && StackImageReader::isStack(reader)) {
        return readStack(reader, budget, [&reader](QString* reason) {
            return StackImageReader::readSegmented(reader, reason);
        });
    }
    OpenedImage opened;
    opened.m_Shown = reader.read();
    if (opened.m_Shown.isNull())
        return failure(reader.reason());
    // grayCopy() converts m_Shown, which therefore has to be set before this call.
    opened.m_Gray = opened.grayCopy();
    // The reason is set on opened itself because failure() would return an object without the
    // decoded image.
    if (!opened.m_Gray)
        opened.m_Reason = QStringLiteral("not enough memory to convert the image to gray");
    noteMixedSizes(reader, &opened);
    return opened;
}

QSharedPointer<NorvImage> OpenedImage::grayCopy() const
{
    return GrayImageConversion::toNorvImage(m_Shown);
}

OpenedImage OpenedImage::failure(const QString& reason)
{
    OpenedImage failed;
    failed.m_Reason = reason;
    return failed;
}
