#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Small synthetic images for the window tests, written as the files a user
// opens.
namespace WindowFixtures {

// An 8-bit gray image of one gray value.
QImage flatImage(int width, int height, int gray);
// Left half dark, right half bright: two classes that any segmentation
// separates.
QImage twoRegionImage(int width, int height, int dark = 40, int bright = 200);
// The two regions with strong noise, so that the smoothing weight changes
// the result.
QImage noisyTwoRegionImage(int width, int height);
// Bright discs of many sizes on a dark ground, some cut by the border, with
// noise: particles for the particle table.
QImage particleImage(int width, int height);

// Writes image to path in the format of its suffix; false when that fails.
bool write(const QImage& image, const QString& path);
// The path of name in folder, where image is written the first time it is
// asked for; later calls find the file there.
QString writeOnce(const QString& folder, const QString& name, const QImage& image);
// The gray bytes of an image file as the window reads it; empty when it
// cannot be read.
QByteArray grayBytes(const QString& path);
// The gray bytes of an image as the window converts it.
QByteArray grayBytes(const QImage& image);

} // namespace WindowFixtures
