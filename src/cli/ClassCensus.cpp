/*
 * Builds one report row per class from a segmented page and the input it came from. A single pass
 * over the pixels counts them by their gray value in the result, once for all pixels and once for
 * those whose input is not zero. Each class then finds its counts through the gray it is written
 * as, so the gray rule here must match the one that wrote the image. Model values, range and
 * physical size are added to the same row.
 */
#include "cli/ClassCensus.h"

#include "kernel/Random.h"

#include <array>
#include <cmath>
#include <limits>

namespace {

// The gray value a class is written as, by the same rule as the run's
// final mapping.
int grayOfClass(int classIndex, int numberOfClasses)
{
    // Integer division rounds down: 3 classes give 0, 127 and 255. A single class gets 0, which
    // also avoids dividing by zero.
    return numberOfClasses > 1 ? classIndex * 255 / (numberOfClasses - 1) : 0;
}

} // namespace

QList<ClassReportRow> ClassCensus::count(const QString& file, int page, const unsigned char* input,
                                         const unsigned char* segmented, int width, int height,
                                         const SegmentationOutcome& outcome,
                                         const SegmentationParameters& parameters,
                                         const RangeMapping& mapping, const PixelSize& pixelSize)
{
    std::array<std::int64_t, 256> all{};
    std::array<std::int64_t, 256> nonZero{};
    // Widened before multiplying, so the product of a large image does not overflow int.
    const std::int64_t total = std::int64_t(width) * height;
    std::int64_t nonZeroTotal = 0;
    for (std::int64_t i = 0; i < total; ++i) {
        ++all[segmented[i]];
        if (input[i] != 0) {
            ++nonZero[segmented[i]];
            ++nonZeroTotal;
        }
    }

    QList<ClassReportRow> rows;
    const int classes = parameters.numberOfClasses;
    for (int l = 0; l < classes; ++l) {
        ClassReportRow row;
        row.file = file;
        row.page = page;
        row.width = width;
        row.height = height;
        row.classIndex = l;
        row.gray = grayOfClass(l, classes);
        row.pixels = all[std::size_t(row.gray)];
        // With 50 of 200 pixels in the class this is 0.25; if 40 of those 50 are among 100 nonzero
        // input pixels, the next fraction is 0.4. An input of zeros only makes that one NaN, not
        // 0.
        row.fraction = total > 0 ? double(row.pixels) / double(total) : 0.0;
        row.nonZeroFraction = nonZeroTotal > 0
            ? double(nonZero[std::size_t(row.gray)]) / double(nonZeroTotal)
            : std::numeric_limits<double>::quiet_NaN();
        // A class beyond the end of either vector still gets its row and counts, with NaN for mean
        // and variance.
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
        // The root turns variance into standard deviation first, 16 into 4; a NaN variance stays
        // NaN through it.
        row.rawSigma = mapping.rawSpread(std::sqrt(row.variance));
        if (pixelSize.isKnown()) {
            row.pixelWidth = pixelSize.width();
            row.pixelHeight = pixelSize.height();
            row.unit = pixelSize.unit();
            row.area = pixelSize.area(quint64(row.pixels));
        }
        rows.append(row);
    }
    return rows;
}
