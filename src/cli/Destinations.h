#pragma once

#include <QString>

class SegmentCommandLine;

// Where one varnix-segment command writes, made ready and checked before
// the first image is read, so that hours of segmentation do not end in a
// file that cannot be written: the --output-dir folder, made when missing,
// must take new files; the one-input form's OUTPUT and the report must be
// names that can be written in folders that take new files
// (AtomicFileWriter::unwritableReason). The temporaries that killed runs
// left in these folders are removed (TemporaryFileNames::removeStale).
class Destinations final
{
public:
    Destinations() = delete;

    // True when every destination can be written; otherwise false with the
    // file at fault and why.
    static bool prepare(const SegmentCommandLine& commandLine, QString* file, QString* reason);
};
