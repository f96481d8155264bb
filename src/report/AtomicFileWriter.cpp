#include "report/AtomicFileWriter.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries before giving up on finding a free temporary name: only many
// concurrent writers into one folder would ever need a second.
constexpr int TemporaryNameTries = 100;

std::string reasonOf(int error)
{
    return std::strerror(error);
}

// Six letters or digits that no other call in this process gives, and that
// another process is unlikely to give at the same moment.
std::string uniqueSuffix()
{
    static std::atomic<unsigned long long> calls{0};
    static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const unsigned long long ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long mixed = ticks ^ (static_cast<unsigned long long>(getpid()) << 32)
        ^ (calls.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    std::string suffix;
    for (int i = 0; i < 6; ++i) {
        suffix += Alphabet[mixed % (sizeof Alphabet - 1)];
        mixed /= sizeof Alphabet - 1;
        mixed ^= mixed << 13;
    }
    return suffix;
}

// The file that writing to path replaces: the end of its chain of links
// when it is a link to an existing file, path itself otherwise.
std::string replacedFile(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string target(resolved);
    std::free(resolved);
    return target;
}

bool writeAll(int descriptor, const std::string& contents)
{
    const char* data = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        left -= std::size_t(written);
    }
    return true;
}

// Makes the rename itself last through a crash where the file system
// supports it; some (network ones among them) refuse to sync a folder,
// which costs nothing but that guarantee.
void syncFolder(const std::string& folder)
{
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
}

} // namespace

bool AtomicFileWriter::write(const std::string& fileName, const std::string& contents,
                             std::string* errorText)
{
    const std::string target = replacedFile(fileName);
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                                                          : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        *errorText = reasonOf(EISDIR);
        return false;
    }

    const std::string prefix = (slash == std::string::npos ? std::string() : folder) + '.' + name
        + '.';
    std::string temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0 && attempt < TemporaryNameTries; ++attempt) {
        temporary = prefix + uniqueSuffix();
        descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && errno != EEXIST) {
            *errorText = reasonOf(errno);
            return false;
        }
    }
    if (descriptor < 0) {
        *errorText = reasonOf(EEXIST);
        return false;
    }

    // Keeping the old file's permissions is a courtesy that some file
    // systems refuse; the contents are what must not fail.
    if (exists)
        fchmod(descriptor, existing.st_mode & 07777);
    bool written = writeAll(descriptor, contents) && fsync(descriptor) == 0;
    int error = errno;
    // A network file system may report a failed write only when the file
    // is closed.
    if (close(descriptor) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && rename(temporary.c_str(), target.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        *errorText = reasonOf(error);
        return false;
    }
    syncFolder(folder);
    return true;
}
