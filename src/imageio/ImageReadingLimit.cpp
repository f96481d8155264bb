/*
 * Passes the process's image budget in whole megabytes to QImageReader's static allocation limit.
 */
#include "imageio/ImageReadingLimit.h"

#include "imageio/ImageSizeBudget.h"

#include <QImageReader>

void ImageReadingLimit::install()
{
    QImageReader::setAllocationLimit(ImageSizeBudget::forThisProcess().megabytes());
}
