#pragma once

#include "imageio/PixelSize.h"
#include "report/AtomicFileWriter.h"

#include <QImage>
#include <QString>

// Writes image files so that a failed write never damages an existing file:
// the image is encoded into a temporary file beside the target by
// AtomicFileWriter's rule, which takes the target's place only when every
// byte reached it. Used by the command-line tool and the window's Save.
class AtomicImageWriter final
{
public:
    struct Result
    {
        bool ok = false;
        // Nothing was written because a file had the name and was to be
        // kept.
        bool exists = false;
        // Why the write failed, for the user; empty on success.
        QString errorText;
    };

    AtomicImageWriter() = delete;

    // Writes image to fileName (any name LocalFileName decodes) in the
    // format of its suffix (tif, pgm, png and every other format Qt
    // writes). On failure the file at fileName, if any, is untouched; with
    // Existing::Keep it is never replaced. A TIFF file also gets the
    // resolution tags of pixelSize when it is known.
    static Result write(const QImage& image, const QString& fileName,
                        const PixelSize& pixelSize = PixelSize(),
                        AtomicFileWriter::Existing existing = AtomicFileWriter::Existing::Replace);

    // What a commit of file came to.
    static Result resultOf(AtomicFileWriter::Outcome outcome, const AtomicFileWriter& file);
};
