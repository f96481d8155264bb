#pragma once

#include "imageio/PixelSize.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// The pages of a TIFF file as libtiff reads their directories, without
// decoding any image data: so that a file can be judged (its size, its
// sample format, whether its data is all there) before Qt's TIFF reader
// allocates anything for it. libtiff's own messages are collected for the
// failure text and never reach standard error.
class TiffDirectoryReader final
{
public:
    // The facts of one directory that decide whether it can be read.
    struct Page
    {
        quint32 width = 0;
        quint32 height = 0;
        quint16 bitsPerSample = 1;
        quint16 samplesPerPixel = 1;
        quint16 sampleFormat = 1;
        quint16 photometric = 1;
        // One past the last byte of the page's strips or tiles.
        quint64 dataEnd = 0;
        // Where the page's directory starts in the file.
        quint64 directoryOffset = 0;
        // The pixel size the directory states.
        PixelSize pixelSize;
    };

    // True when head starts with a TIFF or BigTIFF signature in either byte
    // order.
    static bool hasSignature(const QByteArray& head);

    // Reads every directory of the TIFF file on device, which must be open
    // for reading and allow seeking. False, with reason(), when the first
    // directory cannot be read, a later one is broken, or the list of pages
    // loops back on itself; the pages read before stay in pages().
    bool read(QIODevice* device);
    const QList<Page>& pages() const { return m_Pages; }
    QString reason() const { return m_Reason; }

    // What the page's samples are, when they are of a kind that is refused
    // ("32-bit floating point", "signed 16-bit integer", ...); empty when
    // the page can be read.
    static QString unsupportedSampleFormat(const Page& page);
    // The depth Qt's reader decodes the page to, in bits per pixel (an
    // upper bound where the page is narrower).
    static int decodedBitsPerPixel(const Page& page);

    // Routes libtiff's process-wide error and warning output, which Qt's
    // TIFF reader also goes through, away from standard error; the last
    // error of each thread is kept for takeLastError(). Idempotent.
    static void silenceLibtiff();
    // The calling thread's last libtiff error text since the previous call,
    // or an empty string.
    static QString takeLastError();

private:
    bool fail(const QString& reason);

    QList<Page> m_Pages;
    QString m_Reason;
    QStringList m_Errors;
    QStringList m_Warnings;
};
