#pragma once

#include <QString>

struct BatchRequest;

// Where one batch writes, made ready and checked before the first image is
// read, so that hours of segmentation do not end in a file that cannot be
// written: the output folder, made when missing, must take new files; the
// one-input form's output, the report, the particle table and the page
// report must be names that can be written in folders that take new files
// (AtomicFileWriter::unwritableReason). The temporaries that killed runs
// left in these folders are removed (TemporaryFileNames::removeStale).
class Destinations final
{
public:
    Destinations() = delete;

    // True when every destination can be written; otherwise false with the
    // file at fault and why.
    static bool prepare(const BatchRequest& request, QString* file, QString* reason);
};
