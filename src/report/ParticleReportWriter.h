#pragma once

#include "report/ClassReportWriter.h"
#include "report/ParticleReportRow.h"

#include <string>
#include <vector>

// The particle table as CSV or JSON, chosen by the file's suffix as for
// the class report (ClassReportWriter::formatOf), written by the same rules
// (ReportText): one row per input, page (or volume) and class, with the
// columns
//
//   file, page, width, height, depth, neighbourhood, class, gray, min_size,
//   regions, border_regions, dropped_regions, pixel_width, pixel_height,
//   pixel_depth, unit, size_mean, size_p10, size_p25, size_median,
//   size_p75, size_p90, diameter_mean, diameter_p10, diameter_p25,
//   diameter_median, diameter_p75, diameter_p90
//
// page has no value for a volume; pixel_width, pixel_height and unit none
// when the sizes are in pixels, pixel_depth none but for a volume measured
// in unit; the size and diameter columns none when no region is measured
// (ParticleReportRow::measured).
class ParticleReportWriter final
{
public:
    ParticleReportWriter() = delete;

    static std::vector<std::string> columns();

    static std::string csv(const std::vector<ParticleReportRow>& rows);
    static std::string json(const std::vector<ParticleReportRow>& rows);

    // A table in parts, as ClassReportWriter::rowsText() and document()
    // make the class report: the text of some rows, and the table of such
    // texts into out.
    static std::string rowsText(ClassReportWriter::Format format,
                                const std::vector<ParticleReportRow>& rows);
    static void document(ClassReportWriter::Format format, const std::vector<std::string>& parts,
                         std::string* out);

    // Writes rows to fileName (a path in the file system's own encoding) in
    // the format of its suffix, by AtomicFileWriter's rule: the file that
    // was there is replaced only when every byte reached the new one. False
    // with errorText on failure.
    static bool write(const std::string& fileName, const std::vector<ParticleReportRow>& rows,
                      std::string* errorText);
};
