#include "report/ClassCensus.h"

#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "kernel/GrayMapping.h"
#include "kernel/Random.h"

#include <cmath>
#include <limits>

QList<ClassReportRow> ClassCensus::count(const QString& file, int page, const unsigned char* input,
                                         const unsigned char* segmented, int width, int height,
                                         const SegmentationOutcome& outcome,
                                         const SegmentationParameters& parameters,
                                         const RangeMapping& mapping, const PixelSize& pixelSize,
                                         QStringList* warnings)
{
    const int classes = parameters.numberOfClasses;
    const ClassCounts counts = SegmentationKernel::countClasses(
        input, segmented, std::size_t(width) * std::size_t(height), classes);

    QList<ClassReportRow> rows;
    for (int l = 0; l < classes; ++l) {
        ClassReportRow row;
        row.file = file;
        row.page = page;
        row.width = width;
        row.height = height;
        row.classIndex = l;
        row.gray = SegmentationKernel::grayOfClass(l, classes);
        row.pixels = counts.pixels[std::size_t(l)];
        row.fraction = counts.total > 0 ? double(row.pixels) / double(counts.total) : 0.0;
        row.nonZeroFraction = counts.nonZeroTotal > 0
            ? double(counts.nonZeroPixels[std::size_t(l)]) / double(counts.nonZeroTotal)
            : std::numeric_limits<double>::quiet_NaN();
        const bool modelled = std::size_t(l) < outcome.means.size()
            && std::size_t(l) < outcome.variances.size();
        row.mean = modelled ? outcome.means[std::size_t(l)]
                            : std::numeric_limits<double>::quiet_NaN();
        row.variance = modelled ? outcome.variances[std::size_t(l)]
                                : std::numeric_limits<double>::quiet_NaN();
        row.parameters = parameters;
        row.seed = Random::DefaultSeed;
        row.hasRange = mapping.kind() != RangeMapping::Kind::Unmapped;
        row.rangeLow = mapping.low();
        row.rangeHigh = mapping.high();
        row.rawMean = mapping.rawValue(row.mean);
        row.rawSigma = mapping.rawSpread(std::sqrt(row.variance));
        if (pixelSize.isKnown()) {
            row.pixelWidth = pixelSize.width();
            row.pixelHeight = pixelSize.height();
            row.unit = pixelSize.unit();
            row.area = pixelSize.area(quint64(row.pixels));
        }
        rows.append(row);
    }
    for (const ClassWarning& warning :
         SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances)) {
        const QString text = QString::fromStdString(warning.text);
        if (warnings)
            warnings->append(text);
        for (const int c : warning.classes)
            rows[c].warnings.append(text);
    }
    return rows;
}
