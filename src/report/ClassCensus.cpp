#include "report/ClassCensus.h"

#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "kernel/GrayMapping.h"
#include "kernel/Random.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::vector<ClassReportRow>
ClassCensus::count(const std::string& file, int page, const unsigned char* input,
                   const unsigned char* segmented, int width, int height,
                   const SegmentationOutcome& outcome, const SegmentationParameters& parameters,
                   const RangeMapping& mapping, const PixelCalibration& calibration,
                   std::vector<std::string>* warnings)
{
    const int classes = parameters.numberOfClasses;
    // A run counts its classes as it writes its result; a model given
    // without them gets them counted here.
    const ClassCounts counts = outcome.classCounts.numberOfClasses() == classes
        ? outcome.classCounts
        : SegmentationKernel::countClasses(input, segmented,
                                           std::size_t(width) * std::size_t(height), classes);

    std::vector<ClassReportRow> rows;
    rows.reserve(std::size_t(std::max(classes, 0)));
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
        // The mapping's inverse of a model that describes no pixel would
        // make up values below the window (low - (high - low) / 254 for a
        // mean of 0) or nonsense.
        const bool described = row.hasModel();
        row.rawMean = described ? mapping.rawValue(row.mean)
                                : std::numeric_limits<double>::quiet_NaN();
        row.rawSigma = described ? mapping.rawSpread(std::sqrt(row.variance))
                                 : std::numeric_limits<double>::quiet_NaN();
        if (calibration.isKnown()) {
            row.pixelWidth = calibration.width;
            row.pixelHeight = calibration.height;
            row.unit = calibration.unit;
            row.area = calibration.area(std::uint64_t(row.pixels));
        }
        rows.push_back(std::move(row));
    }
    for (const ClassWarning& warning :
         SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances)) {
        if (warnings)
            warnings->push_back(warning.text);
        for (const int c : warning.classes)
            rows[std::size_t(c)].warnings.push_back(warning.text);
    }
    return rows;
}
