#pragma once

#include "report/ClassReportWriter.h"

#include <QString>

#include <mutex>
#include <string>
#include <vector>

// A table file of a batch (the --report or the --objects file), kept
// current as files finish: after each finished file it is rewritten,
// atomically, with the rows of every file finished so far in the order of
// the inputs. So when the batch is ended by a signal every finished file is
// in it, and even after SIGKILL at most the file that was just finishing
// is missing. The rows of each file are formatted once, by the table's
// writer (ClassReportWriter::rowsText, ParticleReportWriter::rowsText); a
// rewrite joins the texts. Rewrites in the course of the batch are not
// flushed to the disk, which only a crash of the machine would need; the
// last one is.
class LiveReport final
{
public:
    // How the table's writer joins the texts of its parts into the file.
    using Document = void (*)(ClassReportWriter::Format format,
                              const std::vector<std::string>& parts, std::string* out);

    // path: as LocalFileName decodes it, ending in .csv or .json; entries:
    // the files of the batch.
    LiveReport(const QString& path, qsizetype entries, Document document);

    // The format of the file, in which add() takes the rows' text.
    ClassReportWriter::Format format() const { return m_Format; }

    // Keeps text, the rows of entry (counted from 0 among the inputs) in
    // format(), and rewrites the table. From any thread. Empty, or the
    // first failure to rewrite it since the last success ("No space left
    // on device"), to be told once.
    QString add(qsizetype entry, std::string text);

    // A file kept from an earlier run of the batch: entry and its name as
    // the rows give it.
    struct Kept
    {
        qsizetype entry = 0;
        std::string file;
    };

    // Takes the rows of kept's files from the table already at the path,
    // when it has this table's columns: a batch run again into the same
    // folder keeps the results it finds, so their rows stay in the table.
    // Rows of other files, and a table of other columns, are left out.
    void keepEarlierRows(const std::vector<Kept>& kept);

    // Rewrites the table once more and flushes it to the disk; false with
    // error.
    bool finish(QString* error);

private:
    bool rewrite(bool durable, std::string* error);

    std::string m_Path;
    Document m_Document;
    ClassReportWriter::Format m_Format = ClassReportWriter::Format::Csv;
    std::vector<std::string> m_Parts;
    std::string m_Text;
    bool m_Failing = false;
    std::mutex m_Mutex;
};
