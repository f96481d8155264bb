#pragma once

#include "imageio/LabelFileSet.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// Segmented pages for tests of the label files: each pixel the gray value
// of a class (kernel/GrayMapping), with the class of each pixel beside.
namespace LabelPages {

struct Pages
{
    QList<QSize> sizes;
    QList<QByteArray> gray;
    QList<QByteArray> classes;
};

// Pages of sizes whose pixels take classes classes at random from seed.
Pages make(const QList<QSize>& sizes, int classes, quint32 seed);

// A request for fileName of labels, the other fields as they default.
LabelFileSet::Request request(const QString& fileName, LabelEncoding::Kind labels, int classes,
                              const QList<QSize>& pages, const PixelSize& pixelSize = {});

// Writes every page through a set of request; empty on success, else the
// file that failed and why.
QString write(const LabelFileSet::Request& request, const Pages& pages);

// 0.5 x 0.25 micrometre pixels, 0.3 micrometres apart, as ImageJ states
// them.
PixelSize micronPixels();

} // namespace LabelPages
