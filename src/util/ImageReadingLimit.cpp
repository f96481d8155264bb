/*
 * Sets Qt's process-wide image allocation limit from the ImageSizeBudget figure.
 */
#include "ImageReadingLimit.h"

#include "ImageSizeBudget.h"

#include <QImageReader>

void ImageReadingLimit::install()
{
    QImageReader::setAllocationLimit(ImageSizeBudget::forThisProcess().megabytes());
}
