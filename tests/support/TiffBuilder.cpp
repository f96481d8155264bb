/*
 * Lays out and writes a TIFF file in two passes. The first pass of build() only counts: it
 * reserves the header, the fixed-size directories, the strip tables and the strip data, and notes
 * the offset of each. The second appends the bytes in that same order, so the noted offsets hold
 * only while both passes agree on order and sizes. stripCount() is used by both to keep them in
 * step.
 */
#include "support/TiffBuilder.h"

#include <QtEndian>

#include <algorithm>

namespace {

constexpr quint16 Short = 3;
constexpr quint16 Long = 4;
constexpr int EntriesPerDirectory = 10;
// An entry count, ten entries of 12 bytes and the link to the next directory: 126 bytes.
constexpr quint32 DirectorySize = 2 + EntriesPerDirectory * 12 + 4;

void put16(QByteArray& out, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), 2);
}

void put32(QByteArray& out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), 4);
}

// The value field is 4 bytes wide. A single Short sits in its first two bytes and is padded with
// zeros; anything else is a Long value or the offset of a table.
void putEntry(QByteArray& out, quint16 tag, quint16 type, quint32 count, quint32 value)
{
    put16(out, tag);
    put16(out, type);
    put32(out, count);
    if (type == Short && count == 1) {
        put16(out, quint16(value));
        put16(out, 0);
    } else {
        put32(out, value);
    }
}

// Rounds up, so 12 rows at 5 per strip give 3 strips. A page of height 0 still counts one strip,
// which keeps the divisor above zero and gives the directory an entry to write.
quint32 stripCount(const TiffBuilder::Page& page)
{
    const quint32 rows = page.rowsPerStrip == 0 ? std::max<quint32>(page.height, 1)
                                                : page.rowsPerStrip;
    return std::max<quint32>((page.height + rows - 1) / rows, 1);
}

} // namespace

QByteArray TiffBuilder::build() const
{
    // Where everything goes: header, directories, each page's strip tables,
    // then each page's strip data.
    const quint32 directoriesEnd = 8 + quint32(m_Pages.size()) * DirectorySize;
    QList<quint32> tableOffsets;
    quint32 position = directoriesEnd;
    for (const Page& page : m_Pages) {
        tableOffsets.append(position);
        const quint32 strips = stripCount(page);
        // One strip's offset and size fit into the directory entries themselves. More strips need
        // a table of 4-byte offsets followed by one of 4-byte sizes, hence 8 bytes each.
        if (strips > 1)
            position += 8 * strips;
    }
    QList<QList<quint32>> stripOffsets;
    QList<QList<quint32>> stripSizes;
    for (const Page& page : m_Pages) {
        QList<quint32> offsets;
        QList<quint32> sizes;
        const quint32 blockStart = position;
        for (quint32 i = 0; i < stripCount(page); ++i) {
            const qsizetype block = page.stripsShareData ? 0 : qsizetype(i);
            // A strip the page declares but does not supply is listed with size 0 and takes no
            // room.
            const QByteArray data = block < page.strips.size() ? page.strips[block] : QByteArray();
            offsets.append(page.stripsShareData ? blockStart : position);
            sizes.append(quint32(data.size()));
            // A shared block is stored once, so it moves the position only for the first strip.
            if (!page.stripsShareData || i == 0)
                position += quint32(data.size());
        }
        stripOffsets.append(offsets);
        stripSizes.append(sizes);
    }

    QByteArray out("II", 2);
    put16(out, 42);
    put32(out, m_FirstOffset >= 0 ? quint32(m_FirstOffset) : 8);
    for (qsizetype p = 0; p < m_Pages.size(); ++p) {
        const Page& page = m_Pages[p];
        const quint32 strips = stripCount(page);
        const bool tables = strips > 1;
        // TIFF wants the entries in ascending tag order, and their number must stay equal to
        // EntriesPerDirectory, or every later offset shifts.
        put16(out, EntriesPerDirectory);
        putEntry(out, 256, Long, 1, page.width);
        putEntry(out, 257, Long, 1, page.height);
        putEntry(out, 258, Short, 1, page.bitsPerSample);
        putEntry(out, 259, Short, 1, page.compression);
        putEntry(out, 262, Short, 1, page.photometric);
        putEntry(out, 273, Long, strips, tables ? tableOffsets[p] : stripOffsets[p][0]);
        putEntry(out, 277, Short, 1, 1);
        putEntry(out, 278, Long, 1,
                 page.rowsPerStrip == 0 ? std::max<quint32>(page.height, 1) : page.rowsPerStrip);
        putEntry(out, 279, Long, strips, tables ? tableOffsets[p] + 4 * strips : stripSizes[p][0]);
        putEntry(out, 339, Short, 1, page.sampleFormat);
        quint32 next = p + 1 < m_Pages.size() ? 8 + quint32(p + 1) * DirectorySize : 0;
        // Only the last page's link can be overridden; a page set as target wins over an offset,
        // and without either the 0 ends the chain.
        if (p + 1 == m_Pages.size()) {
            if (m_LastLinkPage >= 0)
                next = 8 + quint32(m_LastLinkPage) * DirectorySize;
            else if (m_LastLinkOffset >= 0)
                next = quint32(m_LastLinkOffset);
        }
        put32(out, next);
    }
    for (qsizetype p = 0; p < m_Pages.size(); ++p) {
        if (stripCount(m_Pages[p]) < 2)
            continue;
        for (const quint32 offset : stripOffsets[p])
            put32(out, offset);
        for (const quint32 size : stripSizes[p])
            put32(out, size);
    }
    for (const Page& page : m_Pages) {
        // Shared data is appended once, as it was counted above.
        for (qsizetype i = 0; i < page.strips.size() && (i == 0 || !page.stripsShareData); ++i)
            out.append(page.strips[i]);
    }
    return out;
}
