/*
 * Draws gray test images in memory, saves them as files and reads images back as gray bytes. The
 * noise and the discs come from a linear congruential generator with a fixed seed, so a given size
 * yields the same pixels on each run. Changing a seed, or the number or order of draws, changes
 * the pictures and whatever tests expect of them.
 */
#include "app/support/WindowFixtures.h"

#include <QDir>
#include <QFileInfo>

#include "imageio/GrayImageConversion.h"

namespace WindowFixtures {

QImage flatImage(int width, int height, int gray)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(gray);
    return image;
}

QImage twoRegionImage(int width, int height, int dark, int bright)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        // With an odd width the middle column is bright: width 5 gives two dark columns and three
        // bright ones.
        for (int x = 0; x < width; ++x)
            line[x] = uchar(x < width / 2 ? dark : bright);
    }
    return image;
}

QImage noisyTwoRegionImage(int width, int height)
{
    QImage image = twoRegionImage(width, height, 90, 150);
    quint32 state = 2024;
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top six bits give 0 to 63, so noise is -32 to 31 and is doubled below: dark 90
            // spreads over 26 to 152, bright 150 over 86 to 212, and the regions overlap.
            const int noise = int(state >> 26) - 32;
            line[x] = uchar(qBound(0, line[x] + 2 * noise, 255));
        }
    }
    return image;
}

QImage particleImage(int width, int height)
{
    QImage image = flatImage(width, height, 60);
    quint32 state = 35;
    const auto next = [&state] {
        // The low bits of such a generator repeat after short periods, so they are dropped before
        // remainders are taken.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // One disc per 600 pixels, rounded down: 96 x 96 gives 9216 / 600 = 15. Discs may overlap and
    // merge.
    for (int disc = 0; disc < width * height / 600; ++disc) {
        const int cx = int(next() % quint32(width));
        const int cy = int(next() % quint32(height));
        const int r = 1 + int(next() % 6u);
        for (int y = qMax(0, cy - r); y <= qMin(height - 1, cy + r); ++y) {
            for (int x = qMax(0, cx - r); x <= qMin(width - 1, cx + r); ++x) {
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r)
                    image.scanLine(y)[x] = 180;
            }
        }
    }
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        // Noise of -20 to 20 leaves the ground at 40 to 80 and the discs at 160 to 200, still
        // clearly apart.
        for (int x = 0; x < width; ++x)
            line[x] = uchar(qBound(1, line[x] + int(next() % 41u) - 20, 255));
    }
    return image;
}

bool write(const QImage& image, const QString& path)
{
    return image.save(path);
}

QString writeOnce(const QString& folder, const QString& name, const QImage& image)
{
    const QString path = QDir(folder).filePath(name);
    // The name alone decides: a different image under a name already present leaves the old file
    // in place.
    if (!QFileInfo::exists(path))
        write(image, path);
    return path;
}

QByteArray grayBytes(const QImage& image)
{
    if (image.isNull())
        return QByteArray();
    const QSharedPointer<NorvImage> gray = GrayImageConversion::fromLoadedImage(image);
    if (!gray)
        return QByteArray();
    return QByteArray(reinterpret_cast<const char*>(gray->getImageBuffer()),
                      qsizetype(gray->getTotalPixels()));
}

QByteArray grayBytes(const QString& path)
{
    return grayBytes(QImage(path));
}

} // namespace WindowFixtures
