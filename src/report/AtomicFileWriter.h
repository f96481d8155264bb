#pragma once

#include <cstddef>
#include <string>

// Writes a file so that no reader ever sees it half-written and a failed
// write never damages the file that was there. The bytes go to a temporary
// file beside the target, and only a complete one is put in the target's
// place.
//
// The temporary is an unnamed file (O_TMPFILE) where the file system has
// them, so that nothing is left even when the process is killed; elsewhere
// (NFS among others) it is a file named by TemporaryFileNames, created
// exclusively, which a later run in the folder removes when its writer was
// killed. Either way the writer that owns it removes it on any failure and
// when it is destroyed uncommitted.
//
// Putting it in place replaces the target atomically (rename), or, when
// the file must not be replaced, claims the name exclusively: a file that
// appears at the name at any moment before is never replaced, and the
// commit says so. The exclusive step is a rename that refuses an existing
// name (renameat2 RENAME_NOREPLACE), or a hard link where the file system
// lacks that (NFS), or, without hard links either, an empty file created
// exclusively at the name and then replaced.
//
// A target that is a symbolic link to a file has the file it points to
// replaced; an existing target keeps its permissions, a new one gets those
// of a new file (0666 less the umask). Names are paths in the file
// system's own encoding. Plain POSIX, no Qt.
class AtomicFileWriter final
{
public:
    // What becomes of a file already at the name when the new one is put
    // in its place.
    enum class Existing {
        Replace,
        Keep
    };

    enum class Outcome {
        Written,
        // Existing::Keep and the name was taken; nothing was changed.
        Exists,
        Failed
    };

    explicit AtomicFileWriter(const std::string& fileName, Existing existing = Existing::Replace);
    // Removes a temporary that was not committed.
    ~AtomicFileWriter();

    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    // Makes the temporary. False with errorText().
    bool open();
    // The temporary, open for reading and writing, from open() until
    // commit(); -1 otherwise. Whatever writes through it must report its
    // failures itself: commit() cannot see them.
    int descriptor() const { return m_Descriptor; }
    // Appends size bytes to the temporary. False with errorText().
    bool append(const char* data, std::size_t size);

    // The first half of commit(): everything that may still fail because
    // of the bytes (a full disk, a network file system that reports a
    // failed write late) without putting anything in place, so that a
    // writer of several files can prepare all of them before it places the
    // first. durable: the bytes are flushed to the disk (fsync). False,
    // with errorText(), and no temporary left, when it failed; after
    // success descriptor() may be -1 and nothing more can be appended.
    bool prepare(bool durable = true);

    // Puts the temporary in the target's place, after prepare() when that
    // was not called. durable: the bytes and the new name are first flushed
    // to the disk (fsync), so that they outlast a crash of the machine;
    // without it they outlast a crash of the process only. On Exists and
    // Failed the target is as it was and no temporary is left; errorText()
    // says why.
    Outcome commit(bool durable = true);

    // The system's reason ("No space left on device", "File exists", ...).
    const std::string& errorText() const { return m_Error; }

    // Writes contents to fileName, replacing it. False with errorText.
    static bool write(const std::string& fileName, const std::string& contents,
                      std::string* errorText, bool durable = true);

    // Why no file could be written at fileName, found without writing one,
    // as a phrase for the user ("its folder does not exist", "a folder has
    // that name", ...); empty when nothing stands in the way. It is
    // nameReason(), about the name itself (not a folder's, not longer than
    // the folder's file system allows), or "its folder " and folderReason(),
    // about the folder ("does not exist", "is not a folder", "cannot be
    // written: Read-only file system"), which must exist and take a new
    // file, as found by making a temporary in it and removing it again.
    static std::string unwritableReason(const std::string& fileName);
    static std::string folderReason(const std::string& folder);
    static std::string nameReason(const std::string& fileName);

    // False: behave as on a network file system, with neither unnamed
    // temporaries nor a rename that refuses an existing name, whatever the
    // file system has. For tests of those paths; true by default.
    static void useLocalFileSystemFeatures(bool use);

private:
    bool fail(int error);
    bool openNamed();
    Outcome placeUnnamed();
    Outcome placeNamed();
    Outcome claimName();
    void removeTemporary();

    std::string m_Target;
    std::string m_Folder; // empty, or ending in '/'
    Existing m_Existing;
    int m_Descriptor = -1;
    bool m_Unnamed = false;
    bool m_Prepared = false;
    bool m_Durable = false;
    std::string m_Temporary; // the named temporary, while there is one
    std::string m_Error;
};
