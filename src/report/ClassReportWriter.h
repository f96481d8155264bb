#pragma once

#include "report/ClassReportRow.h"

#include <string>
#include <vector>

// The per-class report as CSV or JSON, chosen by the file's suffix.
//
// CSV: a header line and one line per row, fields separated by commas; a
// field with a comma, a quote, a line break or a leading or trailing space
// is quoted, its quotes doubled; a row's warnings share the field
// warnings, separated by " | ". JSON: an array of one object per row with the same
// keys, the warnings as an array of strings. Texts are written as the
// rows hold them, in UTF-8. Numbers are written in the C locale, as the
// shortest text that reads back to the same value. A field that has no
// value is empty in CSV and null in JSON: the range of 8-bit input, the
// pixel size of an input that states none, the share of non-zero pixels on
// a page whose input is all 0, and the mean, variance, raw mean and raw
// sigma of a class without a model (ClassReportRow::hasModel), and the
// criterion of a run whose parameters were all given. No other number can
// be other than finite.
// The columns area_unit and area_in_unit give each class's area as the
// window's class table shows it (ReadableArea), beside the raw area in the
// square of the pixel size's own unit. The column auto names the parameters
// that were chosen from the image (as several texts: none for a run of
// given values); beta, em and classes are then the chosen values.
// The row of a volume has no page and no area; its depth is its number of
// pages, and its volume, in the unit cubed, is known when the pixel size
// and the page spacing (pixel_depth) are. The rows of a volume run, the
// volume's and its pages', give the run's neighbourhood (6, 18 or 26) and
// out-of-plane weight (z_weight); a page run's give the neighbourhood 8
// and no weight. These five columns follow the others, so that every
// column keeps the place it always had.
class ClassReportWriter final
{
public:
    enum class Format {
        Csv,
        Json
    };

    ClassReportWriter() = delete;

    // The format of fileName by its suffix (.csv, .json, in any case);
    // false when it has neither.
    static bool formatOf(const std::string& fileName, Format* format);

    static std::string csv(const std::vector<ClassReportRow>& rows);
    static std::string json(const std::vector<ClassReportRow>& rows);

    // A report in parts, for one that is rewritten as rows come in without
    // formatting the earlier rows again: rowsText() of some rows, and
    // document() of such texts into out (replacing what it held, keeping
    // its capacity), which is the report of all their rows in the order of
    // the parts (csv() and json() are the report of one part).
    static std::string rowsText(Format format, const std::vector<ClassReportRow>& rows);
    static void document(Format format, const std::vector<std::string>& parts, std::string* out);

    // Writes rows to fileName (a path in the file system's own encoding) in
    // the format of its suffix, by AtomicFileWriter's rule: the file that
    // was there is replaced only when every byte reached the new one. False
    // with errorText on failure.
    static bool write(const std::string& fileName, const std::vector<ClassReportRow>& rows,
                      std::string* errorText);
};
