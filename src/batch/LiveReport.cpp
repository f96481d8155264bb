#include "batch/LiveReport.h"

#include "imageio/LocalFileName.h"
#include "report/AtomicFileWriter.h"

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
    m_Parts[std::size_t(entry)] = std::move(text);
    std::string error;
    if (rewrite(false, &error)) {
        m_Failing = false;
        return QString();
    }
    const bool told = m_Failing;
    m_Failing = true;
    return told ? QString() : QString::fromLocal8Bit(error.c_str());
}

bool LiveReport::finish(QString* error)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    std::string text;
    if (rewrite(true, &text))
        return true;
    *error = QString::fromLocal8Bit(text.c_str());
    return false;
}

bool LiveReport::rewrite(bool durable, std::string* error)
{
    // One buffer for every rewrite: a new one each time would leave the
    // allocator of each worker thread holding a report's worth of memory.
    m_Document(m_Format, m_Parts, &m_Text);
    return AtomicFileWriter::write(m_Path, m_Text, error, durable);
}
