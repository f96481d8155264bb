#pragma once

#include <tiffio.h>

class QIODevice;

// libtiff on a QIODevice instead of a file descriptor, so that a file on
// disk, a temporary file and bytes in memory take the same road.
namespace TiffDeviceClient {

enum class Access {
    // A device that may be broken: a seek past its end is not carried out
    // (some devices would complain on the console), and what is read there
    // comes back empty, which libtiff reports. Nothing is written.
    Reading,
    // A device open for reading and writing; libtiff reads back what it
    // wrote to link each page to the next. A short write goes on until the
    // device fails, so that the device records why.
    Writing
};

// TIFFClientOpenExt on device with mode ("rm", "w", "w8", ...); options may
// be null. The device stays the caller's and must outlive the handle.
TIFF* open(QIODevice* device, Access access, const char* name, const char* mode,
           TIFFOpenOptions* options);

} // namespace TiffDeviceClient
