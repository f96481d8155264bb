/*
 * Fills one 8-bit volume from the pages of a file, copying them one below the other. Both public
 * readers share readVolume() and differ only in the function they pass it, which decodes page k to
 * gray and sets the reason when it fails. The volume is laid out from the size of page 0 alone, so
 * isStack() has to hold before a read, and stackProblem() tells beforehand whether the budget
 * allows the stack.
 */
#include "imageio/StackImageReader.h"

#include "imageio/GrayImageConversion.h"
#include "imageio/ImageFileReader.h"
#include "imageio/InputImageReader.h"

#include <climits>
#include <cstring>
#include <functional>
#include <new>

namespace {

QString notEnoughMemory()
{
    return QStringLiteral("not enough memory to hold the stack");
}

// The volume of file's pages, each page's bytes from page(k), which is
// null (with *reason set) when page k cannot be read.
QSharedPointer<NorvImage> readVolume(const ImageFileReader& file,
                                     const std::function<QSharedPointer<NorvImage>(int)>& page,
                                     QString* reason)
{
    const QSize size = file.pageSize(0);
    const int pages = file.pageCount();
    // The volume's row count has to fit an int, so the product is formed in 64 bits: 1048576 pages
    // of 2048 rows make 2147483648, one too many.
    if (qint64(size.height()) * pages > INT_MAX) {
        *reason = QStringLiteral("too many pages to hold as one stack");
        return {};
    }
    QSharedPointer<NorvImage> volume(new NorvImage);
    try {
        volume->allocateImageBuffer(size.width(), size.height() * pages, true);
    } catch (const std::bad_alloc&) {
        *reason = notEnoughMemory();
        return {};
    }
    // Widened before multiplying, so that a large page does not overflow int. One byte per pixel
    // makes this the distance between page starts.
    const std::size_t pageBytes = std::size_t(size.width()) * std::size_t(size.height());
    for (int k = 0; k < pages; ++k) {
        // The page is released at the end of each pass, before the next one is decoded.
        const QSharedPointer<NorvImage> gray = page(k);
        if (!gray)
            return {};
        // The headers told one size; a decoder that disagrees gives a page
        // that is no page of this stack.
        if (gray->getImagePixelWidth() != size.width()
            || gray->getImagePixelHeight() != size.height()) {
            *reason =
                QStringLiteral("page %1: decoded at another size than its header tells").arg(k + 1);
            return {};
        }
        // For pages of 100 x 50, page 2 starts at byte 10000. The size check above keeps the copy
        // inside both buffers.
        std::memcpy(volume->getImageBuffer() + pageBytes * std::size_t(k), gray->getImageBuffer(),
                    pageBytes);
    }
    return volume;
}

} // namespace

bool StackImageReader::isStack(const ImageFileReader& file)
{
    // Page 0 needs a valid size, since pages that all lack one would compare equal below.
    if (file.pageCount() < 2 || !file.pageSize(0).isValid())
        return false;
    for (int k = 1; k < file.pageCount(); ++k) {
        if (file.pageSize(k) != file.pageSize(0))
            return false;
    }
    return true;
}

QString StackImageReader::stackProblem(const ImageFileReader& file, const ImageSizeBudget& budget)
{
    // Expects a file that passed isStack(): an invalid size of -1 would turn into a huge unsigned
    // number here.
    const QSize size = file.pageSize(0);
    const auto width = quint64(size.width());
    const auto height = quint64(size.height());
    const auto pages = quint64(file.pageCount());
    return budget.allowsStack(width, height, pages)
        ? QString()
        : budget.stackTooLargeReason(width, height, pages);
}

QSharedPointer<NorvImage> StackImageReader::readInput(InputImageReader& reader, QString* reason)
{
    // readVolume() returns on a null page without touching the reason, so the function passed in
    // must set it. It runs only during this call, which makes capturing the reader by reference
    // sound.
    return readVolume(
        reader.file(),
        [&reader, reason](int k) {
            QSharedPointer<NorvImage> gray = reader.readGray(k);
            if (!gray)
                *reason = reader.reason();
            return gray;
        },
        reason);
}

QSharedPointer<NorvImage> StackImageReader::readSegmented(ImageFileReader& reader, QString* reason)
{
    return readVolume(
        reader,
        [&reader, reason](int k) {
            const QImage decoded = reader.read(k);
            if (decoded.isNull()) {
                *reason = reader.reason();
                // The type is spelled out because both returns of the lambda must deduce the same
                // one.
                return QSharedPointer<NorvImage>();
            }
            // The decoded image is known to be non-null here, so a null result is reported as a
            // lack of memory.
            QSharedPointer<NorvImage> gray = GrayImageConversion::toNorvImage(decoded);
            if (!gray)
                *reason = notEnoughMemory();
            return gray;
        },
        reason);
}
