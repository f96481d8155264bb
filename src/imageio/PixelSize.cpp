/*
 * Gathers a pixel size from TIFF tags, an ImageJ description or plain lengths into one value, and
 * gives it back as numbers, text and tags. Both factories start from an empty value and hand it
 * back unknown as soon as a check fails. A non-empty m_Unit is what marks a size as known, so it
 * is set only after the resolutions or lengths pass their checks. Widths and heights are not
 * stored: they are reciprocals of the float resolutions, computed on request.
 */
#include "imageio/PixelSize.h"

#include <QLocale>
#include <QStringList>

#include <tiffio.h>

#include <cmath>

namespace {

// ImageJ writes its description as lines of key=value after "ImageJ=";
// the value of key, or an empty text.
QString imageJValue(const QString& description, const QString& key)
{
    // A "unit=" line in another program's description must not count as a calibration.
    if (!PixelSize::isImageJDescription(description))
        return {};
    // With the equals sign in the prefix, "unit" cannot match a longer key such as "units=3".
    const QString prefix = key + QLatin1Char('=');
    const QStringList lines = description.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // The first line with the key wins; trimming also drops the carriage return of a CRLF line
        // end.
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

// ImageJ spells micrometres in several ways, escapes included.
QString displayedUnit(const QString& imageJ)
{
    // The third spelling is the escape as plain text, a backslash and the characters after it, not
    // the micro sign itself.
    if (imageJ == QLatin1String("micron") || imageJ == QLatin1String("um")
        || imageJ == QLatin1String("\\u00B5m") || imageJ == QStringLiteral("µm"))
        return QStringLiteral("µm");
    return imageJ;
}

// The unit the resolution tag names; empty for none.
QString tiffUnit(int resolutionUnit)
{
    if (resolutionUnit == RESUNIT_INCH)
        return QStringLiteral("inch");
    if (resolutionUnit == RESUNIT_CENTIMETER)
        return QStringLiteral("cm");
    return {};
}

// A spacing that is no distance states none.
double spacingOf(double spacing)
{
    return spacing > 0.0 && std::isfinite(spacing) ? spacing : 0.0;
}

// Tries one significant digit, then two and so on, and takes the first text whose reciprocal
// rounds to the same float. For 0.325 the one- and two-digit texts give other floats, and three
// digits give "0.325".
QString sizeText(float resolution)
{
    // Few digits suffice where the resolution came from a round size; the
    // float's own noise is not the size the user gave.
    const double size = 1.0 / double(resolution);
    for (int digits = 1; digits < 17; ++digits) {
        const QString text = QString::number(size, 'g', digits);
        if (float(1.0 / text.toDouble()) == resolution)
            return text;
    }
    // Reached when no text of up to 16 digits gives the float back; this form restores the double
    // exactly.
    return QString::number(size, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool PixelSize::isImageJDescription(const QString& description)
{
    return description.startsWith(QLatin1String("ImageJ="));
}

PixelSize PixelSize::fromTiff(float xResolution, float yResolution, int resolutionUnit,
                              const QString& description)
{
    PixelSize size;
    // The negated comparisons reject NaN along with zero and negative values, which a plain "<= 0"
    // would let through.
    if (!(xResolution > 0.0f) || !(yResolution > 0.0f) || !std::isfinite(xResolution)
        || !std::isfinite(yResolution))
        return size;
    const QString imageJ = imageJValue(description, QStringLiteral("unit"));
    if (!imageJ.isEmpty()) {
        // Returning before m_Unit is set leaves the size unknown, even when the resolution tag
        // names inches or centimetres.
        if (imageJ == QLatin1String("pixel") || imageJ == QLatin1String("pixels"))
            return size;
        // ImageJ's "cm" over a centimetre tag says what the tag says.
        if (imageJ != tiffUnit(resolutionUnit))
            size.m_ImageJUnit = imageJ;
        // For "micron" m_ImageJUnit keeps "micron" for writing, while m_Unit becomes "µm" for
        // display.
        size.m_Unit = displayedUnit(imageJ);
    } else {
        size.m_Unit = tiffUnit(resolutionUnit);
        if (size.m_Unit.isEmpty())
            return size;
    }
    size.m_XResolution = xResolution;
    size.m_YResolution = yResolution;
    size.m_ResolutionUnit = resolutionUnit;
    size.m_Spacing = spacingOf(imageJValue(description, QStringLiteral("spacing")).toDouble());
    return size;
}

PixelSize PixelSize::fromLengths(double width, double height, const QString& unit, double spacing)
{
    const bool sized = width > 0.0 && height > 0.0 && std::isfinite(width) && std::isfinite(height);
    if (!sized || unit.isEmpty())
        return {};
    PixelSize size;
    size.m_Unit = displayedUnit(unit);
    if (size.m_Unit == QLatin1String("cm")) {
        size.m_ResolutionUnit = RESUNIT_CENTIMETER;
    } else if (size.m_Unit == QLatin1String("inch")) {
        size.m_ResolutionUnit = RESUNIT_INCH;
    } else {
        // The tag has no code for such a unit, so the name must live in m_ImageJUnit; without it
        // imageJUnit() would come out empty.
        size.m_ResolutionUnit = RESUNIT_NONE;
        size.m_ImageJUnit = size.m_Unit == QStringLiteral("µm") ? QStringLiteral("micron")
                                                                : size.m_Unit;
    }
    // A width of 0.5 µm is stored as 2 pixels per µm.
    size.m_XResolution = float(1.0 / width);
    size.m_YResolution = float(1.0 / height);
    size.m_Spacing = spacingOf(spacing);
    return size;
}

double PixelSize::width() const
{
    // The test keeps an unknown size, whose resolution is 0, from being divided by.
    return isKnown() ? 1.0 / double(m_XResolution) : 0.0;
}

double PixelSize::height() const
{
    return isKnown() ? 1.0 / double(m_YResolution) : 0.0;
}

QString PixelSize::imageJUnit() const
{
    return m_ImageJUnit.isEmpty() ? tiffUnit(m_ResolutionUnit) : m_ImageJUnit;
}

double PixelSize::area(quint64 pixels) const
{
    return calibration().area(pixels);
}

PixelCalibration PixelSize::calibration() const
{
    PixelCalibration calibration;
    if (isKnown()) {
        calibration.width = width();
        calibration.height = height();
        calibration.unit = m_Unit.toStdString();
    }
    return calibration;
}

PixelSize PixelSize::ofPages(const QList<int>& pages) const
{
    // With a spacing of 0.3, pages 2, 4, 6 have step 2 and state 0.6. Pages 0, 1, 3 are uneven and
    // state 0, as do a single page, repeated pages and descending ones, whose step is not
    // positive.
    const int step = pages.size() > 1 ? pages[1] - pages[0] : 0;
    bool even = step > 0;
    for (qsizetype k = 1; k < pages.size(); ++k)
        even = even && pages[k] - pages[k - 1] == step;
    PixelSize size = *this;
    size.m_Spacing = even ? m_Spacing * step : 0.0;
    return size;
}

QString PixelSize::widthText() const
{
    return isKnown() ? sizeText(m_XResolution) : QString();
}

QString PixelSize::heightText() const
{
    return isKnown() ? sizeText(m_YResolution) : QString();
}

void PixelSize::writeTiffTags(TIFF* tiff) const
{
    if (!isKnown())
        return;
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, m_XResolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, m_YResolution);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(m_ResolutionUnit));
}

bool PixelSize::operator==(const PixelSize& other) const
{
    // The floats are compared exactly, and the ImageJ spelling counts: "um" and "micron" make two
    // different sizes though both display as "µm".
    return m_XResolution == other.m_XResolution && m_YResolution == other.m_YResolution
        && m_ResolutionUnit == other.m_ResolutionUnit && m_ImageJUnit == other.m_ImageJUnit
        && m_Unit == other.m_Unit && m_Spacing == other.m_Spacing;
}
