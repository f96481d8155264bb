#pragma once

#include <string>

// The names of the temporary files that the atomic writers make beside
// their targets: ".varnix-temp-PID@HOST-XXXXXX". The leading dot keeps them
// out of "*.tif" and "*.csv". Where the file system has no unnamed
// temporaries (NFS among others) a writer that is killed leaves its
// temporary behind; the owner's process id and host name in the name let a
// later run remove such a file without touching one that a live process,
// on this host or on another that shares the folder, is still writing.
// Plain POSIX, no Qt.
class TemporaryFileNames final
{
public:
    TemporaryFileNames() = delete;

    // The fixed start of every such name.
    static const char* prefix();

    // A new name in folder (empty for the working folder, otherwise ending
    // in '/') that no other call in this process gives.
    static std::string make(const std::string& folder);

    // Whether name (a file name without its folder) is a temporary of a
    // process of this host that no longer runs.
    static bool isStale(const std::string& name);

    // Removes the stale temporaries of folder (empty for the working
    // folder) and returns how many it removed. Files of other names, and
    // temporaries of live processes or of other hosts, stay.
    static int removeStale(const std::string& folder);
};
