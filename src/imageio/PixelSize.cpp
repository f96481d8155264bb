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
    if (!description.startsWith(QLatin1String("ImageJ=")))
        return {};
    const QString prefix = key + QLatin1Char('=');
    const QStringList lines = description.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

// A spacing that is no distance states none.
double spacingOf(double spacing)
{
    return spacing > 0.0 && std::isfinite(spacing) ? spacing : 0.0;
}

// ImageJ spells micrometres in several ways, escapes included.
QString displayedUnit(const QString& imageJ)
{
    if (imageJ == QLatin1String("micron") || imageJ == QLatin1String("um")
        || imageJ == QLatin1String("\\u00B5m") || imageJ == QStringLiteral("µm"))
        return QStringLiteral("µm");
    return imageJ;
}

} // namespace

PixelSize PixelSize::fromTiff(float xResolution, float yResolution, int resolutionUnit,
                              const QString& description)
{
    PixelSize size;
    if (!(xResolution > 0.0f) || !(yResolution > 0.0f) || !std::isfinite(xResolution)
        || !std::isfinite(yResolution))
        return size;
    const QString imageJ = imageJValue(description, QStringLiteral("unit"));
    if (!imageJ.isEmpty()) {
        if (imageJ == QLatin1String("pixel") || imageJ == QLatin1String("pixels"))
            return size;
        size.m_ImageJUnit = imageJ;
        size.m_Unit = displayedUnit(imageJ);
    } else if (resolutionUnit == RESUNIT_INCH) {
        size.m_Unit = QStringLiteral("inch");
    } else if (resolutionUnit == RESUNIT_CENTIMETER) {
        size.m_Unit = QStringLiteral("cm");
    } else {
        return size;
    }
    size.m_XResolution = xResolution;
    size.m_YResolution = yResolution;
    size.m_ResolutionUnit = resolutionUnit;
    size.m_Spacing = spacingOf(imageJValue(description, QStringLiteral("spacing")).toDouble());
    return size;
}

double PixelSize::width() const
{
    return isKnown() ? 1.0 / double(m_XResolution) : 0.0;
}

double PixelSize::height() const
{
    return isKnown() ? 1.0 / double(m_YResolution) : 0.0;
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

void PixelSize::writeTiffTags(TIFF* tiff) const
{
    if (!isKnown())
        return;
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, m_XResolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, m_YResolution);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(m_ResolutionUnit));
    if (!m_ImageJUnit.isEmpty()) {
        QByteArray description = QByteArrayLiteral("ImageJ=1.11a\nunit=") + m_ImageJUnit.toUtf8()
            + '\n';
        if (m_Spacing > 0.0)
            description += QByteArrayLiteral("spacing=")
                + QByteArray::number(m_Spacing, 'g', QLocale::FloatingPointShortest) + '\n';
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.constData());
    }
}

bool PixelSize::operator==(const PixelSize& other) const
{
    return m_XResolution == other.m_XResolution && m_YResolution == other.m_YResolution
        && m_ResolutionUnit == other.m_ResolutionUnit && m_ImageJUnit == other.m_ImageJUnit
        && m_Unit == other.m_Unit && m_Spacing == other.m_Spacing;
}
