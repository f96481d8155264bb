#pragma once

#include <QByteArray>
#include <QString>

// Whole-file reads and writes for tests that prepare or compare files.
namespace TestFiles {

// The file's bytes; empty when it cannot be read.
QByteArray readAll(const QString& path);

// Replaces the file with content; true when all of it was written.
bool write(const QString& path, const QByteArray& content);

} // namespace TestFiles
