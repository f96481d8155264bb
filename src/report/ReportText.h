#pragma once

#include <string>
#include <vector>

// How the report files write their fields, the class report and the
// particle tables alike, so that every table of Varnix reads the same way.
//
// CSV: a header line of the column names and one line per row, fields
// separated by commas; a field with a comma, a quote, a line break or a
// leading or trailing space is quoted, its quotes doubled; several texts in
// one field are separated by " | ". JSON: an array of one object per row,
// keyed by the column names, in their order; several texts are an array of
// strings. Texts are written as given, in UTF-8. Numbers are written in the
// C locale as the shortest text that reads back to the same value; one that
// is not finite has no value. A field without a value is empty in CSV and
// null in JSON (Style::none), never nan or inf.
class ReportText final
{
public:
    // The field texts of one format.
    struct Style
    {
        std::string (*number)(double value);
        std::string (*text)(const std::string& text);
        std::string (*texts)(const std::vector<std::string>& texts);
        // A field without a value.
        std::string none;
    };

    ReportText() = delete;

    static const Style& csv();
    static const Style& json();

    // The shortest text that reads back as value, in the C locale.
    static std::string shortest(double value);
    static std::string shortest(float value);

    static std::string csvNumber(double value);
    static std::string jsonNumber(double value);
    static std::string csvText(const std::string& text);
    static std::string jsonText(const std::string& text);
    static std::string csvTexts(const std::vector<std::string>& texts);
    static std::string jsonTexts(const std::vector<std::string>& texts);

    // The table of rows, each a field per column written in the style of
    // the format (csv() or json()), as CSV or JSON text.
    static std::string csvTable(const std::vector<std::string>& columns,
                                const std::vector<std::vector<std::string>>& rows);
    static std::string jsonTable(const std::vector<std::string>& columns,
                                 const std::vector<std::vector<std::string>>& rows);

    // A table in parts, for one that is rewritten as rows come in without
    // writing the earlier rows again: the text of some rows (csvRows: a
    // line each; jsonRows: an object each, separated by ",\n"), and the
    // table of such parts in their order (an empty part adds nothing) into
    // out, replacing what it held and keeping its capacity. The table of
    // one part is csvTable() or jsonTable() of its rows.
    static std::string csvRows(const std::vector<std::vector<std::string>>& rows);
    static std::string jsonRows(const std::vector<std::string>& columns,
                                const std::vector<std::vector<std::string>>& rows);
    static void csvDocument(const std::vector<std::string>& columns,
                            const std::vector<std::string>& parts, std::string* out);
    static void jsonDocument(const std::vector<std::string>& parts, std::string* out);

    static std::string joined(const std::vector<std::string>& items, const char* separator);

    // The fields of each of rows, as fields(row, style) writes them.
    template <typename Row, typename Fields>
    static std::vector<std::vector<std::string>> fieldsOf(const std::vector<Row>& rows,
                                                          const Style& style, const Fields& fields)
    {
        std::vector<std::vector<std::string>> fielded;
        fielded.reserve(rows.size());
        for (const Row& row : rows)
            fielded.push_back(fields(row, style));
        return fielded;
    }
};
