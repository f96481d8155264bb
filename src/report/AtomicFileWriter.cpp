#include "report/AtomicFileWriter.h"

#include "report/TemporaryFileNames.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Tries before giving up on finding a free temporary name: only many
// concurrent writers into one folder would ever need a second.
constexpr int TemporaryNameTries = 100;
// What a file system without a way to ask is taken to allow.
constexpr long DefaultNameMax = 255;

std::atomic<bool> localFeatures{true};

std::string reasonOf(int error)
{
    return std::strerror(error);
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

// The folder part of path: empty, or ending in '/'.
std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string openable(const std::string& folder)
{
    return folder.empty() ? std::string(".") : folder;
}

// An unnamed temporary is put in place through its /proc/self/fd link;
// without /proc it could never be given a name.
bool canNameUnnamedFiles()
{
    static const bool can = access("/proc/self/fd", X_OK) == 0;
    return can;
}

// The errors by which a file system says it lacks a feature rather than
// that the call went wrong.
bool unsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL || error == ENOSYS
        || error == EISDIR;
}

bool writeAll(int descriptor, const char* data, std::size_t left)
{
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

// Makes the new name last through a crash where the file system supports
// it; some (network ones among them) refuse to sync a folder, which costs
// nothing but that guarantee.
void syncFolder(const std::string& folder)
{
    const int descriptor = ::open(openable(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    fsync(descriptor);
    close(descriptor);
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0
        && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& fileName, Existing existing)
    : m_Target(replacedFile(fileName)),
      m_Folder(folderOf(m_Target)),
      m_Existing(existing)
{
}

AtomicFileWriter::~AtomicFileWriter()
{
    removeTemporary();
}

bool AtomicFileWriter::open()
{
    if (m_Descriptor >= 0)
        return true;
    struct stat existing;
    const bool exists = stat(m_Target.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        return fail(EISDIR);
    m_Unnamed = false;
    if (localFeatures.load() && canNameUnnamedFiles()) {
        m_Descriptor = ::open(openable(m_Folder).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        if (m_Descriptor < 0 && !unsupported(errno))
            return fail(errno);
        m_Unnamed = m_Descriptor >= 0;
    }
    if (!m_Unnamed && !openNamed())
        return false;
    // Keeping the old file's permissions is a courtesy that some file
    // systems refuse; the contents are what must not fail.
    if (exists && m_Existing == Existing::Replace)
        fchmod(m_Descriptor, existing.st_mode & 07777);
    return true;
}

bool AtomicFileWriter::openNamed()
{
    for (int attempt = 0; attempt < TemporaryNameTries; ++attempt) {
        const std::string name = TemporaryFileNames::make(m_Folder);
        m_Descriptor = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_Descriptor >= 0) {
            m_Temporary = name;
            return true;
        }
        if (errno != EEXIST)
            return fail(errno);
    }
    return fail(EEXIST);
}

bool AtomicFileWriter::append(const char* data, std::size_t size)
{
    if (m_Descriptor < 0 || m_Prepared)
        return fail(EBADF);
    if (writeAll(m_Descriptor, data, size))
        return true;
    const int error = errno;
    removeTemporary();
    return fail(error);
}

bool AtomicFileWriter::prepare(bool durable)
{
    if (m_Prepared)
        return true;
    if (m_Descriptor < 0)
        return fail(EBADF);
    if (durable && fsync(m_Descriptor) != 0) {
        const int error = errno;
        removeTemporary();
        return fail(error);
    }
    if (!m_Unnamed) {
        // A network file system may report a failed write only when the
        // file is closed. An unnamed temporary stays open: it is placed
        // through its descriptor.
        const int descriptor = m_Descriptor;
        m_Descriptor = -1;
        if (close(descriptor) != 0) {
            const int error = errno;
            removeTemporary();
            return fail(error);
        }
    }
    m_Prepared = true;
    m_Durable = durable;
    return true;
}

AtomicFileWriter::Outcome AtomicFileWriter::commit(bool durable)
{
    if (!prepare(durable))
        return Outcome::Failed;
    const Outcome outcome = m_Unnamed ? placeUnnamed() : placeNamed();
    m_Prepared = false;
    removeTemporary();
    if (outcome == Outcome::Written && m_Durable)
        syncFolder(m_Folder);
    return outcome;
}

AtomicFileWriter::Outcome AtomicFileWriter::placeUnnamed()
{
    const std::string self = "/proc/self/fd/" + std::to_string(m_Descriptor);
    if (m_Existing == Existing::Keep) {
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, m_Target.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return Outcome::Written;
        const int error = errno;
        fail(error);
        return error == EEXIST ? Outcome::Exists : Outcome::Failed;
    }
    // A rename is what replaces a file atomically, and only a name can be
    // renamed: the file gets a temporary one first.
    for (int attempt = 0; attempt < TemporaryNameTries && m_Temporary.empty(); ++attempt) {
        const std::string name = TemporaryFileNames::make(m_Folder);
        if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            m_Temporary = name;
        else if (errno != EEXIST)
            break;
    }
    if (m_Temporary.empty() || rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
        fail(errno);
        return Outcome::Failed;
    }
    m_Temporary.clear();
    return Outcome::Written;
}

AtomicFileWriter::Outcome AtomicFileWriter::placeNamed()
{
    if (m_Existing == Existing::Keep)
        return claimName();
    if (rename(m_Temporary.c_str(), m_Target.c_str()) != 0) {
        fail(errno);
        return Outcome::Failed;
    }
    m_Temporary.clear();
    return Outcome::Written;
}

AtomicFileWriter::Outcome AtomicFileWriter::claimName()
{
    const char* const from = m_Temporary.c_str();
    const char* const to = m_Target.c_str();
    if (localFeatures.load()) {
        if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) {
            m_Temporary.clear();
            return Outcome::Written;
        }
        if (!unsupported(errno)) {
            const int error = errno;
            fail(error);
            return error == EEXIST ? Outcome::Exists : Outcome::Failed;
        }
    }
    if (link(from, to) == 0)
        return Outcome::Written;
    int error = errno;
    // Over NFS the reply to a link that was made can be lost, and the
    // retried call then finds the name taken by the file itself.
    if (error == EEXIST && sameFile(from, to))
        return Outcome::Written;
    // (ENOTSUP is EOPNOTSUPP on Linux.)
    if (error == EPERM || error == EOPNOTSUPP) {
        // No hard links: an empty file claims the name, and only this
        // writer replaces it.
        const int claim = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (claim >= 0) {
            close(claim);
            if (rename(from, to) == 0) {
                m_Temporary.clear();
                return Outcome::Written;
            }
            error = errno;
            unlink(to);
        } else {
            error = errno;
        }
    }
    fail(error);
    return error == EEXIST ? Outcome::Exists : Outcome::Failed;
}

void AtomicFileWriter::removeTemporary()
{
    if (m_Descriptor >= 0) {
        close(m_Descriptor);
        m_Descriptor = -1;
    }
    if (!m_Temporary.empty()) {
        unlink(m_Temporary.c_str());
        m_Temporary.clear();
    }
}

bool AtomicFileWriter::fail(int error)
{
    m_Error = reasonOf(error);
    return false;
}

bool AtomicFileWriter::write(const std::string& fileName, const std::string& contents,
                             std::string* errorText, bool durable)
{
    AtomicFileWriter file(fileName);
    if (file.open() && file.append(contents.data(), contents.size())
        && file.commit(durable) == Outcome::Written)
        return true;
    *errorText = file.errorText();
    return false;
}

std::string AtomicFileWriter::unwritableReason(const std::string& fileName)
{
    const std::string name = nameReason(fileName);
    if (!name.empty())
        return name;
    const std::string folder = folderReason(folderOf(replacedFile(fileName)));
    return folder.empty() ? folder : "its folder " + folder;
}

std::string AtomicFileWriter::folderReason(const std::string& folder)
{
    struct stat status;
    if (stat(openable(folder).c_str(), &status) != 0) {
        if (errno == ENOENT)
            return "does not exist";
        return errno == ENOTDIR ? "is not a folder" : "cannot be reached: " + reasonOf(errno);
    }
    if (!S_ISDIR(status.st_mode))
        return "is not a folder";
    const std::string within = folder.empty() || folder.back() == '/' ? folder : folder + '/';
    // A file of a name no target has, made and removed: the one answer that
    // covers permissions, read-only mounts, quotas and root on NFS.
    AtomicFileWriter probe(within + TemporaryFileNames::prefix());
    if (!probe.open())
        return "cannot be written: " + probe.errorText();
    return {};
}

std::string AtomicFileWriter::nameReason(const std::string& fileName)
{
    const std::string target = replacedFile(fileName);
    const std::string folder = folderOf(target);
    const std::string leaf = target.substr(folder.size());
    struct stat status;
    if (leaf.empty() || (stat(target.c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        return "a folder has that name";
    long most = pathconf(openable(folder).c_str(), _PC_NAME_MAX);
    if (most <= 0)
        most = DefaultNameMax;
    if (leaf.size() > std::size_t(most))
        return "its name is " + std::to_string(leaf.size()) + " bytes long, more than the "
            + std::to_string(most) + " its file system allows";
    return {};
}

void AtomicFileWriter::useLocalFileSystemFeatures(bool use)
{
    localFeatures.store(use);
}
