/*
 * Builds report rows, one per class, from pixel counts and the class model of a finished run. Both
 * entry points go through rowsOf(), which works out shares, model values and areas from one set of
 * counts, and addWarnings(), which attaches the run's warnings to the classes they concern. For a
 * volume the pages are counted one at a time and summed, so the volume's rows come from the same
 * counts as the pages' rows; markVolumeRun() then adds what a volume run alone has.
 */
#include "report/ClassCensus.h"

#include "kernel/ClassCounts.h"
#include "kernel/ClassWarnings.h"
#include "kernel/GrayMapping.h"
#include "kernel/Random.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// What the rows of one census share.
struct Census
{
    // References, so a Census must not outlive the arguments it was made from; the temporary one
    // in count() lasts until rowsOf() has returned.
    const std::string& file;
    const SegmentationOutcome& outcome;
    const SegmentationParameters& parameters;
    const RangeMapping& mapping;
    const PixelCalibration& calibration;
};

// The rows of counts over depth pages of width x height.
std::vector<ClassReportRow> rowsOf(const Census& census, const ClassCounts& counts, int page,
                                   int width, int height, int depth)
{
    const SegmentationOutcome& outcome = census.outcome;
    const RangeMapping& mapping = census.mapping;
    const PixelCalibration& calibration = census.calibration;
    const int classes = census.parameters.numberOfClasses;
    std::vector<ClassReportRow> rows;
    // A negative number of classes would turn into a huge size here; it gives no rows instead.
    rows.reserve(std::size_t(std::max(classes, 0)));
    for (int l = 0; l < classes; ++l) {
        ClassReportRow row;
        row.file = census.file;
        row.page = page;
        row.width = width;
        row.height = height;
        row.depth = depth;
        row.classIndex = l;
        row.gray = SegmentationKernel::grayOfClass(l, classes);
        row.pixels = counts.pixels[std::size_t(l)];
        // The share of the counted pixels, 0 when nothing was counted: 50 of 200 pixels give 0.25.
        row.fraction = counts.total > 0 ? double(row.pixels) / double(counts.total) : 0.0;
        // Without a nonzero input pixel this share is undefined, which NaN keeps apart from a real
        // share of 0.
        row.nonZeroFraction = counts.nonZeroTotal > 0
            ? double(counts.nonZeroPixels[std::size_t(l)]) / double(counts.nonZeroTotal)
            : std::numeric_limits<double>::quiet_NaN();
        // The model may hold fewer classes than the parameters ask for; a class beyond either
        // vector gets NaN instead of a read past the end.
        const bool modelled = std::size_t(l) < outcome.means.size()
            && std::size_t(l) < outcome.variances.size();
        row.mean = modelled ? outcome.means[std::size_t(l)]
                            : std::numeric_limits<double>::quiet_NaN();
        row.variance = modelled ? outcome.variances[std::size_t(l)]
                                : std::numeric_limits<double>::quiet_NaN();
        row.parameters = census.parameters;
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
        // The variance is in squared gray values, so its root is taken before the spread is mapped
        // back.
        row.rawSigma = described ? mapping.rawSpread(std::sqrt(row.variance))
                                 : std::numeric_limits<double>::quiet_NaN();
        // Without a known pixel size the row keeps its default size, unit and area.
        if (calibration.isKnown()) {
            row.pixelWidth = calibration.width;
            row.pixelHeight = calibration.height;
            row.unit = calibration.unit;
            // A class's area summed over the pages of a volume measures
            // nothing of it.
            row.area = page > 0 ? calibration.area(std::uint64_t(row.pixels)) : 0.0;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// The run's warnings of counts, into the rows of their classes and warnings.
void addWarnings(const ClassCounts& counts, const SegmentationOutcome& outcome,
                 std::vector<ClassReportRow>& rows, std::vector<std::string>* warnings)
{
    // A warning's class numbers index rows directly, so rows must be a single block starting at
    // class 0. In the joined rows of several pages, class 2 would always land on the first page.
    for (const ClassWarning& warning :
         SegmentationKernel::checkClasses(counts, outcome.means, outcome.variances)) {
        if (warnings)
            warnings->push_back(warning.text);
        for (const int c : warning.classes)
            rows[std::size_t(c)].warnings.push_back(warning.text);
    }
}

// Adds the settings of the volume run to rows that rowsOf() has already filled. Page 0 marks a row
// of the whole volume, and such a row alone gets a volume computed from its pixel count.
void markVolumeRun(std::vector<ClassReportRow>& rows, const ClassCensus::VolumeRun& run,
                   const PixelCalibration& calibration)
{
    // The spacing is in the calibration's unit, so it means nothing without one and counts as
    // unknown (0).
    const double spacing = calibration.isKnown() ? run.pageSpacing : 0.0;
    for (ClassReportRow& row : rows) {
        row.volumeRun = true;
        row.neighbourhood = run.neighbourhood;
        row.outOfPlaneWeight = run.outOfPlaneWeight;
        row.pixelDepth = spacing;
        if (row.page == 0)
            row.volume = calibration.volume(std::uint64_t(row.pixels), spacing);
    }
}

// The size of sum sets the range, so sum must be sized and zeroed beforehand and counts must have
// at least as many classes.
void add(ClassCounts& sum, const ClassCounts& counts)
{
    for (std::size_t l = 0; l < sum.pixels.size(); ++l) {
        sum.pixels[l] += counts.pixels[l];
        sum.nonZeroPixels[l] += counts.nonZeroPixels[l];
    }
    sum.total += counts.total;
    sum.nonZeroTotal += counts.nonZeroTotal;
}

} // namespace

std::vector<ClassReportRow>
ClassCensus::count(const std::string& file, int page, const unsigned char* input,
                   const unsigned char* segmented, int width, int height,
                   const SegmentationOutcome& outcome, const SegmentationParameters& parameters,
                   const RangeMapping& mapping, const PixelCalibration& calibration,
                   std::vector<std::string>* warnings)
{
    // The run's own counts are taken when their number of classes matches; otherwise both images
    // are read again.
    const int classes = parameters.numberOfClasses;
    // A run counts its classes as it writes its result; a model given
    // without them gets them counted here.
    const ClassCounts counts = outcome.classCounts.numberOfClasses() == classes
        ? outcome.classCounts
        : SegmentationKernel::countClasses(input, segmented,
                                           std::size_t(width) * std::size_t(height), classes);
    std::vector<ClassReportRow> rows = rowsOf({file, outcome, parameters, mapping, calibration},
                                              counts, page, width, height, 1);
    addWarnings(counts, outcome, rows, warnings);
    return rows;
}

ClassCensus::VolumeRows ClassCensus::countVolume(
    const std::string& file, const std::vector<int>& pages, const unsigned char* input,
    const unsigned char* segmented, int width, int height, const SegmentationOutcome& outcome,
    const SegmentationParameters& parameters, const VolumeRun& run, const RangeMapping& mapping,
    const PixelCalibration& calibration, std::vector<std::string>* warnings)
{
    const Census census{file, outcome, parameters, mapping, calibration};
    // Widened before multiplying: 50000 x 50000 pixels would overflow a 32-bit int.
    const std::size_t pagePixels = std::size_t(width) * std::size_t(height);
    VolumeRows rows;
    ClassCounts sum;
    // One zero per class before the first add(), which does not grow the vectors; with no pages
    // the volume's rows still exist, with zero pixels.
    sum.pixels.assign(std::size_t(std::max(parameters.numberOfClasses, 0)), 0);
    sum.nonZeroPixels = sum.pixels;
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // Pages lie back to back, so page k starts k * pagePixels bytes in: with 100 x 50 pixels
        // the third starts at byte 10000. The offset follows the position in pages, not the page
        // number stored there.
        const ClassCounts counts =
            SegmentationKernel::countClasses(input + k * pagePixels, segmented + k * pagePixels,
                                             pagePixels, parameters.numberOfClasses);
        const std::vector<ClassReportRow> page = rowsOf(census, counts, pages[k], width, height, 1);
        rows.pages.insert(rows.pages.end(), page.begin(), page.end());
        add(sum, counts);
    }
    // Page 0 makes these the volume's rows: rowsOf() leaves their area at 0 and markVolumeRun()
    // gives them a volume. Their shares are of the pixels of all pages together.
    rows.volume = rowsOf(census, sum, 0, width, height, int(pages.size()));
    // Checked on the sum, so a class missing from one page but present in another is not judged by
    // that page.
    addWarnings(sum, outcome, rows.volume, warnings);
    markVolumeRun(rows.volume, run, calibration);
    markVolumeRun(rows.pages, run, calibration);
    return rows;
}
