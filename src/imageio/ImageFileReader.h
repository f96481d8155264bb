#pragma once

#include "imageio/ImageSizeBudget.h"
#include "imageio/PixelSize.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class QFile;
class QIODevice;

// Reads the image files users open, which may be broken, hostile or not
// images at all. The format is found from the content, whatever the file's
// suffix. Before anything is decoded every page is checked: its size
// against the size budget, and for TIFF files its sample format, its
// directory and that its image data lies within the file. A failure gives
// a reason a user can act on ("too large (...)", "truncated (...)",
// "unsupported TIFF sample format: ...", "not an image: ...").
//
// The window and the command-line tool open their images through this
// class, so both accept and refuse the same files.
class ImageFileReader final
{
public:
    // Reads the file at path (any name LocalFileName decodes); messages
    // name it as given.
    explicit ImageFileReader(const QString& path,
                             const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());
    // Reads from device, open for reading and seekable, which the reader
    // does not take over; name stands for it in messages.
    ImageFileReader(QIODevice* device, const QString& name,
                    const ImageSizeBudget& budget = ImageSizeBudget::forThisProcess());
    ~ImageFileReader();

    ImageFileReader(const ImageFileReader&) = delete;
    ImageFileReader& operator=(const ImageFileReader&) = delete;

    // Checks the file without decoding any pixel, once; later calls give
    // the first answer. read() calls it.
    bool inspect();

    // After a successful inspect(): the pages read() can decode (every page
    // of a TIFF file, the first image of other formats), their sizes as
    // their headers give them (invalid where a format tells none before
    // decoding), and the format found ("tiff", "png", "jpeg", ...).
    int pageCount() const { return int(m_Pages.size()); }
    QSize pageSize(int page) const;
    // The pixel size a TIFF page states; not known for other formats.
    PixelSize pixelSize(int page) const;
    // The bits per sample a TIFF page states; 0 for other formats.
    int bitsPerSample(int page) const;
    QByteArray format() const { return m_Format; }

    // Decodes page, 0 being the first. A null image on failure.
    QImage read(int page = 0);

    // Why the last inspect() or read() failed, without the name.
    QString reason() const { return m_Reason; }
    // "name: reason".
    QString errorString() const;

private:
    struct PageHeader
    {
        QSize size;
        int decodedBitsPerPixel = 32;
        PixelSize pixelSize;
        // Gray of 9 to 15 bits, which PackedGrayReader decodes.
        bool packedGray = false;
        int bitsPerSample = 0;
        // Where a TIFF page's directory starts.
        quint64 directoryOffset = 0;
    };

    bool openFile();
    QImage decode(QIODevice* device, int page);
    bool inspectTiff();
    bool inspectOther(const QByteArray& head);
    bool fail(const QString& reason);
    // "cannot be decoded: detail", after "page k: " past the first page.
    void undecodable(int page, const QString& detail);
    QString tooLarge(quint64 width, quint64 height, int decodedBitsPerPixel) const;

    QString m_Name;
    QString m_Path;
    ImageSizeBudget m_Budget;
    std::unique_ptr<QFile> m_File;
    QIODevice* m_Device = nullptr;

    enum class State {
        Unchecked,
        Checked,
        Refused
    };
    State m_State = State::Unchecked;
    QByteArray m_Format;
    QList<PageHeader> m_Pages;
    QString m_Reason;
};
