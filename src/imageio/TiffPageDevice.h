#pragma once

#include <QByteArray>
#include <QIODevice>

// A read-only view of a TIFF file whose header links to the directory of
// one of its pages instead of the first one, so that a reader that decodes
// a file's first page decodes that page, with exactly the same decoding,
// without walking the directories before it. Every other byte is the
// file's own.
class TiffPageDevice final : public QIODevice
{
public:
    // file: a TIFF or BigTIFF file, open for reading and seekable, that
    // must outlive the view; directoryOffset: where the page's directory
    // starts in it. The view is open for reading unless file's header
    // cannot be read or the offset does not fit a classic TIFF's link.
    TiffPageDevice(QIODevice* file, quint64 directoryOffset);

    bool isSequential() const override { return false; }
    qint64 size() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QIODevice* m_File;
    // The file's header with the link replaced: 8 bytes, 16 for BigTIFF.
    QByteArray m_Header;
};
