#pragma once

#include "report/PixelCalibration.h"

#include <QList>
#include <QString>

typedef struct tiff TIFF;

// The size of one pixel as a TIFF file states it: XResolution and
// YResolution (pixels per unit), ResolutionUnit (inch or centimetre), and
// the unit that ImageJ writes into its image description ("unit=micron"),
// which takes precedence when present, with ImageJ's distance between the
// pages of a stack ("spacing=0.3", in the same unit). A file states no
// pixel size when it has no resolution, a resolution that is not positive,
// or a unit that is none ("pixel", or no unit at all). The resolution is
// kept as the file stores it, so that a result written with writeTiffTags()
// carries the very same tags.
class PixelSize final
{
public:
    // No pixel size.
    PixelSize() = default;

    // From a TIFF directory: the two resolutions (0 when absent), the
    // resolution unit code (1 none, 2 inch, 3 centimetre) and the image
    // description (empty when absent).
    static PixelSize fromTiff(float xResolution, float yResolution, int resolutionUnit,
                              const QString& description);
    // Whether description is ImageJ's, whose unit and spacing fromTiff()
    // reads. ImageJ writes it on the first page of a stack alone.
    static bool isImageJDescription(const QString& description);
    // From lengths, as OME-XML states them: the width and height of a pixel
    // and the spacing of the pages (0 for none) in unit ("µm", "inch",
    // "nm", ...). Not known unless both are positive and finite and unit
    // is not empty. Written as the resolution in pixels per unit: in
    // centimetres or inches for those units, with ImageJ's unit otherwise.
    static PixelSize fromLengths(double width, double height, const QString& unit, double spacing);

    bool isKnown() const { return !m_Unit.isEmpty(); }
    // The width and height of a pixel in unit(); 0 when not known.
    double width() const;
    double height() const;
    // "inch", "cm", or ImageJ's unit with micron written as "µm"; empty when
    // not known.
    QString unit() const { return m_Unit; }
    // The unit as ImageJ's description names it: ImageJ's own text when
    // the file had one ("micron"), else "inch" or "cm"; empty when not
    // known.
    QString imageJUnit() const;
    // The area of pixels pixels in unit() squared; 0 when not known.
    double area(quint64 pixels) const;
    // The size as a report row states it: width(), height() and unit() in
    // UTF-8.
    PixelCalibration calibration() const;

    // The distance between consecutive pages in unit(); 0 when the file
    // states none (or no pixel size).
    double spacing() const { return m_Spacing; }
    // The size a result made of pages of this input states (counted from 0
    // in the input, in the result's order): the spacing times the step
    // between them when they follow one another at one step, no spacing
    // otherwise (one page, pages out of order or at uneven steps).
    PixelSize ofPages(const QList<int>& pages) const;

    // The shortest decimal text of the width (height) whose reciprocal is
    // the resolution as stored ("0.3" where width() is 0.30000001192...),
    // so that a reader that converts it back finds the same tag; empty
    // when not known.
    QString widthText() const;
    QString heightText() const;

    // Sets the resolution tags of the directory being written; nothing
    // when the size is not known. The unit of ImageJ and the spacing go
    // into the image description, which TiffDescription writes.
    void writeTiffTags(TIFF* tiff) const;

    bool operator==(const PixelSize& other) const;

private:
    float m_XResolution = 0.0f;
    float m_YResolution = 0.0f;
    int m_ResolutionUnit = 0;
    // The unit as ImageJ wrote it ("micron"); empty when the TIFF unit
    // holds.
    QString m_ImageJUnit;
    QString m_Unit;
    double m_Spacing = 0.0;
};
