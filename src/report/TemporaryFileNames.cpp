#include "report/TemporaryFileNames.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const Prefix = ".varnix-temp-";
constexpr std::size_t SuffixLength = 6;
// Host names may be longer than this in theory; a cut one still tells the
// hosts of one cluster apart, and keeps the name far below 255 bytes.
constexpr std::size_t HostLength = 64;

std::string hostName()
{
    char name[HostLength + 1] = {};
    if (gethostname(name, HostLength) != 0)
        return "localhost";
    std::string host(name);
    // '/' cannot be in a file name and '@' parts the name; neither is in a
    // host name that follows the rules, but the name is the system's to set.
    for (char& c : host) {
        if (c == '/' || c == '@')
            c = '_';
    }
    return host.empty() ? std::string("localhost") : host;
}

// Letters and digits that no other call in this process gives, and that
// another process is unlikely to give at the same moment.
std::string uniqueSuffix()
{
    static std::atomic<unsigned long long> calls{0};
    static const char Alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const unsigned long long ticks = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    unsigned long long mixed = ticks ^ (calls.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    std::string suffix;
    for (std::size_t i = 0; i < SuffixLength; ++i) {
        suffix += Alphabet[mixed % (sizeof Alphabet - 1)];
        mixed /= sizeof Alphabet - 1;
        mixed ^= mixed << 13;
    }
    return suffix;
}

// The owner of a temporary's name; false when name is no such name.
bool ownerOf(const std::string& name, long* pid, std::string* host)
{
    const std::string prefix(Prefix);
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::size_t at = name.find('@', prefix.size());
    const std::size_t dash = name.rfind('-');
    if (at == std::string::npos || dash == std::string::npos || dash <= at
        || name.size() - dash - 1 != SuffixLength)
        return false;
    const std::string digits = name.substr(prefix.size(), at - prefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos
        || digits.size() > 9)
        return false;
    *pid = std::strtol(digits.c_str(), nullptr, 10);
    *host = name.substr(at + 1, dash - at - 1);
    return *pid > 0;
}

} // namespace

const char* TemporaryFileNames::prefix()
{
    return Prefix;
}

std::string TemporaryFileNames::make(const std::string& folder)
{
    static const std::string host = hostName();
    return folder + Prefix + std::to_string(getpid()) + '@' + host + '-' + uniqueSuffix();
}

bool TemporaryFileNames::isStale(const std::string& name)
{
    static const std::string host = hostName();
    long pid = 0;
    std::string owner;
    if (!ownerOf(name, &pid, &owner) || owner != host || pid == long(getpid()))
        return false;
    // EPERM means a process of another user holds the id: it runs.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

int TemporaryFileNames::removeStale(const std::string& folder)
{
    const std::string path = folder.empty() ? std::string(".") : folder;
    DIR* entries = opendir(path.c_str());
    if (!entries)
        return 0;
    int removed = 0;
    const int descriptor = dirfd(entries);
    while (const dirent* entry = readdir(entries)) {
        const std::string name(entry->d_name);
        struct stat status;
        if (!isStale(name) || fstatat(descriptor, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(status.st_mode))
            continue;
        if (unlinkat(descriptor, name.c_str(), 0) == 0)
            ++removed;
    }
    closedir(entries);
    return removed;
}
