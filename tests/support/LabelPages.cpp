/*
 * Makes seeded class images and writes them through LabelFileSet. make() fills two parallel
 * buffers per page, gray values and class indices, so a test can compare what it reads back with
 * either. write() takes its format from the request but its pixels and sizes from the pages, so
 * both must describe the same sizes.
 */
#include "support/LabelPages.h"

#include "kernel/GrayMapping.h"

namespace LabelPages {

Pages make(const QList<QSize>& sizes, int classes, quint32 seed)
{
    Pages pages{sizes, {}, {}};
    for (const QSize& size : sizes) {
        QByteArray gray(qsizetype(size.width()) * size.height(), '\0');
        QByteArray index(gray.size(), '\0');
        for (qsizetype i = 0; i < gray.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // classes must be above 0. The low bit of seed merely alternates, so the label comes
            // from the upper 16 bits; seed runs on from page to page.
            const int label = int((seed >> 16) % quint32(classes));
            index[i] = char(label);
            gray[i] = char(SegmentationKernel::grayOfClass(label, classes));
        }
        pages.gray << gray;
        pages.classes << index;
    }
    return pages;
}

LabelFileSet::Request request(const QString& fileName, LabelEncoding::Kind labels, int classes,
                              const QList<QSize>& pages, const PixelSize& pixelSize)
{
    LabelFileSet::Request request;
    request.fileName = fileName;
    request.labels = labels;
    request.classes = classes;
    request.pages = pages;
    request.pixelSize = pixelSize;
    return request;
}

QString write(const LabelFileSet::Request& request, const Pages& pages)
{
    LabelFileSet files(request);
    for (int p = 0; p < pages.gray.size(); ++p) {
        const QSize size = pages.sizes[p];
        if (!files.addPage(reinterpret_cast<const unsigned char*>(pages.gray[p].constData()),
                           size.width(), size.height()))
            break;
    }
    // Commits when no page left an error; a failed commit is then reported through ok.
    if (files.result().errorText.isEmpty())
        files.commit();
    return files.result().ok
        ? QString()
        : files.result().failedFile + QStringLiteral(": ") + files.result().errorText;
}

PixelSize micronPixels()
{
    return PixelSize::fromTiff(2.0f, 4.0f, 1,
                               QStringLiteral("ImageJ=1.54f\nunit=micron\nspacing=0.3\n"));
}

} // namespace LabelPages
