#include "ImageReadingLimit.h"

#include <QImageReader>

void ImageReadingLimit::install()
{
    QImageReader::setAllocationLimit(Megabytes);
}
