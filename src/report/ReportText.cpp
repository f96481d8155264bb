/*
 * Turns values into CSV or JSON field texts and joins those into tables. A Style bundles the field
 * functions of one format, so that the code listing a row's fields need not know which format it
 * writes. Tables are built in layers: csvRows() and jsonRows() make the text of some rows,
 * csvDocument() and jsonDocument() put such texts into a whole, and csvTable() and jsonTable() are
 * the case of a single part. The table functions take fields as already written in their format
 * and do not escape them again.
 */
#include "report/ReportText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// std::to_chars without a precision gives the shortest text that reads back in the same type, so
// the type matters: 0.1f gives 0.1 as a float, but 0.10000000149011612 once widened to double.
template <typename Number> std::string shortestOf(Number value)
{
    // The shortest form of a double needs about 24 characters at most, so the conversion fits.
    char text[64];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return std::string(text, end.ptr);
}

} // namespace

const ReportText::Style& ReportText::csv()
{
    // Made on the first call and kept until the program ends, so the reference stays valid. The
    // empty last member is the same text csvNumber() gives for a value that is not finite.
    static const Style style{csvNumber, csvText, csvTexts, std::string()};
    return style;
}

const ReportText::Style& ReportText::json()
{
    static const Style style{jsonNumber, jsonText, jsonTexts, "null"};
    return style;
}

std::string ReportText::shortest(double value)
{
    return shortestOf(value);
}

std::string ReportText::shortest(float value)
{
    return shortestOf(value);
}

std::string ReportText::csvNumber(double value)
{
    return std::isfinite(value) ? shortest(value) : std::string();
}

std::string ReportText::jsonNumber(double value)
{
    return std::isfinite(value) ? shortest(value) : "null";
}

std::string ReportText::csvText(const std::string& text)
{
    // For example, say "hi" becomes "say ""hi""".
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

std::string ReportText::jsonText(const std::string& text)
{
    std::string quoted("\"");
    for (const char c : text) {
        // Bytes of a multi-byte UTF-8 character are 0x80 and above; as a signed char they would be
        // negative and be taken for control characters below.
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

std::string ReportText::csvTexts(const std::vector<std::string>& texts)
{
    return csvText(joined(texts, " | "));
}

std::string ReportText::jsonTexts(const std::vector<std::string>& texts)
{
    std::vector<std::string> items;
    items.reserve(texts.size());
    for (const std::string& text : texts)
        items.push_back(jsonText(text));
    return '[' + joined(items, ", ") + ']';
}

std::string ReportText::csvTable(const std::vector<std::string>& columns,
                                 const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    csvDocument(columns, {csvRows(rows)}, &out);
    return out;
}

std::string ReportText::jsonTable(const std::vector<std::string>& columns,
                                  const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    jsonDocument({jsonRows(columns, rows)}, &out);
    return out;
}

std::string ReportText::csvRows(const std::vector<std::vector<std::string>>& rows)
{
    std::string out;
    for (const std::vector<std::string>& fields : rows)
        out += joined(fields, ",") + '\n';
    return out;
}

std::string ReportText::jsonRows(const std::vector<std::string>& columns,
                                 const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::string> objects;
    objects.reserve(rows.size());
    for (const std::vector<std::string>& values : rows) {
        std::vector<std::string> members;
        members.reserve(values.size());
        // Stops at the shorter of the two lists, so neither is read past its end.
        for (std::size_t c = 0; c < values.size() && c < columns.size(); ++c)
            members.push_back(jsonText(columns[c]) + ": " + values[c]);
        objects.push_back("  {" + joined(members, ", ") + '}');
    }
    return joined(objects, ",\n");
}

void ReportText::csvDocument(const std::vector<std::string>& columns,
                             const std::vector<std::string>& parts, std::string* out)
{
    // out must not be one of parts, since it is emptied before they are read.
    out->clear();
    *out += joined(columns, ",") + '\n';
    for (const std::string& part : parts)
        *out += part;
}

void ReportText::jsonDocument(const std::vector<std::string>& parts, std::string* out)
{
    out->clear();
    // Tells whether anything has been written yet, not whether this is part 0: an empty part
    // followed by A and B still opens with the bracket before A. If every part is empty, the
    // result is [].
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

std::string ReportText::joined(const std::vector<std::string>& items, const char* separator)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += separator;
        text += items[i];
    }
    return text;
}
