#include "report/ClassReportWriter.h"

#include "imageio/AtomicImageWriter.h"

#include <QBuffer>
#include <QFileInfo>
#include <QStringList>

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

// The shortest text that reads back as value, in the C locale.
template <typename Number> QByteArray shortest(Number value)
{
    char text[64];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value);
    return QByteArray(text, int(end.ptr - text));
}

QByteArray csvNumber(double value)
{
    if (std::isnan(value))
        return QByteArrayLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QByteArrayLiteral("inf") : QByteArrayLiteral("-inf");
    return shortest(value);
}

QByteArray jsonNumber(double value)
{
    return std::isfinite(value) ? shortest(value) : QByteArrayLiteral("null");
}

QByteArray csvText(const QString& text)
{
    QByteArray field = text.toUtf8();
    const bool quoted = field.contains(',') || field.contains('"') || field.contains('\n')
        || field.contains('\r') || field.startsWith(' ') || field.endsWith(' ');
    if (!quoted)
        return field;
    field.replace("\"", "\"\"");
    return '"' + field + '"';
}

QByteArray jsonText(const QString& text)
{
    QByteArray quoted("\"");
    for (const char c : text.toUtf8()) {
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

// Several warnings share one CSV field.
QByteArray csvTexts(const QStringList& texts)
{
    return csvText(texts.join(QStringLiteral(" | ")));
}

QByteArray jsonTexts(const QStringList& texts)
{
    QList<QByteArray> items;
    for (const QString& text : texts)
        items.append(jsonText(text));
    return '[' + items.join(", ") + ']';
}

// The fields of row in the order of Columns, numbers through number, texts
// through text, the warnings through texts; empty through none.
QList<QByteArray> fields(const ClassReportRow& row, const std::function<QByteArray(double)>& number,
                         const std::function<QByteArray(const QString&)>& text,
                         const std::function<QByteArray(const QStringList&)>& texts,
                         const QByteArray& none)
{
    const SegmentationParameters& p = row.parameters;
    const bool sized = !row.unit.isEmpty();
    return {text(row.file),
            QByteArray::number(row.page),
            QByteArray::number(row.width),
            QByteArray::number(row.height),
            QByteArray::number(row.classIndex),
            QByteArray::number(row.gray),
            QByteArray::number(qint64(row.pixels)),
            number(row.fraction),
            number(row.nonZeroFraction),
            number(row.mean),
            number(row.variance),
            shortest(p.beta),
            shortest(p.gamma),
            QByteArray::number(p.emIterations),
            QByteArray::number(p.mpmIterations),
            QByteArray::number(p.numberOfClasses),
            QByteArray::number(qint64(row.seed)),
            row.hasRange ? QByteArray::number(row.rangeLow) : none,
            row.hasRange ? QByteArray::number(row.rangeHigh) : none,
            number(row.rawMean),
            number(row.rawSigma),
            sized ? number(row.pixelWidth) : none,
            sized ? number(row.pixelHeight) : none,
            sized ? text(row.unit) : none,
            sized ? number(row.area) : none,
            texts(row.warnings)};
}

} // namespace

bool ClassReportWriter::formatOf(const QString& fileName, Format* format)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("csv"))
        *format = Format::Csv;
    else if (suffix == QLatin1String("json"))
        *format = Format::Json;
    else
        return false;
    return true;
}

QByteArray ClassReportWriter::csv(const QList<ClassReportRow>& rows)
{
    QList<QByteArray> header;
    for (const char* column : Columns)
        header.append(column);
    QByteArray out = header.join(',') + '\n';
    for (const ClassReportRow& row : rows)
        out += fields(row, csvNumber, csvText, csvTexts, QByteArray()).join(',') + '\n';
    return out;
}

QByteArray ClassReportWriter::json(const QList<ClassReportRow>& rows)
{
    if (rows.isEmpty())
        return QByteArrayLiteral("[]\n");
    QByteArray out("[\n");
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const QList<QByteArray> values = fields(rows[r], jsonNumber, jsonText, jsonTexts,
                                                QByteArrayLiteral("null"));
        QList<QByteArray> members;
        for (qsizetype c = 0; c < values.size(); ++c)
            members.append('"' + QByteArray(Columns[c]) + "\": " + values[c]);
        out += "  {" + members.join(", ") + (r + 1 < rows.size() ? "},\n" : "}\n");
    }
    return out + "]\n";
}

bool ClassReportWriter::write(const QString& fileName, const QList<ClassReportRow>& rows,
                              QString* errorText)
{
    Format format = Format::Csv;
    if (!formatOf(fileName, &format)) {
        *errorText = QStringLiteral("a report is written as .csv or .json");
        return false;
    }
    QByteArray text = format == Format::Csv ? csv(rows) : json(rows);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    const AtomicImageWriter::Result written = AtomicImageWriter::copy(buffer, fileName);
    if (!written.ok)
        *errorText = written.errorText;
    return written.ok;
}
