#pragma once

#include <QString>

// The image formats a segmentation may be written in. A label image is
// only a segmentation while every pixel keeps its class's gray value, so
// the formats that store 8-bit gray exactly are the ones to write; a lossy
// format (JPEG, WebP) spreads each class over many gray levels.
class OutputFormat final
{
public:
    OutputFormat() = delete;

    // Whether a file name's suffix (case-insensitive, without the dot)
    // names a format that keeps every gray value: tif, tiff, png, pgm, ppm
    // or bmp.
    static bool keepsClassesExact(const QString& suffix);
    // The name of the lossy format a suffix names ("JPEG" for jpg, jpeg or
    // jpe, "WebP" for webp); empty for any other suffix.
    static QString lossyFormatName(const QString& suffix);
    // The suffixes of keepsClassesExact() for a message, in the form
    // ".tif, .tiff, .png, .pgm, .ppm or .bmp".
    static QString exactSuffixList();
};
