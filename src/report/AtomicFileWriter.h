#pragma once

#include <string>

// Replaces a file's contents so that no reader ever sees a half-written
// file and a failed write never damages the file that was there. The bytes
// go to a new temporary file beside the target (named ".NAME.XXXXXX", so
// that it stays out of "*.csv"), created exclusively, written in full,
// flushed to the disk (fsync) and closed; only then is it renamed over the
// target. On any failure the temporary is removed and the target is left
// as it was. A target that is a symbolic link has the file it points to
// replaced; an existing target keeps its permissions, a new one gets those
// of a new file (0666 less the umask). Plain POSIX, no Qt.
class AtomicFileWriter final
{
public:
    AtomicFileWriter() = delete;

    // Writes contents to fileName, a path in the file system's own
    // encoding. False with errorText (the system's reason, such as
    // "Permission denied" or "No space left on device") on failure.
    static bool write(const std::string& fileName, const std::string& contents,
                      std::string* errorText);
};
