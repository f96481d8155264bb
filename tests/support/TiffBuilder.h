#pragma once

#include <QByteArray>
#include <QList>

// Builds small classic little-endian TIFF files byte by byte, one sample
// per pixel, with every directory ahead of the image data: cutting such a
// file short cuts its strips and leaves its directories whole. Sizes, links
// and offsets are whatever the test asks for, also those no writer would
// write.
class TiffBuilder final
{
public:
    struct Page
    {
        quint32 width = 0;
        quint32 height = 0;
        quint16 bitsPerSample = 8;
        quint16 sampleFormat = 1;
        quint16 photometric = 1;
        quint16 compression = 1;
        // 0: the whole image is one strip.
        quint32 rowsPerStrip = 0;
        // The strips as stored. With stripsShareData every strip of the page
        // points at the one block strips[0].
        QList<QByteArray> strips;
        bool stripsShareData = false;
    };

    void addPage(const Page& page) { m_Pages.append(page); }
    // The header's link to the first directory, instead of the first page's.
    void setFirstDirectoryOffset(quint32 offset) { m_FirstOffset = offset; }
    // The last page's link: to the directory of an earlier page (a loop), or
    // to an offset.
    void linkLastPageToPage(int page) { m_LastLinkPage = page; }
    void setLastLinkOffset(quint32 offset) { m_LastLinkOffset = offset; }

    QByteArray build() const;

private:
    QList<Page> m_Pages;
    qint64 m_FirstOffset = -1;
    int m_LastLinkPage = -1;
    qint64 m_LastLinkOffset = -1;
};
