#pragma once

#include <QByteArray>
#include <QString>

#include <string>

// File names as the file system and the command line give them: bytes,
// UTF-8 as a rule but not always (a name written on a Latin-1 system holds
// "caf\xe9.tif"). Qt reads such bytes as U+FFFD and cannot turn them back,
// so a name given that way would name no file. decode() keeps every byte:
// each one that is not part of valid UTF-8 becomes the lone surrogate
// U+DC80..U+DCFF (as Python's "surrogateescape"), and encode() gives the
// same bytes back. A name that is valid UTF-8 decodes and encodes as
// QFile's decodeName() and encodeName() do.
//
// Qt's own file classes cannot open a decoded name that holds such bytes;
// the readers and writers that must open every name (ImageFileReader, the
// atomic writers) open it through encode().
class LocalFileName final
{
public:
    LocalFileName() = delete;

    static QString decode(const QByteArray& bytes);
    static QByteArray encode(const QString& name);
    // encode() as a path for the plain C++ layers.
    static std::string path(const QString& name);
    // The name for a person or a UTF-8 file: every kept byte shown as
    // U+FFFD.
    static QString readable(const QString& name);
};
