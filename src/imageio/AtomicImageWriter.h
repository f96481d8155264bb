#pragma once

#include "imageio/PixelSize.h"

#include <QImage>
#include <QString>

class QIODevice;

// Writes image files so that a failed write never damages an existing file:
// the image is encoded in memory, written to a temporary file beside the
// target, and that file replaces the target only when every byte reached it. Used by the
// command-line tool and the window's Save.
class AtomicImageWriter final
{
public:
    struct Result
    {
        bool ok = false;
        // Why the write failed, for the user; empty on success.
        QString errorText;
    };

    AtomicImageWriter() = delete;

    // Writes image to fileName in the format of its suffix (tif, pgm, png
    // and every other format Qt writes). On failure the file at fileName,
    // if any, is untouched.
    // A TIFF file also gets the resolution tags of pixelSize when it is
    // known.
    static Result write(const QImage& image, const QString& fileName,
                        const PixelSize& pixelSize = PixelSize());

    // Writes what source holds from its current position to its end to
    // fileName, by the same rule: the file at fileName is replaced only
    // when every byte reached the new one. For files encoded elsewhere.
    static Result copy(QIODevice& source, const QString& fileName);
};
