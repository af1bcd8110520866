#pragma once
// Files for the rest of the program: an owning handle over a POSIX descriptor whose results are
// return codes (Errors.h), whole-file replacement that never leaves a half-written file behind,
// the temporary files such a replacement writes, and the few path operations the program needs.

#include "platform/ReturnCodes.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvel {

enum class FileAccess : std::uint8_t { Read, Write, ReadWrite };

enum class FileAction : std::uint8_t {
    OpenExisting, ///< fails with ERROR_FILE_NOT_FOUND when the file is missing
    CreateNew,    ///< fails with ERROR_FILE_EXISTS when the file exists
    OpenOrCreate, ///< keeps an existing file's contents
    Replace,      ///< empties an existing file or creates it; needs write access
};

/// What other opens of the same file may do while this one is open. Implemented with advisory
/// flock locks, so only opens that also go through File (or flock) are held off:
/// - DenyReadWrite takes an exclusive lock;
/// - DenyWrite takes a shared lock when reading and an exclusive one when writing, so readers
///   that deny writing coexist and a writer keeps out everyone who locks;
/// - DenyNone takes no lock and is never refused. A lock only ever says "keep out"; a DenyNone
///   open that asked for a shared lock would be refused by every writer, which is stricter than
///   "deny none" means.
/// A lock held elsewhere makes the open fail with ERROR_SHARING_VIOLATION.
enum class FileShare : std::uint8_t { DenyNone, DenyWrite, DenyReadWrite };

enum class SeekFrom : std::uint8_t { Begin, Current, End };

struct FileMode {
    FileAccess access = FileAccess::Read;
    FileAction action = FileAction::OpenExisting;
    FileShare share = FileShare::DenyWrite;
    /// Position at the end of the file after opening (the file is not opened in O_APPEND mode,
    /// a later seek still moves the position).
    bool append = false;
};

/// An open file. Move-only; the destructor closes it. Every result is a return code.
class File {
public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    /// Opens path (closing whatever this object held). A directory is refused with
    /// ERROR_ACCESS_DENIED. An existing file that Replace would empty is only emptied once the
    /// share lock is held, so a refused open never destroys another user's data. A file that
    /// CreateNew made is removed again when the open fails after all.
    ApiRet open(const std::string& path, const FileMode& mode);
    /// Reads until buffer is full or the file ends; bytesRead tells how much arrived (also on
    /// error). 0 bytes at the end of the file is success.
    ApiRet read(std::span<std::uint8_t> buffer, std::size_t& bytesRead);
    /// Writes all of data, retrying partial writes; bytesWritten tells how much was written
    /// (also on error). A full disk is ERROR_DISK_FULL.
    ApiRet write(std::span<const std::uint8_t> data, std::size_t& bytesWritten);
    ApiRet read(std::span<std::byte> buffer, std::size_t& bytesRead);
    ApiRet write(std::span<const std::byte> data, std::size_t& bytesWritten);
    /// Moves the position; newPosition (if given) receives the position from the start.
    /// A position before the start is ERROR_NEGATIVE_SEEK.
    ApiRet seek(std::int64_t offset, SeekFrom from, std::uint64_t* newPosition = nullptr);
    ApiRet size(std::uint64_t& size) const;
    /// Truncates or extends (with zeros) the file; the position does not move.
    ApiRet setSize(std::uint64_t size);
    /// Reserves disk space for the first size bytes without changing the file's size, so that a
    /// full disk shows before the data are written. Only a full disk, a quota or a size beyond
    /// the limits is an error; a file system that cannot reserve gets the data later.
    ApiRet reserve(std::uint64_t size);
    /// Forces the written data to the disk.
    ApiRet flush();
    /// Closes the file and releases its share lock. Closing a closed file is no error.
    ApiRet close();

    bool isOpen() const { return fd_ >= 0; }
    /// The descriptor, for calls the class does not wrap (extended attributes); -1 when closed.
    int fd() const { return fd_; }
    const std::string& path() const { return path_; }

private:
    void reset() noexcept;
    /// The checks and settings of open once the descriptor is there.
    ApiRet prepare(const FileMode& mode);

    int fd_ = -1;
    FileAccess access_ = FileAccess::Read;
    std::string path_;
};

/// The directory part of path: "." without a slash, "/" for a file in the root.
std::string directoryOfPath(const std::string& path);
/// The size of the file at path (0 for a directory).
ApiRet fileSize(const std::string& path, std::uint64_t& size);
/// Whether path is a file that can be opened for reading.
bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
/// Reads the whole file at path (refusing files over maxSize with ERROR_BUFFER_OVERFLOW).
ApiRet readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                     std::uint64_t maxSize = 64u << 20);
/// Copies the contents of from over to (replacing it as a whole: a failed copy leaves an
/// existing target untouched). A new target gets the permissions of from.
ApiRet copyFile(const std::string& from, const std::string& to);
/// Deletes a file; a directory is refused with ERROR_ACCESS_DENIED.
ApiRet deleteFile(const std::string& path);
/// Renames from to to; an existing file at to is replaced in one step. The directories are
/// then synced, so that the new name survives a power loss.
ApiRet renameFile(const std::string& from, const std::string& to);
/// Replaces the contents of path as a whole: the data goes to a temporary file in the same
/// directory, which is flushed and renamed over path. On any failure the temporary file is
/// removed and an existing file at path is left as it was. An existing file keeps its
/// permissions.
ApiRet writeFileAtomically(const std::string& path, std::span<const std::uint8_t> data);
ApiRet writeFileAtomically(const std::string& path, std::span<const std::byte> data);
// ---------------------------------------------------------------------------------------------
// Temporary files. A file that is rewritten whole gets its new contents in a temporary file in
// its own directory, named after it and after the writing process: ".<name>.<pid>-<n>.tmp"
// (a very long name is shortened and given a hash of itself, to stay within NAME_MAX). A writer
// that is killed cannot remove its temporary file; the next one that writes the same file does,
// once the process named in it has ended.

/// The file a replacement of path renames its temporary file over: the file a symbolic link
/// points to (so that the link stays a link), else path itself.
std::string replacementTarget(const std::string& path);
/// Removes the temporary files of target whose writing process has ended. Files of a running
/// process and files of any other target are left alone.
void removeStaleTemporaries(const std::string& target);
/// A name for a new temporary file of target, which no file has at the moment; the temporary
/// files that ended processes left for target are removed first.
std::string newTemporaryName(const std::string& target);
/// Creates a new temporary file of target under newTemporaryName and opens it with mode's access
/// and share (the action is always CreateNew). It gets the permissions of an existing target.
/// file.path() is its name; removing it again is the caller's business.
ApiRet openTemporaryFile(const std::string& target, FileMode mode, File& file);

/// The process's working directory. Directory errors are ERROR_PATH_NOT_FOUND, as missing
/// directories are reported elsewhere.
ApiRet setCurrentDirectory(const std::string& path);
ApiRet queryCurrentDirectory(std::string& path);

// ---------------------------------------------------------------------------------------------
// Fault injection for tests. Tests run as root, where permissions cannot make an open or a write
// fail, and a full disk is hard to arrange; an injected fault makes the next operations of one
// kind fail with a chosen errno, mapped and reported exactly as a real one. Costs one relaxed
// atomic load per operation while no fault is set and nothing is recorded.

/// SyncDirectory is the sync of a directory after a rename: it cannot fail a save whose rename
/// has happened, so a fault injected there is used up without effect.
enum class FileOp : std::uint8_t {
    Open,
    Read,
    Write,
    Flush,
    Rename,
    Delete,
    Reserve,
    SyncDirectory
};

struct FileFault {
    FileOp op = FileOp::Open;
    int err = 0;
    /// How many operations of that kind fail before the fault is used up.
    int count = 1;
    /// Only operations on paths ending with this (empty: any path). Whole-file replacement
    /// matches against the target's path, not the temporary file's; a rename against either
    /// name.
    std::string pathSuffix = {};
};

void injectFileFault(FileFault fault);
void clearFileFaults();

/// One operation as the recording saw it, before it was carried out: the path faults are
/// matched against (a rename: its target; a directory sync: the directory).
struct FileCall {
    FileOp op = FileOp::Open;
    std::string path;
    bool operator==(const FileCall&) const = default;
};

/// Starts recording the file operations of all threads, forgetting what was recorded before.
void startFileCallRecording();
/// Stops recording and returns the operations in the order they began.
std::vector<FileCall> stopFileCallRecording();

} // namespace orvel
