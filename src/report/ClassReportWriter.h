#pragma once

#include "report/ClassReportRow.h"

#include <string>
#include <vector>

// The per-class report as CSV or JSON, chosen by the file's suffix.
//
// CSV: a header line and one line per row, fields separated by commas; a
// field with a comma, a quote, a line break or a leading or trailing space
// is quoted, its quotes doubled; a row's warnings share the last field,
// separated by " | ". JSON: an array of one object per row with the same
// keys, the warnings as an array of strings. Texts are written as the
// rows hold them, in UTF-8. Numbers are written in the C locale, as the
// shortest text that reads back to the same value. A value that is not a
// number (the share of non-zero pixels of an all-zero page, the variance of
// a class that lost all its pixels) is written as nan or inf in CSV and as
// null in JSON. A field that has no value (the range of 8-bit input, the
// pixel size of an input that states none) is empty in CSV and null in
// JSON.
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

    // Writes rows to fileName (a path in the file system's own encoding) in
    // the format of its suffix, by AtomicFileWriter's rule: the file that
    // was there is replaced only when every byte reached the new one. False
    // with errorText on failure.
    static bool write(const std::string& fileName, const std::vector<ClassReportRow>& rows,
                      std::string* errorText);
};
