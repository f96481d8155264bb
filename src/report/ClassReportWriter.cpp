#include "report/ClassReportWriter.h"

#include "report/AtomicFileWriter.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

const char* const Columns[] = {"file",        "page",         "width",
                               "height",      "class",        "gray",
                               "pixels",      "fraction",     "nonzero_fraction",
                               "mean",        "variance",     "beta",
                               "gamma",       "em",           "mpm",
                               "classes",     "seed",         "range_low",
                               "range_high",  "raw_mean",     "raw_sigma",
                               "pixel_width", "pixel_height", "unit",
                               "area",        "warnings"};
constexpr std::size_t ColumnCount = sizeof Columns / sizeof Columns[0];

// The shortest text that reads back as value, in the C locale.
template <typename Number> std::string shortest(Number value)
{
    char text[64];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

std::string csvNumber(double value)
{
    return std::isfinite(value) ? shortest(value) : std::string();
}

std::string jsonNumber(double value)
{
    return std::isfinite(value) ? shortest(value) : "null";
}

std::string csvText(const std::string& text)
{
    const bool quoted = text.find_first_of(",\"\n\r") != std::string::npos
        || (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quoted)
        return text;
    std::string field("\"");
    for (const char c : text) {
        if (c == '"')
            field += '"';
        field += c;
    }
    return field + '"';
}

std::string jsonText(const std::string& text)
{
    std::string quoted("\"");
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            quoted += escape;
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

std::string joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}

// Several warnings share one CSV field.
std::string csvTexts(const std::vector<std::string>& texts)
{
    return csvText(joined(texts, " | "));
}

std::string jsonTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.push_back(jsonText(text));
    return '[' + joined(items, ", ") + ']';
}

// The fields of row in the order of Columns, numbers through number, texts
// through text, the warnings through texts; empty through none.
std::vector<std::string>
fields(const ClassReportRow& row, const std::function<std::string(double)>& number,
       const std::function<std::string(const std::string&)>& text,
       const std::function<std::string(const std::vector<std::string>&)>& texts,
       const std::string& none)
{
    const SegmentationParameters& p = row.parameters;
    const bool sized = !row.unit.empty();
    const bool modelled = row.hasModel();
    return {text(row.file),
            std::to_string(row.page),
            std::to_string(row.width),
            std::to_string(row.height),
            std::to_string(row.classIndex),
            std::to_string(row.gray),
            std::to_string(row.pixels),
            number(row.fraction),
            number(row.nonZeroFraction),
            modelled ? number(row.mean) : none,
            modelled ? number(row.variance) : none,
            shortest(p.beta),
            shortest(p.gamma),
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
            sized ? number(row.area) : none,
            texts(row.warnings)};
}

// The suffix of the last component of fileName, in lower case (ASCII).
std::string suffixOf(const std::string& fileName)
{
    const std::size_t slash = fileName.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || dot < start)
        return {};
    std::string suffix = fileName.substr(dot + 1);
    for (char& c : suffix) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return suffix;
}

} // namespace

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
    std::vector<std::string> lines;
    lines.reserve(rows.size());
    for (const ClassReportRow& row : rows) {
        if (format == Format::Csv) {
            lines.push_back(joined(fields(row, csvNumber, csvText, csvTexts, std::string()), ","));
            continue;
        }
        const std::vector<std::string> values = fields(row, jsonNumber, jsonText, jsonTexts,
                                                       "null");
        std::vector<std::string> members;
        members.reserve(values.size());
        for (std::size_t c = 0; c < values.size(); ++c)
            members.push_back('"' + std::string(Columns[c]) + "\": " + values[c]);
        lines.push_back("  {" + joined(members, ", ") + '}');
    }
    return format == Format::Csv ? (lines.empty() ? std::string() : joined(lines, "\n") + '\n')
                                 : joined(lines, ",\n");
}

void ClassReportWriter::document(Format format, const std::vector<std::string>& parts,
                                 std::string* out)
{
    out->clear();
    if (format == Format::Csv) {
        *out += joined(std::vector<std::string>(Columns, Columns + ColumnCount), ",") + '\n';
        for (const std::string& part : parts)
            *out += part;
        return;
    }
    bool first = true;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        *out += first ? "[\n" : ",\n";
        *out += part;
        first = false;
    }
    *out += first ? "[]\n" : "\n]\n";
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
    if (!formatOf(fileName, &format)) {
        *errorText = "a report is written as .csv or .json";
        return false;
    }
    return AtomicFileWriter::write(fileName, format == Format::Csv ? csv(rows) : json(rows),
                                   errorText);
}
