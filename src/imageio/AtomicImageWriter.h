#pragma once

#include "imageio/PixelSize.h"
#include "report/AtomicFileWriter.h"

#include <QByteArray>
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
    // Existing::Keep it is never replaced. A gray TIFF is written by
    // TiffStackWriter, with pixelSize and its description (OME-XML for an
    // .ome.tif name); any other TIFF states pixelSize in its resolution
    // tags, and no resolution when it is not known. A format that Qt
    // encodes and that states a resolution (PNG, BMP) states 100 dots per
    // inch whatever image carries (encode()): so the same pixels give the
    // same bytes in the window, whatever its screen, and in varnix-segment.
    static Result write(const QImage& image, const QString& fileName,
                        const PixelSize& pixelSize = PixelSize(),
                        AtomicFileWriter::Existing existing = AtomicFileWriter::Existing::Replace);

    // Why fileName names no format that write() can write ("unsupported
    // image format \"xyz\"", ...); empty when it names one.
    static QString formatProblem(const QString& fileName);
    // The format write() writes fileName in ("tif", "png", ...).
    static QByteArray formatOf(const QString& fileName);
    // Encodes image in format into encoded, in memory, through Qt, at 100
    // dots per inch whatever resolution image carries. False with
    // errorText.
    static bool encode(const QImage& image, const QByteArray& format, QByteArray* encoded,
                       QString* errorText);
    // The same straight into the temporary of file, which open() made: a
    // write that does not reach the file whole fails, with the system's
    // reason, even where Qt's encoder would report success.
    static bool encodeInto(const QImage& image, const QByteArray& format, AtomicFileWriter& file,
                           QString* errorText);

    // What a commit of file came to.
    static Result resultOf(AtomicFileWriter::Outcome outcome, const AtomicFileWriter& file);
};
