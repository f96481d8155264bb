/*
 * Builds, once per encoding, 256-entry tables that give for each gray value of a segmented image
 * the byte to store and whether the value is accepted. The constructor serves the three named
 * kinds and mask() a single class; the remaining functions translate between kinds, their names
 * and messages.
 */
#include "imageio/LabelEncoding.h"

#include "imageio/AtomicImageWriter.h"
#include "kernel/GrayMapping.h"
#include "report/ClassColours.h"

#include <QStringList>

namespace {

// The order must be that of Kind, because parse() and nameOf() convert between position and
// enumerator.
const QStringList& names()
{
    static const QStringList list{QStringLiteral("gray"), QStringLiteral("index"),
                                  QStringLiteral("palette")};
    return list;
}

} // namespace

LabelEncoding::LabelEncoding(Kind kind, int classes) : m_StoresGrays(kind == Kind::Gray)
{
    for (int gray = 0; gray < 256; ++gray) {
        const int label = SegmentationKernel::classOfGray(gray, classes);
        m_Accepted[std::size_t(gray)] = kind == Kind::Gray || label >= 0;
        // A gray that belongs to no class gets 0, the same byte as class 0; only m_Accepted tells
        // the two apart.
        m_Table[std::size_t(gray)] = kind == Kind::Gray ? (unsigned char)gray
                                                        : (unsigned char)std::max(label, 0);
    }
    if (kind != Kind::Palette)
        return;
    for (int i = 0; i < 256; ++i)
        m_Colours.append(i < classes ? QRgb(0xff000000u | ClassColours::rgbOf(i)) : qRgb(i, i, i));
}

LabelEncoding LabelEncoding::mask(int classIndex, int classes)
{
    LabelEncoding encoding;
    for (int gray = 0; gray < 256; ++gray) {
        const int label = SegmentationKernel::classOfGray(gray, classes);
        encoding.m_Accepted[std::size_t(gray)] = label >= 0;
        // Other classes and grays of no class both become 0, but only the former are accepted.
        encoding.m_Table[std::size_t(gray)] = label == classIndex ? 255 : 0;
    }
    return encoding;
}

bool LabelEncoding::parse(const QString& text, Kind* kind)
{
    // The match is exact, so "Gray" is refused, and *kind is left untouched then.
    const qsizetype at = names().indexOf(text);
    if (at < 0)
        return false;
    *kind = Kind(at);
    return true;
}

QString LabelEncoding::nameOf(Kind kind)
{
    return names().value(int(kind));
}

QString LabelEncoding::nameList()
{
    return names().mid(0, names().size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" or ")
        + names().last();
}

QString LabelEncoding::formatProblem(Kind kind, const QString& fileName)
{
    const QByteArray format = AtomicImageWriter::formatOf(fileName);
    if (kind != Kind::Palette || format == "tif" || format == "tiff" || format == "png")
        return {};
    return QStringLiteral("%1 labels are written only as TIFF (.tif, .tiff) or PNG (.png)")
        .arg(nameOf(kind));
}
