#pragma once

#include "report/ClassReportRow.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The per-class report as CSV or JSON, chosen by the file's suffix.
//
// CSV: a header line and one line per row, fields separated by commas; a
// field with a comma, a quote, a line break or a leading or trailing space
// is quoted, its quotes doubled; a row's warnings share the last field,
// separated by " | ". JSON: an array of one object per row with the same
// keys, the warnings as an array of strings. Numbers are written in the C
// locale, as the shortest text that reads back to the same value. A value
// that is not a number (the share of non-zero pixels of an all-zero page,
// the variance of a class that lost all its pixels) is written as nan or
// inf in CSV and as null in JSON. A field that has no value (the range of
// 8-bit input, the pixel size of an input that states none) is empty in CSV
// and null in JSON.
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
    static bool formatOf(const QString& fileName, Format* format);

    static QByteArray csv(const QList<ClassReportRow>& rows);
    static QByteArray json(const QList<ClassReportRow>& rows);

    // Writes rows to fileName in the format of its suffix, replacing the
    // file only when every byte reached it. False with errorText on failure.
    static bool write(const QString& fileName, const QList<ClassReportRow>& rows,
                      QString* errorText);
};
