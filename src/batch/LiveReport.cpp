/*
 * Keeps the report in memory as one text part per entry and writes the whole file anew on each
 * add. Parts sit at their entry's index, so their order does not depend on which file finishes
 * first. keepEarlierRows reads the file on disk, so it has to run before the first add or finish
 * replaces it. One mutex guards the parts, the text buffer and the failure flag.
 */
#include "batch/LiveReport.h"

#include "imageio/LocalFileName.h"
#include "report/AtomicFileWriter.h"
#include "report/ReportText.h"

#include <fstream>
#include <sstream>

LiveReport::LiveReport(const QString& path, qsizetype entries, Document document)
    : m_Path(LocalFileName::path(path)),
      m_Document(document),
      m_Parts(std::size_t(entries))
{
    ClassReportWriter::formatOf(m_Path, &m_Format);
}

QString LiveReport::add(qsizetype entry, std::string text)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    // Replaces the whole part, including rows that keepEarlierRows put there for this entry.
    m_Parts[std::size_t(entry)] = std::move(text);
    std::string error;
    if (rewrite(false, &error)) {
        m_Failing = false;
        return QString();
    }
    // The first failure in a row returns its reason and the next ones an empty string. The part
    // stays in memory either way, so the next rewrite that succeeds includes it.
    const bool told = m_Failing;
    m_Failing = true;
    return told ? QString() : QString::fromLocal8Bit(error.c_str());
}

namespace {

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Whether a JSON row holds the columns in their order.
bool hasColumns(const std::string& row, const std::vector<std::string>& columns)
{
    std::size_t at = 0;
    for (const std::string& column : columns) {
        // Each search starts where the previous column was found, so a row with its columns in
        // another order is turned down.
        at = row.find(ReportText::jsonText(column) + ": ", at);
        if (at == std::string::npos)
            return false;
    }
    return true;
}

} // namespace

void LiveReport::keepEarlierRows(const std::vector<Kept>& kept)
{
    std::ifstream in(m_Path, std::ios::binary);
    if (kept.empty() || !in)
        return;
    std::ostringstream content;
    content << in.rdbuf();
    const std::vector<std::string> lines = linesOf(content.str());
    // The CSV header names the columns of either format.
    std::string header;
    // With no parts the CSV document is just its header line; the newline is dropped because
    // linesOf drops it from the lines compared below.
    m_Document(ClassReportWriter::Format::Csv, {}, &header);
    header.pop_back();
    const bool csv = m_Format == ClassReportWriter::Format::Csv;
    // A CSV with another header is ignored whole, as its rows would not line up under the new one.
    // JSON rows name their columns and are checked one by one.
    if (lines.empty() || (csv && lines.front() != header))
        return;
    std::vector<std::string> columns;
    std::istringstream names(header);
    for (std::string name; std::getline(names, name, ',');)
        columns.push_back(name);

    const std::lock_guard<std::mutex> lock(m_Mutex);
    for (const Kept& file : kept) {
        // The prefix runs to the separator after the file name, so a.tif does not pick up the rows
        // of a.tiff.
        const std::string prefix = csv
            ? ReportText::csvText(file.file) + ","
            : "  {" + ReportText::jsonText("file") + ": " + ReportText::jsonText(file.file) + ", ";
        std::string& part = m_Parts[std::size_t(file.entry)];
        for (std::size_t i = csv ? 1 : 0; i < lines.size(); ++i) {
            std::string row = lines[i];
            if (!startsWith(row, prefix))
                continue;
            if (csv) {
                part += row + '\n';
                continue;
            }
            // Rows are joined by ",\n" within a part and between parts.
            if (!row.empty() && row.back() == ',')
                row.pop_back();
            if (row.empty() || row.back() != '}' || !hasColumns(row, columns))
                continue;
            part += (part.empty() ? "" : ",\n") + row;
        }
    }
}

bool LiveReport::finish(QString* error)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    std::string text;
    // Writes again even if the last add succeeded, now with durable set, and returns the reason of
    // a failure even when add has already told of one.
    if (rewrite(true, &text))
        return true;
    *error = QString::fromLocal8Bit(text.c_str());
    return false;
}

// The caller holds m_Mutex, since m_Parts and m_Text are used here without locking.
bool LiveReport::rewrite(bool durable, std::string* error)
{
    // One buffer for every rewrite: a new one each time would leave the
    // allocator of each worker thread holding a report's worth of memory.
    m_Document(m_Format, m_Parts, &m_Text);
    return AtomicFileWriter::write(m_Path, m_Text, error, durable);
}
