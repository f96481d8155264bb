#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Runs the built varnix-segment for a test and gathers what it did.
namespace SegmentTool {

struct Options
{
    // Empty: the test's own.
    QString workingDirectory;
    // A limit on the tool's address space in bytes; 0 for none. Not set in
    // a sanitizer build, whose runtime cannot start under such a limit (it
    // reserves terabytes of address space); tests that rely on it skip there.
    unsigned long long addressSpace = 0;
    // Run without root's rights (as "nobody") when the test runs as root,
    // where permission bits do not hold.
    bool unprivileged = false;
};

struct Outcome
{
    // -1 when the tool did not end normally within two minutes.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QString errText() const { return QString::fromLocal8Bit(err); }
    // The lines of standard error, without empty ones.
    QStringList errLines() const;
    // The lines of standard error that are not "varnix-segment: warning: "
    // lines about a doubtful result.
    QStringList errLinesBesidesWarnings() const;
};

// Runs the tool with arguments, each passed as the bytes LocalFileName
// encodes it to, so that a name that is not UTF-8 reaches it as such.
Outcome run(const QStringList& arguments, const Options& options = {});

// The gray bytes of every page of an image file, converted as an opened
// image is; empty when the file cannot be read.
QList<QByteArray> grayPages(const QString& path);

} // namespace SegmentTool
