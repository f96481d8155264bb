#pragma once

#include "imageio/PixelSize.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>

// The image description a TIFF result carries, so that the next tool
// reads its calibration. A file named .ome.tif or .ome.tiff is an OME-TIFF:
// its first page holds OME-XML (the sizes, the pixel size in OME's units,
// the page spacing as PhysicalSizeZ) and its other pages none, as
// Bio-Formats expects. Any other TIFF holds ImageJ's description
// ("ImageJ=1.11a", "unit=micron", "spacing=0.3") on every page, which Fiji
// reads, and states nothing when no pixel size is known. The resolution
// tags are PixelSize's, on every page of both. Read back, the OME-XML of a
// file's first page gives the pixel size of all its pages.
class TiffDescription final
{
public:
    TiffDescription() = delete;

    // Whether fileName ends in .ome.tif or .ome.tiff, in any case.
    static bool isOmeTiffName(const QString& fileName);
    // The suffix that counts for naming files after fileName: ".ome.tif"
    // or ".ome.tiff" as written for an OME-TIFF name, the last suffix with
    // its dot otherwise ("" when there is none).
    static QString suffixOf(const QString& fileName);

    // The description of page (from 0) of a result named fileName whose
    // pages have the sizes pages, with pixelSize (its spacing as the
    // distance between pages); empty for none.
    static QByteArray of(const QString& fileName, const QList<QSize>& pages,
                         const PixelSize& pixelSize, int page);

    // ImageJ's description: empty when the size is not known; the spacing
    // only when it is given.
    static QByteArray imageJ(const PixelSize& pixelSize);
    // The OME-XML of an OME-TIFF named name whose pages have the sizes
    // pages, one after the other: one image of pages.size() planes along Z
    // when every page has the size of the first, one image per page
    // otherwise.
    static QByteArray omeXml(const QString& name, const QList<QSize>& pages,
                             const PixelSize& pixelSize);
    // OME's name of a length unit as unit() gives it ("µm", "in" for inch,
    // "nm", ...); empty for a unit OME has no name for.
    static QString omeUnit(const QString& unit);

    // Whether description is OME-XML.
    static bool isOmeXml(const QString& description);
    // The pixel size the first image of OME-XML states: PhysicalSizeX and
    // PhysicalSizeY, in micrometres unless a unit is given, and
    // PhysicalSizeZ as the spacing. Not known when it states none, or in a
    // unit that is no length or that omeUnit() does not name.
    static PixelSize pixelSizeOf(const QString& omeXml);
};
