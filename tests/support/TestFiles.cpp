/*
 * Reads and writes whole files through a local QFile, which closes the file when the function
 * returns.
 */
#include "support/TestFiles.h"

#include <QFile>

namespace TestFiles {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace TestFiles
