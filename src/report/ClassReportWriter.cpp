/*
 * Turns rows of per-class results into CSV or JSON text and puts that text into a file. For each
 * row fields() makes one list of finished texts, and the style it is given settles how a number, a
 * text, a list and a missing value look, so both formats share one list of fields. rowsText()
 * joins the lists of some rows, document() makes a whole report of such parts, and csv(), json()
 * and write() build on these two.
 */
#include "report/ClassReportWriter.h"

#include "kernel/ParameterTable.h"
#include "report/AtomicFileWriter.h"
#include "report/ReadableArea.h"
#include "report/ReportText.h"

#include <cmath>
#include <cstddef>

namespace {

// Names and values are matched by position alone: a column added, moved or removed here needs the
// same change at the same place in the list that fields() returns.
const char* const Columns[] = {"file",
                               "page",
                               "width",
                               "height",
                               "class",
                               "gray",
                               "pixels",
                               "fraction",
                               "nonzero_fraction",
                               "mean",
                               "variance",
                               "beta",
                               "gamma",
                               "em",
                               "mpm",
                               "classes",
                               "seed",
                               "range_low",
                               "range_high",
                               "raw_mean",
                               "raw_sigma",
                               "pixel_width",
                               "pixel_height",
                               "unit",
                               "area",
                               "area_unit",
                               "area_in_unit",
                               "warnings",
                               "auto",
                               "criterion",
                               "depth",
                               "neighbourhood",
                               "z_weight",
                               "pixel_depth",
                               "volume"};
constexpr std::size_t ColumnCount = sizeof Columns / sizeof Columns[0];

const std::vector<std::string>& columnNames()
{
    // Built at the first call and shared by later ones, so formatting rows does not build the
    // strings again.
    static const std::vector<std::string> names(Columns, Columns + ColumnCount);
    return names;
}

// The fields of row in the order of Columns, in style.
std::vector<std::string> fields(const ClassReportRow& row, const ReportText::Style& style)
{
    const auto number = style.number;
    const auto text = style.text;
    const auto texts = style.texts;
    const std::string& none = style.none;
    const SegmentationParameters& p = row.parameters;
    const bool sized = !row.unit.empty();
    const bool volume = row.page == 0;
    const bool paged = sized && !volume;
    // These conditions decide which size columns are filled. With unit "mm" and pixelDepth 0.5, a
    // volume's row (page 0) gets pixel_depth and volume but no area; a page's row of the same run
    // gets pixel_depth and its area but no volume.
    const bool deep = sized && row.pixelDepth > 0.0;
    const bool modelled = row.hasModel();
    // Worked out for every row but used only when paged holds. Each side is widened before the
    // product, since a page of 50000 x 50000 has 2500000000 pixels, more than a 32-bit int holds.
    const ReadableArea readable = ReadableArea::of(
        std::uint64_t(row.pixels), std::uint64_t(row.width) * std::uint64_t(row.height),
        {row.pixelWidth, row.pixelHeight, row.unit});
    // nonZeroFraction may be NaN and goes to the style's number as it is, so its form is settled
    // there; criterion is tested here instead. beta and gamma take the same text in both formats.
    return {text(row.file),
            volume ? none : std::to_string(row.page),
            std::to_string(row.width),
            std::to_string(row.height),
            std::to_string(row.classIndex),
            std::to_string(row.gray),
            std::to_string(row.pixels),
            number(row.fraction),
            number(row.nonZeroFraction),
            modelled ? number(row.mean) : none,
            modelled ? number(row.variance) : none,
            ReportText::shortest(p.beta),
            ReportText::shortest(p.gamma),
            std::to_string(p.emIterations),
            std::to_string(p.mpmIterations),
            std::to_string(p.numberOfClasses),
            std::to_string(row.seed),
            row.hasRange ? std::to_string(row.rangeLow) : none,
            row.hasRange ? std::to_string(row.rangeHigh) : none,
            modelled ? number(row.rawMean) : none,
            modelled ? number(row.rawSigma) : none,
            sized ? number(row.pixelWidth) : none,
            sized ? number(row.pixelHeight) : none,
            sized ? text(row.unit) : none,
            paged ? number(row.area) : none,
            paged ? text(readable.unit) : none,
            paged ? number(readable.value) : none,
            texts(row.warnings),
            texts(ParameterTable::automaticNames(p)),
            std::isfinite(row.criterion) ? number(row.criterion) : none,
            std::to_string(row.depth),
            std::to_string(row.neighbourhood),
            row.volumeRun ? number(row.outOfPlaneWeight) : none,
            deep ? number(row.pixelDepth) : none,
            deep && volume ? number(row.volume) : none};
}

// The suffix of the last component of fileName, in lower case (ASCII).
std::string suffixOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.find_last_of('.');
    // A dot before the last component belongs to a directory: in "runs.csv/out" the dot is at 4
    // and the component starts at 9, so there is no suffix.
    if (dot == std::string::npos || dot < start)
        return {};
    std::string suffix = fileName.substr(dot + 1);
    for (char& c : suffix) {
        // Only ASCII letters change, whatever the locale; the bytes of other UTF-8 characters stay
        // as they are.
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return suffix;
}

} // namespace

// On false, format keeps the value it had.
bool ClassReportWriter::formatOf(const std::string& fileName, Format* format)
{
    const std::string suffix = suffixOf(fileName);
    if (suffix == "csv")
        *format = Format::Csv;
    else if (suffix == "json")
        *format = Format::Json;
    else
        return false;
    return true;
}

std::string ClassReportWriter::rowsText(Format format, const std::vector<ClassReportRow>& rows)
{
    // CSV rows carry no names, as document() adds the header once; JSON needs the names here, for
    // the keys of each object.
    if (format == Format::Csv)
        return ReportText::csvRows(ReportText::fieldsOf(rows, ReportText::csv(), fields));
    return ReportText::jsonRows(columnNames(),
                                ReportText::fieldsOf(rows, ReportText::json(), fields));
}

// The parts must come from rowsText() in the same format, because they are joined as finished text
// and not formatted again.
void ClassReportWriter::document(Format format, const std::vector<std::string>& parts,
                                 std::string* out)
{
    if (format == Format::Csv)
        ReportText::csvDocument(columnNames(), parts, out);
    else
        ReportText::jsonDocument(parts, out);
}

std::string ClassReportWriter::csv(const std::vector<ClassReportRow>& rows)
{
    std::string out;
    document(Format::Csv, {rowsText(Format::Csv, rows)}, &out);
    return out;
}

std::string ClassReportWriter::json(const std::vector<ClassReportRow>& rows)
{
    std::string out;
    document(Format::Json, {rowsText(Format::Json, rows)}, &out);
    return out;
}

bool ClassReportWriter::write(const std::string& fileName, const std::vector<ClassReportRow>& rows,
                              std::string* errorText)
{
    Format format = Format::Csv;
    // Tested before any row is formatted or the file is touched, so an unknown suffix leaves an
    // existing file as it was.
    if (!formatOf(fileName, &format)) {
        *errorText = "a report is written as .csv or .json";
        return false;
    }
    return AtomicFileWriter::write(fileName, format == Format::Csv ? csv(rows) : json(rows),
                                   errorText);
}
