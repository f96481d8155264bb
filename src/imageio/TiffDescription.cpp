/*
 * Writes the calibration of a result into its image description, as OME-XML or ImageJ's lines
 * depending on the file name, and reads it back from OME-XML. of() makes the choice for each page;
 * omeXml() lays out the document and leaves each Image element to writeImage(). Writing and
 * reading go through the same unit table, once by key and once by value, so a unit written by
 * omeUnit() is recognised by pixelSizeOf().
 */
#include "imageio/TiffDescription.h"

#include "imageio/LocalFileName.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QLatin1String OmeNamespace("http://www.openmicroscopy.org/Schemas/OME/2016-06");

// Gives the fewest digits that read back as the same double, with a point as decimal sign whatever
// the locale.
QString shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// True for an empty list as well: the loop body, where first() would need an element, is then
// never entered.
bool allLikeTheFirst(const QList<QSize>& pages)
{
    for (const QSize& size : pages) {
        if (size != pages.first())
            return false;
    }
    return true;
}

// One Image element of planes pages from ifd on, each of size.
void writeImage(QXmlStreamWriter& xml, int index, const QString& name, QSize size, int ifd,
                int planes, const PixelSize& pixelSize)
{
    // Image, Pixels and Channel take their IDs from the same index, which keeps them distinct when
    // a document holds several images.
    const QString id = QString::number(index);
    xml.writeStartElement(QStringLiteral("Image"));
    xml.writeAttribute(QStringLiteral("ID"), QStringLiteral("Image:") + id);
    xml.writeAttribute(QStringLiteral("Name"), name);
    xml.writeStartElement(QStringLiteral("Pixels"));
    xml.writeAttribute(QStringLiteral("ID"), QStringLiteral("Pixels:") + id);
    xml.writeAttribute(QStringLiteral("DimensionOrder"), QStringLiteral("XYZCT"));
    xml.writeAttribute(QStringLiteral("Type"), QStringLiteral("uint8"));
    xml.writeAttribute(QStringLiteral("SizeX"), QString::number(size.width()));
    xml.writeAttribute(QStringLiteral("SizeY"), QString::number(size.height()));
    xml.writeAttribute(QStringLiteral("SizeZ"), QString::number(planes));
    xml.writeAttribute(QStringLiteral("SizeC"), QStringLiteral("1"));
    xml.writeAttribute(QStringLiteral("SizeT"), QStringLiteral("1"));
    // OME takes a size without a unit for micrometres: a unit it has no
    // name for is left out rather than read as one.
    const QString unit = TiffDescription::omeUnit(pixelSize.unit());
    // Also skips a size that is not known, since its unit is empty and has no OME name.
    if (!unit.isEmpty()) {
        xml.writeAttribute(QStringLiteral("PhysicalSizeX"), pixelSize.widthText());
        xml.writeAttribute(QStringLiteral("PhysicalSizeXUnit"), unit);
        xml.writeAttribute(QStringLiteral("PhysicalSizeY"), pixelSize.heightText());
        xml.writeAttribute(QStringLiteral("PhysicalSizeYUnit"), unit);
        // A single plane has no distance to a next one, and a spacing of 0 means that none was
        // stated.
        if (planes > 1 && pixelSize.spacing() > 0.0) {
            // The spacing is held as a double and needs no search for digits, unlike the width and
            // height, whose texts must lead back to the stored float.
            xml.writeAttribute(QStringLiteral("PhysicalSizeZ"), shortest(pixelSize.spacing()));
            xml.writeAttribute(QStringLiteral("PhysicalSizeZUnit"), unit);
        }
    }
    // The writer puts the attributes that follow on this empty element until another element
    // begins, so their order matters here and for TiffData.
    xml.writeEmptyElement(QStringLiteral("Channel"));
    xml.writeAttribute(QStringLiteral("ID"), QStringLiteral("Channel:%1:0").arg(index));
    xml.writeAttribute(QStringLiteral("SamplesPerPixel"), QStringLiteral("1"));
    xml.writeEmptyElement(QStringLiteral("TiffData"));
    // The planes take consecutive directories from this one on: a stack of five pages has IFD 0
    // and PlaneCount 5, the third of unequal pages IFD 2 and PlaneCount 1.
    xml.writeAttribute(QStringLiteral("IFD"), QString::number(ifd));
    xml.writeAttribute(QStringLiteral("PlaneCount"), QString::number(planes));
    // Closes Pixels, then Image; the two empty elements need no end of their own.
    xml.writeEndElement();
    xml.writeEndElement();
}

} // namespace

bool TiffDescription::isOmeTiffName(const QString& fileName)
{
    return fileName.endsWith(QLatin1String(".ome.tif"), Qt::CaseInsensitive)
        || fileName.endsWith(QLatin1String(".ome.tiff"), Qt::CaseInsensitive);
}

QString TiffDescription::suffixOf(const QString& fileName)
{
    // Only the last path component counts, so that a dot in a folder's name is not taken for a
    // suffix.
    const QString leaf = QFileInfo(fileName).fileName();
    // The search runs from the end: "a.ome.b.ome.tif" gives ".ome.tif", and "Scan.OME.TIF" keeps
    // its capitals.
    if (isOmeTiffName(leaf))
        return leaf.mid(leaf.lastIndexOf(QLatin1String(".ome."), -1, Qt::CaseInsensitive));
    const qsizetype dot = leaf.lastIndexOf(QLatin1Char('.'));
    // A dot in first place starts a hidden file's name rather than a suffix, so ".tif" gives an
    // empty text, as does a name without a dot (-1).
    return dot <= 0 ? QString() : leaf.mid(dot);
}

QByteArray TiffDescription::of(const QString& fileName, const QList<QSize>& pages,
                               const PixelSize& pixelSize, int page)
{
    if (!isOmeTiffName(fileName))
        return imageJ(pixelSize);
    // OME-XML is UTF-8: bytes of the name that are not are shown as U+FFFD.
    const QString name = LocalFileName::readable(QFileInfo(fileName).fileName());
    // The XML of the first page already covers every page through its IFD numbers.
    return page == 0 ? omeXml(name, pages, pixelSize) : QByteArray();
}

QByteArray TiffDescription::imageJ(const PixelSize& pixelSize)
{
    if (!pixelSize.isKnown())
        return {};
    // No "images=": ImageJ would then read the pages as one block of
    // pixels, which libtiff does not write; each directory is a page.
    QByteArray text = QByteArrayLiteral("ImageJ=1.11a\nunit=") + pixelSize.imageJUnit().toUtf8()
        + '\n';
    // The number is plain ASCII, so Latin-1 loses nothing; the unit above may hold other
    // characters and needs UTF-8.
    if (pixelSize.spacing() > 0.0)
        text += QByteArrayLiteral("spacing=") + shortest(pixelSize.spacing()).toLatin1() + '\n';
    return text;
}

QByteArray TiffDescription::omeXml(const QString& name, const QList<QSize>& pages,
                                   const PixelSize& pixelSize)
{
    // The writer appends to this array as it goes, encoding in UTF-8.
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.writeStartDocument();
    // Declared before any element is open, both namespaces land on the next one started, the OME
    // root.
    xml.writeDefaultNamespace(OmeNamespace);
    xml.writeNamespace(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                       QStringLiteral("xsi"));
    xml.writeStartElement(OmeNamespace, QStringLiteral("OME"));
    xml.writeAttribute(QStringLiteral("http://www.w3.org/2001/XMLSchema-instance"),
                       QStringLiteral("schemaLocation"),
                       OmeNamespace + QStringLiteral(" ") + OmeNamespace
                           + QStringLiteral("/ome.xsd"));
    if (allLikeTheFirst(pages)) {
        // value(0) gives an invalid size for an empty list, where an index would be out of range.
        writeImage(xml, 0, name, pages.value(0), 0, int(pages.size()), pixelSize);
    } else {
        // A Pixels element has a single SizeX and SizeY, so pages of different sizes cannot share
        // one. Each gets an image of one plane at its own directory.
        for (int page = 0; page < pages.size(); ++page)
            writeImage(xml, page, QStringLiteral("%1, page %2").arg(name).arg(page + 1),
                       pages[page], page, 1, pixelSize);
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return text;
}

namespace {

// OME's names of the lengths that unit() gives, by unit().
const QHash<QString, QString>& omeUnits()
{
    // Looked up in both directions: omeUnit() finds the value for a key, pixelSizeOf() the key for
    // a value. The values must therefore stay distinct, or reading back would pick either key.
    static const QHash<QString, QString> units{{QStringLiteral("µm"), QStringLiteral("µm")},
                                               {QStringLiteral("inch"), QStringLiteral("in")},
                                               {QStringLiteral("nm"), QStringLiteral("nm")},
                                               {QStringLiteral("mm"), QStringLiteral("mm")},
                                               {QStringLiteral("cm"), QStringLiteral("cm")},
                                               {QStringLiteral("m"), QStringLiteral("m")},
                                               {QStringLiteral("km"), QStringLiteral("km")},
                                               {QStringLiteral("pm"), QStringLiteral("pm")},
                                               {QStringLiteral("Å"), QStringLiteral("Å")},
                                               {QStringLiteral("ft"), QStringLiteral("ft")}};
    return units;
}

// ImageJ's other names of these lengths.
const QHash<QString, QString>& imageJSpellings()
{
    // Each value here has to be a key of omeUnits(), since omeUnit() looks the result up there.
    static const QHash<QString, QString> spellings{{QStringLiteral("in"), QStringLiteral("inch")},
                                                   {QStringLiteral("meter"), QStringLiteral("m")},
                                                   {QStringLiteral("metre"), QStringLiteral("m")},
                                                   {QStringLiteral("angstrom"),
                                                    QStringLiteral("Å")}};
    return spellings;
}

} // namespace

QString TiffDescription::omeUnit(const QString& unit)
{
    // A unit without another spelling passes through the inner lookup unchanged. "metre" becomes
    // "m" and stays "m", "in" becomes "inch" and then "in" again, and "pixel" is in neither table
    // and gives an empty text.
    return omeUnits().value(imageJSpellings().value(unit, unit));
}

bool TiffDescription::isOmeXml(const QString& description)
{
    // A test on the text alone, without parsing: trimming lets a final line break pass, and the
    // XML may still turn out malformed in pixelSizeOf().
    return description.trimmed().endsWith(QLatin1String("OME>"))
        && description.contains(QLatin1String("<OME"));
}

PixelSize TiffDescription::pixelSizeOf(const QString& omeXml)
{
    QXmlStreamReader xml(omeXml);
    // A parse error also ends the loop, so broken XML without a readable Pixels element gives an
    // unknown size.
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != u"Pixels")
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        const auto unitOf = [&attributes](const QString& attribute) {
            // An absent attribute reads as empty and takes OME's default of micrometres; a unit
            // missing from the table comes back as an empty key.
            const QString unit = attributes.value(attribute).toString();
            return omeUnits().key(unit.isEmpty() ? QStringLiteral("µm") : unit);
        };
        const QString unit = unitOf(QStringLiteral("PhysicalSizeXUnit"));
        // PixelSize holds one unit for both directions, and no conversion is made: X in nm with Y
        // in µm gives no size.
        if (unit.isEmpty() || unitOf(QStringLiteral("PhysicalSizeYUnit")) != unit)
            return {};
        // A spacing in another unit is dropped while width and height stay. With X and Y in nm and
        // no unit for Z, Z counts as µm and the spacing becomes 0.
        const double spacing = unitOf(QStringLiteral("PhysicalSizeZUnit")) == unit
            ? attributes.value(QStringLiteral("PhysicalSizeZ")).toDouble()
            : 0.0;
        // A missing or unreadable PhysicalSizeX or PhysicalSizeY converts to 0, which
        // fromLengths() answers with an unknown size. Later Pixels elements are not looked at.
        return PixelSize::fromLengths(attributes.value(QStringLiteral("PhysicalSizeX")).toDouble(),
                                      attributes.value(QStringLiteral("PhysicalSizeY")).toDouble(),
                                      unit, spacing);
    }
    return {};
}
