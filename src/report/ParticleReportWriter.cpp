/*
 * Writes particle rows as CSV or JSON text, and as a file in the format its suffix names. fields()
 * turns a row into one text per column, in the order in which columns() names them, and ReportText
 * joins these into a table. Names and values are matched by position alone, so a column must be
 * added to both functions at the same place. A table can be made at once by csv() or json(), or
 * from the texts of rowsText() put together by document().
 */
#include "report/ParticleReportWriter.h"

#include "report/AtomicFileWriter.h"
#include "report/ReportText.h"

namespace {

// The names of a summary's columns after their prefix, in the order of
// ParticleReportRow::Summary.
const char* const SummaryColumns[] = {"mean", "p10", "p25", "median", "p75", "p90"};
// This checks the number of names only; their order has to follow Percentiles by hand.
static_assert(sizeof SummaryColumns / sizeof SummaryColumns[0]
                  == 1 + ParticleReportRow::Percentiles.size(),
              "a column for the mean and for each percentile");

// Adds six fields whether or not there is a value, so that the columns after them keep their
// places.
void addSummary(const ParticleReportRow::Summary& summary, bool measured,
                const ReportText::Style& style, std::vector<std::string>* fields)
{
    fields->push_back(measured ? style.number(summary.mean) : style.none);
    for (const double value : summary.percentiles)
        fields->push_back(measured ? style.number(value) : style.none);
}

// Gives 16 fields for the row itself and then 6 for the size and 6 for the diameter, 28 in all, as
// many as columns() has names.
std::vector<std::string> fields(const ParticleReportRow& row, const ReportText::Style& style)
{
    const bool sized = !row.unit.empty();
    const bool volume = row.page == 0;
    std::vector<std::string> fields{style.text(row.file),
                                    volume ? style.none : std::to_string(row.page)};
    // The casts bring the int members and the 64-bit counts to one type, which a braced list in a
    // loop needs.
    for (const std::uint64_t whole :
         {std::uint64_t(row.width), std::uint64_t(row.height), std::uint64_t(row.depth),
          std::uint64_t(row.neighbourhood), std::uint64_t(row.classIndex), std::uint64_t(row.gray),
          row.minimumSize, row.regions, row.borderRegions, row.droppedRegions})
        fields.push_back(std::to_string(whole));
    for (const double length : {row.pixelWidth, row.pixelHeight})
        fields.push_back(sized ? style.number(length) : style.none);
    // A page keeps a pixelDepth of 0 even when its unit is known, so the unit alone does not
    // decide this field.
    fields.push_back(sized && row.pixelDepth > 0.0 ? style.number(row.pixelDepth) : style.none);
    fields.push_back(sized ? style.text(row.unit) : style.none);
    addSummary(row.size, row.measured(), style, &fields);
    addSummary(row.diameter, row.measured(), style, &fields);
    return fields;
}

} // namespace

std::vector<std::string> ParticleReportWriter::columns()
{
    std::vector<std::string> names{"file",        "page",           "width",
                                   "height",      "depth",          "neighbourhood",
                                   "class",       "gray",           "min_size",
                                   "regions",     "border_regions", "dropped_regions",
                                   "pixel_width", "pixel_height",   "pixel_depth",
                                   "unit"};
    // Yields size_mean to size_p90, then diameter_mean to diameter_p90, in the order of the two
    // addSummary() calls.
    for (const char* prefix : {"size_", "diameter_"}) {
        for (const char* name : SummaryColumns)
            names.push_back(prefix + std::string(name));
    }
    return names;
}

std::string ParticleReportWriter::csv(const std::vector<ParticleReportRow>& rows)
{
    return ReportText::csvTable(columns(), ReportText::fieldsOf(rows, ReportText::csv(), fields));
}

std::string ParticleReportWriter::json(const std::vector<ParticleReportRow>& rows)
{
    return ReportText::jsonTable(columns(), ReportText::fieldsOf(rows, ReportText::json(), fields));
}

std::string ParticleReportWriter::rowsText(ClassReportWriter::Format format,
                                           const std::vector<ParticleReportRow>& rows)
{
    // CSV rows carry no names, which document() adds once as the header; each JSON object repeats
    // the names as its keys.
    if (format == ClassReportWriter::Format::Csv)
        return ReportText::csvRows(ReportText::fieldsOf(rows, ReportText::csv(), fields));
    return ReportText::jsonRows(columns(), ReportText::fieldsOf(rows, ReportText::json(), fields));
}

void ParticleReportWriter::document(ClassReportWriter::Format format,
                                    const std::vector<std::string>& parts, std::string* out)
{
    // The format must be the one the parts were made in by rowsText(), as they are joined without
    // being looked into.
    if (format == ClassReportWriter::Format::Csv)
        ReportText::csvDocument(columns(), parts, out);
    else
        ReportText::jsonDocument(parts, out);
}

bool ParticleReportWriter::write(const std::string& fileName,
                                 const std::vector<ParticleReportRow>& rows, std::string* errorText)
{
    ClassReportWriter::Format format = ClassReportWriter::Format::Csv;
    // The suffix is settled before any text is made, so a name that is refused never reaches
    // AtomicFileWriter.
    if (!ClassReportWriter::formatOf(fileName, &format)) {
        *errorText = "a particle table is written as .csv or .json";
        return false;
    }
    return AtomicFileWriter::write(
        fileName, format == ClassReportWriter::Format::Csv ? csv(rows) : json(rows), errorText);
}
