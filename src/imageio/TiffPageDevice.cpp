#include "imageio/TiffPageDevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The link to the first directory, in the file's byte order, over the
// bytes of header from first on.
void putOffset(QByteArray& header, int first, int bytes, quint64 offset, bool bigEndian)
{
    for (int i = 0; i < bytes; ++i) {
        const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
        header[first + i] = char((offset >> shift) & 0xff);
    }
}

} // namespace

TiffPageDevice::TiffPageDevice(QIODevice* file, quint64 directoryOffset) : m_File(file)
{
    if (!m_File->seek(0))
        return;
    QByteArray header = m_File->read(16);
    if (header.size() < 8 || (header[0] != header[1]) || (header[0] != 'I' && header[0] != 'M'))
        return;
    const bool bigEndian = header[0] == 'M';
    const int version = bigEndian ? (uchar(header[2]) << 8) | uchar(header[3])
                                  : (uchar(header[3]) << 8) | uchar(header[2]);
    if (version == 43 && header.size() == 16) {
        putOffset(header, 8, 8, directoryOffset, bigEndian);
    } else if (version == 42 && directoryOffset <= std::numeric_limits<quint32>::max()) {
        header.truncate(8);
        putOffset(header, 4, 4, directoryOffset, bigEndian);
    } else {
        return;
    }
    m_Header = header;
    // Unbuffered: every read comes from the file at the view's position.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TiffPageDevice::size() const
{
    return m_File->size();
}

qint64 TiffPageDevice::readData(char* data, qint64 maxSize)
{
    const qint64 position = pos();
    qint64 done = 0;
    if (position < m_Header.size()) {
        done = std::min<qint64>(maxSize, m_Header.size() - position);
        std::memcpy(data, m_Header.constData() + position, std::size_t(done));
    }
    // Past the end nothing is read, and the file is not asked to seek
    // there (some devices would complain on the console).
    if (done == maxSize || position + done >= m_File->size())
        return done;
    if (!m_File->seek(position + done))
        return done > 0 ? done : -1;
    const qint64 rest = m_File->read(data + done, maxSize - done);
    if (rest < 0)
        return done > 0 ? done : -1;
    return done + rest;
}

qint64 TiffPageDevice::writeData(const char*, qint64)
{
    return -1;
}
