/*
 * Gives the program files on Linux: a class that owns a descriptor and takes share locks,
 * operations on paths, and replacement of whole files. Opening builds and checks a local File and
 * moves it into the caller's object only on success. A whole-file write or copy goes into a
 * temporary file beside the target, which is synced, closed and renamed over it in that order, so
 * a reader finds either the old contents or the new. Armed faults and recorded calls sit in global
 * lists under one mutex, and many operations consult them before the real system call.
 */
#include "platform/File.h"

#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <optional>
#include <signal.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvel {
namespace {

constexpr mode_t kNewFileMode = 0666; // narrowed by the umask, as for any program
// The nine rwx bits plus set-user-ID, set-group-ID and sticky; the file type bits of st_mode are
// masked off.
constexpr mode_t kPermissionBits = 07777;
constexpr std::size_t kCopyChunk = 64 * 1024;
// Limits both the names tried in one search and the creation attempts in openTemporaryFile.
constexpr int kTempNameAttempts = 100;
// Leaves room within NAME_MAX for the dots, the pid, the counter and the suffix.
constexpr std::size_t kTempBaseMaxLength = 200;
constexpr std::string_view kTempSuffix = ".tmp";

// ---------------------------------------------------------------------------------------------
// Fault injection

// Set while a fault is armed or the calls are recorded.
std::atomic<bool> g_faultsSet{false};
// Guards g_faults, g_recording and g_calls. g_faultsSet is also read without it, so a file call
// costs just one atomic load while nothing is armed or recorded.
std::mutex g_faultMutex;
std::vector<FileFault> g_faults;
bool g_recording = false;
std::vector<FileCall> g_calls;

// Under g_faultMutex.
void updateFaultsSet() {
    // Has to run after each change of the list or the recording flag, or takeFault would go by an
    // outdated state. The release store pairs with the acquire load there.
    g_faultsSet.store(g_recording || !g_faults.empty(), std::memory_order_release);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The errno of the next injected fault of this kind for this path, or 0.
int takeFault(FileOp op, const std::string& path, const std::string& otherPath = {}) {
    if (!g_faultsSet.load(std::memory_order_acquire))
        return 0;
    std::lock_guard lock(g_faultMutex);
    // Recorded before the search, so the call is logged whether or not a fault fires. Of the two
    // names of a rename, only path is logged.
    if (g_recording)
        g_calls.push_back({op, path});
    // The fault armed first wins among those that fit. The suffix "a.dat" fits "/tmp/x/a.dat", an
    // empty suffix fits every path, and for a rename either of the two names may match.
    const auto it = std::find_if(g_faults.begin(), g_faults.end(), [&](const FileFault& fault) {
        return fault.op == op && (endsWith(path, fault.pathSuffix) ||
                                  (!otherPath.empty() && endsWith(otherPath, fault.pathSuffix)));
    });
    if (it == g_faults.end())
        return 0;
    const int err = it->err;
    // err was copied before this because the erase destroys the fault. A fault with count 2 fires
    // twice: the count goes from 2 to 1, then to 0, and the entry is removed.
    if (--it->count <= 0)
        g_faults.erase(it);
    updateFaultsSet();
    return err;
}

// ---------------------------------------------------------------------------------------------
// Descriptor helpers shared by File and the whole-file replacement. faultPath is the name
// injected faults are matched against.

ApiRet readAll(int fd, std::span<std::uint8_t> buffer, std::size_t& bytesRead,
               const std::string& faultPath) {
    // One read may deliver less than asked, a pipe for instance, hence the loop. If a later read
    // fails, bytesRead still tells how many bytes at the front of the buffer are valid.
    bytesRead = 0;
    if (const int err = takeFault(FileOp::Read, faultPath))
        return apiRetFromErrno(err, ErrnoOp::Read);
    while (bytesRead < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + bytesRead, buffer.size() - bytesRead);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return apiRetFromErrno(errno, ErrnoOp::Read);
        // End of file is no error: the caller learns of it from NO_ERROR with a count below the
        // buffer size.
        if (n == 0)
            break;
        bytesRead += static_cast<std::size_t>(n);
    }
    return NO_ERROR;
}

// Repeats the call until all data is out: if the first write takes 4 of 10 bytes, the next starts
// at offset 4 with 6 bytes. After a failure bytesWritten holds the part already handed over.
ApiRet writeAll(int fd, std::span<const std::uint8_t> data, std::size_t& bytesWritten,
                const std::string& faultPath) {
    bytesWritten = 0;
    if (const int err = takeFault(FileOp::Write, faultPath))
        return apiRetFromErrno(err, ErrnoOp::Write);
    while (bytesWritten < data.size()) {
        const ssize_t n = ::write(fd, data.data() + bytesWritten, data.size() - bytesWritten);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return apiRetFromErrno(errno, ErrnoOp::Write);
        if (n == 0) // no progress and no reason: stop rather than spin
            return ERROR_WRITE_FAULT;
        bytesWritten += static_cast<std::size_t>(n);
    }
    return NO_ERROR;
}

ApiRet syncDescriptor(int fd, const std::string& faultPath) {
    if (const int err = takeFault(FileOp::Flush, faultPath))
        return apiRetFromErrno(err, ErrnoOp::Write);
    if (::fsync(fd) == 0)
        return NO_ERROR;
    // Pipes and character devices have nothing to flush.
    if (errno == EINVAL || errno == EROFS)
        return NO_ERROR;
    return apiRetFromErrno(errno, ErrnoOp::Write);
}

ApiRet closeDescriptor(int fd) {
    // Linux releases the descriptor even when close reports EINTR, so it is never retried.
    if (::close(fd) == 0 || errno == EINTR)
        return NO_ERROR;
    // Some file systems report a delayed write error only at close, so the errno is mapped as one
    // from writing.
    return apiRetFromErrno(errno, ErrnoOp::Write);
}

// Makes a rename survive a crash; a file system that cannot sync directories is not an error,
// and the rename has happened either way.
void syncDirectoryBestEffort(const std::string& directory) {
    // An injected fault merely skips the sync. The caller hears nothing of it, just as with a real
    // failure below.
    if (takeFault(FileOp::SyncDirectory, directory))
        return;
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

int accessFlags(FileAccess access) {
    switch (access) {
    case FileAccess::Read:
        return O_RDONLY;
    case FileAccess::Write:
        return O_WRONLY;
    case FileAccess::ReadWrite:
        return O_RDWR;
    }
    return O_RDONLY;
}

// Replace does not use O_TRUNC: the file is emptied only after the share lock is held.
int actionFlags(FileAction action) {
    switch (action) {
    case FileAction::OpenExisting:
        return 0;
    // O_EXCL makes the open fail if the name exists, even as a dangling symbolic link. File::open
    // relies on this when it deletes a file whose preparation failed.
    case FileAction::CreateNew:
        return O_CREAT | O_EXCL;
    case FileAction::OpenOrCreate:
    case FileAction::Replace:
        return O_CREAT;
    }
    return 0;
}

// flock knows only shared and exclusive locks, so the share mode is translated together with the
// access. Readers that deny writing share LOCK_SH and can coexist, while a writer that denies
// writing must be alone. These locks are advisory: an opener with DenyNone takes none and is not
// held off.
int lockOperation(const FileMode& mode) {
    switch (mode.share) {
    case FileShare::DenyNone:
        return 0;
    case FileShare::DenyWrite:
        return mode.access == FileAccess::Read ? LOCK_SH : LOCK_EX;
    case FileShare::DenyReadWrite:
        return LOCK_EX;
    }
    // Reached only by a value outside the enum, which gets the strictest lock.
    return LOCK_EX;
}

// LOCK_NB makes a conflict fail at once instead of waiting for the other holder. The lock belongs
// to the open file and ends when its last descriptor is closed, so there is no unlock call.
ApiRet lockDescriptor(int fd, int operation) {
    if (operation == 0)
        return NO_ERROR;
    while (::flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EINTR)
            return apiRetFromErrno(errno, ErrnoOp::Open);
    }
    return NO_ERROR;
}

std::string baseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links and answers for regular files only. No value means that the path is
// missing, cannot be examined or is something else, so there is no mode to copy.
std::optional<mode_t> permissionsOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mode & kPermissionBits;
}

// ---------------------------------------------------------------------------------------------
// Temporary file names

std::atomic<unsigned> g_tempCounter{0};

// 64-bit FNV-1a: stable across builds, so a shortened name stays the same for the next writer.
std::uint64_t nameHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // The cast keeps bytes above 127 from being sign-extended, which would flip the upper bits
        // of the hash as well.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

// ".<name>." for the temporary files of target. A name too long to leave room for the pid and
// the counter is shortened, and the hash of the whole name keeps two such targets apart.
std::string temporaryPrefix(const std::string& target) {
    std::string base = baseNameOf(target);
    if (base.size() > kTempBaseMaxLength) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "~%016llx",
                      static_cast<unsigned long long>(nameHash(base)));
        // The hash text is "~" and 16 hex digits, 17 characters. A name of 240 characters thus
        // keeps its first 183 and comes out at 200.
        base = base.substr(0, kTempBaseMaxLength - std::strlen(hash)) + hash;
    }
    return "." + base + ".";
}

// Reads a number starting at position at and moves at behind it; on failure at stays where it was.
// Signs, blanks and numbers too large for unsigned long are refused.
std::optional<unsigned long> digitsAt(std::string_view text, std::size_t& at) {
    unsigned long value = 0;
    const char* begin = text.data() + at;
    const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
    if (ec != std::errc() || end == begin)
        return std::nullopt;
    at += static_cast<std::size_t>(end - begin);
    return value;
}

// The writer's pid when rest (a directory entry behind the prefix) is "<pid>-<n>" and a suffix
// a temporary file has. Record-file deletes once named theirs ".del".
std::optional<pid_t> temporaryWriter(std::string_view rest) {
    // For "1234-7.tmp" the pid is 1234, at then stands on the dash, the 7 is checked but not used,
    // and ".tmp" must be all that remains.
    std::size_t at = 0;
    const auto pid = digitsAt(rest, at);
    // Pid 0 is refused because kill would take it for the caller's own process group.
    if (!pid || *pid == 0 || at >= rest.size() || rest[at] != '-')
        return std::nullopt;
    ++at;
    if (!digitsAt(rest, at))
        return std::nullopt;
    const std::string_view suffix = rest.substr(at);
    if (suffix != kTempSuffix && suffix != ".del")
        return std::nullopt;
    // A larger number could turn negative in the cast, and kill reads negative pids as process
    // groups.
    if (*pid > static_cast<unsigned long>(std::numeric_limits<pid_t>::max()))
        return std::nullopt;
    return static_cast<pid_t>(*pid);
}

// The next name of this process for a temporary file of target that no file has. Only this
// process makes names with its pid, so a name that is free now stays free for it; one that is
// taken was left by an ended process that had the same pid.
std::string freeTemporaryName(const std::string& target) {
    // With target "/d/a.dat", pid 1234 and counter 0 the full name is "/d/.a.dat.1234-0.tmp".
    const std::string stem =
        directoryOfPath(target) + "/" + temporaryPrefix(target) + std::to_string(::getpid()) + "-";
    std::string name;
    struct stat info {};
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        // The counter is shared by the whole process, so threads working on the same target at
        // once get different numbers.
        name = stem + std::to_string(g_tempCounter.fetch_add(1)) + std::string(kTempSuffix);
        // lstat also sees a dangling link as taken. A missing directory ends the search as well,
        // and the error then shows when the file is created. If every attempt finds a taken name,
        // the last one is returned, which openTemporaryFile notices through its exclusive create.
        if (::lstat(name.c_str(), &info) != 0)
            break;
    }
    return name;
}

// Only "no such process" counts as ended: a process of another user answers EPERM and runs.
bool processEnded(pid_t pid) {
    // Signal 0 delivers nothing; kill only checks whether the process exists.
    return ::kill(pid, 0) == -1 && errno == ESRCH;
}

// Collects the new contents of a file in a temporary file beside it and puts it in place with
// one rename. Until commit() succeeds, the destructor removes the temporary file.
class AtomicReplacement {
public:
    // target_ has symbolic links resolved, so the rename replaces the file behind a link and the
    // link survives. Faults are still matched against the name the caller gave.
    explicit AtomicReplacement(const std::string& target)
        : target_(replacementTarget(target))
        , faultPath_(target) {}
    ~AtomicReplacement() { discard(); }
    AtomicReplacement(const AtomicReplacement&) = delete;
    AtomicReplacement& operator=(const AtomicReplacement&) = delete;

    /// Creates the temporary file. It gets the permissions of an existing target, else
    /// newFileMode (else the default for new files).
    ApiRet create(std::optional<mode_t> newFileMode = std::nullopt) {
        if (const int err = takeFault(FileOp::Open, faultPath_))
            return apiRetFromPathErrno(err, target_, ErrnoOp::Open);
        if (const ApiRet rc = openTemporaryFile(
                target_, {.access = FileAccess::Write, .share = FileShare::DenyNone}, temp_))
            return rc;
        if (newFileMode && !permissionsOf(target_))
            ::fchmod(temp_.fd(), *newFileMode); // best effort: contents matter more
        return NO_ERROR;
    }

    ApiRet write(std::span<const std::uint8_t> data) {
        std::size_t written = 0;
        return writeAll(temp_.fd(), data, written, faultPath_);
    }

    ApiRet commit() {
        // The data must reach the disk before the target's name points to it, or a crash could
        // leave the target empty or cut short. A return at any step up to the rename leaves the
        // old target in place and the temporary file to the destructor.
        if (const ApiRet rc = syncDescriptor(temp_.fd(), faultPath_))
            return rc;
        if (const ApiRet rc = temp_.close())
            return rc;
        // close() keeps the path, so the name is still there once the descriptor is gone.
        // discard() depends on this too.
        const std::string& temporary = temp_.path();
        if (const int err = takeFault(FileOp::Rename, faultPath_, temporary))
            return apiRetFromPathErrno(err, target_);
        if (::rename(temporary.c_str(), target_.c_str()) != 0)
            return apiRetFromPathErrno(errno, target_);
        // The temporary name no longer exists from here on, so discard() must not unlink it.
        committed_ = true;
        syncDirectoryBestEffort(directoryOfPath(target_));
        return NO_ERROR;
    }

private:
    void discard() {
        temp_.close();
        // An empty path means that no temporary file was opened, since File::open stores the path
        // only on success.
        if (!committed_ && !temp_.path().empty())
            ::unlink(temp_.path().c_str());
    }

    std::string target_;
    std::string faultPath_;
    File temp_;
    bool committed_ = false;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// File

File::~File() {
    reset();
}

// The source is left with descriptor -1, so its destructor does not close the one taken over here.
File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
    , access_(other.access_)
    , path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
    // Without this test a self-move would close the very descriptor it is about to keep.
    if (this != &other) {
        reset();
        fd_ = std::exchange(other.fd_, -1);
        access_ = other.access_;
        path_ = std::move(other.path_);
    }
    return *this;
}

// Closes without a result, for the destructor and the move assignment, which have no way to return
// one. close() is the variant that reports errors.
void File::reset() noexcept {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

ApiRet File::open(const std::string& path, const FileMode& mode) {
    // The current file is given up first, so after a failed open the object is closed with an
    // empty path and never still on the old file.
    close();
    path_.clear();
    // Emptying a file needs a writable descriptor, so this combination is refused before the path
    // is touched.
    if (mode.action == FileAction::Replace && mode.access == FileAccess::Read)
        return ERROR_INVALID_ACCESS;
    if (const int err = takeFault(FileOp::Open, path))
        return apiRetFromPathErrno(err, path, ErrnoOp::Open);

    // O_NONBLOCK keeps an open of a FIFO or a modem line from hanging; it is cleared below.
    const int flags =
        O_CLOEXEC | O_NOCTTY | O_NONBLOCK | accessFlags(mode.access) | actionFlags(mode.action);
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return apiRetFromPathErrno(errno, path, ErrnoOp::Open);

    // opened owns the descriptor from here on. If prepare fails, its destructor closes the
    // descriptor and this object stays closed.
    File opened;
    opened.fd_ = fd;
    opened.access_ = mode.access;
    opened.path_ = path;

    const ApiRet rc = opened.prepare(mode);
    if (rc == NO_ERROR) {
        *this = std::move(opened);
    } else if (mode.action == FileAction::CreateNew) {
        // O_EXCL made the file for this open alone: nobody else can have it yet.
        opened.close();
        ::unlink(path.c_str());
    }
    return rc;
}

// Finishes an open in an order that protects other users of the file: check the kind, take the
// lock, and only then empty it. If another opener holds a conflicting lock, the function returns
// before ftruncate and the contents stay.
ApiRet File::prepare(const FileMode& mode) {
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return apiRetFromErrno(errno, ErrnoOp::Open);
    // Linux lets a directory be opened for reading, so it has to be turned away here.
    if (S_ISDIR(info.st_mode))
        return ERROR_ACCESS_DENIED;
    // O_NONBLOCK has no effect on regular files, so only the other kinds are switched back to
    // blocking.
    if (!S_ISREG(info.st_mode)) {
        const int status = ::fcntl(fd_, F_GETFL);
        if (status < 0 || ::fcntl(fd_, F_SETFL, status & ~O_NONBLOCK) != 0)
            return apiRetFromErrno(errno, ErrnoOp::Open);
    }
    if (const ApiRet rc = lockDescriptor(fd_, lockOperation(mode)))
        return rc;
    // Pipes and devices have no length to cut, so Replace simply opens them.
    if (mode.action == FileAction::Replace && S_ISREG(info.st_mode) && ::ftruncate(fd_, 0) != 0)
        return apiRetFromErrno(errno, ErrnoOp::Write);
    // The position is set to the end once. O_APPEND is not used, so a later seek moves where the
    // next write goes.
    if (mode.append && ::lseek(fd_, 0, SEEK_END) < 0)
        return apiRetFromErrno(errno, ErrnoOp::Open);
    return NO_ERROR;
}

ApiRet File::read(std::span<std::uint8_t> buffer, std::size_t& bytesRead) {
    bytesRead = 0;
    if (!isOpen())
        return ERROR_INVALID_HANDLE;
    // The kernel would answer EBADF for a write-only descriptor; this test gives
    // ERROR_ACCESS_DENIED without a system call.
    if (access_ == FileAccess::Write)
        return ERROR_ACCESS_DENIED;
    return readAll(fd_, buffer, bytesRead, path_);
}

ApiRet File::write(std::span<const std::uint8_t> data, std::size_t& bytesWritten) {
    bytesWritten = 0;
    if (!isOpen())
        return ERROR_INVALID_HANDLE;
    if (access_ == FileAccess::Read)
        return ERROR_ACCESS_DENIED;
    return writeAll(fd_, data, bytesWritten, path_);
}

ApiRet File::read(std::span<std::byte> buffer, std::size_t& bytesRead) {
    return read(std::span(reinterpret_cast<std::uint8_t*>(buffer.data()), buffer.size()),
                bytesRead);
}

ApiRet File::write(std::span<const std::byte> data, std::size_t& bytesWritten) {
    return write(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                 bytesWritten);
}

// A negative offset is fine while the resulting position is not negative: in a file of 100 bytes,
// -10 from the end gives 90, whereas -101 gives ERROR_NEGATIVE_SEEK. newPosition may be null and
// is written only on success.
ApiRet File::seek(std::int64_t offset, SeekFrom from, std::uint64_t* newPosition) {
    if (!isOpen())
        return ERROR_INVALID_HANDLE;
    const int whence = from == SeekFrom::Begin ? SEEK_SET
                       : from == SeekFrom::End ? SEEK_END
                                               : SEEK_CUR;
    const off_t position = ::lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0)
        return errno == EINVAL ? ERROR_NEGATIVE_SEEK : apiRetFromErrno(errno);
    if (newPosition)
        *newPosition = static_cast<std::uint64_t>(position);
    return NO_ERROR;
}

ApiRet File::size(std::uint64_t& size) const {
    size = 0;
    if (!isOpen())
        return ERROR_INVALID_HANDLE;
    struct stat info {};
    if (::fstat(fd_, &info) != 0)
        return apiRetFromErrno(errno);
    size = static_cast<std::uint64_t>(info.st_size);
    return NO_ERROR;
}

// Growing the file adds zero bytes, shrinking it drops the tail. The file position does not move,
// so it can end up behind the new end.
ApiRet File::setSize(std::uint64_t size) {
    if (!isOpen())
        return ERROR_INVALID_HANDLE;
    if (access_ == FileAccess::Read)
        return ERROR_ACCESS_DENIED;
    // off_t is signed, so a larger size would become negative in the cast.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return ERROR_INVALID_PARAMETER;
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
        if (errno != EINTR)
            return apiRetFromErrno(errno, ErrnoOp::Write);
    }
    return NO_ERROR;
}

// Sets disk blocks aside for the first size bytes so that a lack of space shows before the writing
// starts. KEEP_SIZE leaves the length reported by size() as it was.
ApiRet File::reserve(std::uint64_t size) {
    if (!isOpen())
        return ERROR_INVALID_HANDLE;
    if (access_ == FileAccess::Read)
        return ERROR_ACCESS_DENIED;
    if (const int err = takeFault(FileOp::Reserve, path_))
        return apiRetFromErrno(err, ErrnoOp::Write);
    if (size == 0)
        return NO_ERROR;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return ERROR_INVALID_PARAMETER;
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0)
        return NO_ERROR;
    // Only a full disk, an exhausted quota or a size beyond the limit counts as failure. Other
    // errors, such as a file system without preallocation, are passed over, and later writes
    // allocate as usual.
    return (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)
               ? apiRetFromErrno(errno, ErrnoOp::Write)
               : NO_ERROR;
}

ApiRet File::flush() {
    if (!isOpen())
        return ERROR_INVALID_HANDLE;
    return syncDescriptor(fd_, path_);
}

ApiRet File::close() {
    if (!isOpen())
        return NO_ERROR;
    // fd_ becomes -1 before the system call, so neither a second close() nor the destructor can
    // hit a number that the system has since given to another file.
    return closeDescriptor(std::exchange(fd_, -1));
}

// ---------------------------------------------------------------------------------------------
// Path operations

std::string directoryOfPath(const std::string& path) {
    // Works on the text alone: "a.dat" gives ".", "/a.dat" gives "/" and "/d/a.dat" gives "/d".
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

ApiRet fileSize(const std::string& path, std::uint64_t& size) {
    size = 0;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return apiRetFromPathErrno(errno, path);
    // A directory gives NO_ERROR with size 0, as its st_size is not a length of contents.
    if (!S_ISDIR(info.st_mode))
        size = static_cast<std::uint64_t>(info.st_size);
    return NO_ERROR;
}

// Tests by opening, so a directory or a file without read permission gives false. DenyNone takes
// no lock, so a file locked by someone else still counts as existing.
bool fileExists(const std::string& path) {
    File file;
    return file.open(path, {.access = FileAccess::Read,
                            .action = FileAction::OpenExisting,
                            .share = FileShare::DenyNone}) == NO_ERROR;
}

ApiRet readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes,
                     std::uint64_t maxSize) {
    bytes.clear();
    File file;
    if (const ApiRet rc = file.open(path, {.access = FileAccess::Read,
                                           .action = FileAction::OpenExisting,
                                           .share = FileShare::DenyNone}))
        return rc;
    std::uint64_t size = 0;
    if (const ApiRet rc = file.size(size))
        return rc;
    // Refused before the buffer is allocated, so maxSize also bounds the memory used.
    if (size > maxSize)
        return ERROR_BUFFER_OVERFLOW;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t bytesRead = 0;
    const ApiRet rc = file.read(bytes, bytesRead);
    // The file may have become shorter since its size was asked, or the read may have failed
    // midway; only bytes really read are kept. Data appended in the meantime is not picked up.
    bytes.resize(bytesRead);
    return rc;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Copies in chunks of 64 KiB: 150 KiB take reads of 64, 64 and 22, and a fourth that returns 0
// ends the loop. The source keeps its shared lock throughout, which holds off openers that want an
// exclusive one. Any return before commit() leaves an existing target as it was.
ApiRet copyFile(const std::string& from, const std::string& to) {
    File source;
    if (const ApiRet rc = source.open(from, {.access = FileAccess::Read,
                                             .action = FileAction::OpenExisting,
                                             .share = FileShare::DenyWrite}))
        return rc;
    AtomicReplacement target(to);
    if (const ApiRet rc = target.create(permissionsOf(from)))
        return rc;
    std::vector<std::uint8_t> chunk(kCopyChunk);
    while (true) {
        std::size_t got = 0;
        if (const ApiRet rc = source.read(chunk, got))
            return rc;
        if (got == 0)
            break;
        // The last chunk is usually only partly filled; the bytes behind got are left from the
        // round before.
        if (const ApiRet rc = target.write(std::span(chunk).first(got)))
            return rc;
    }
    return target.commit();
}

ApiRet deleteFile(const std::string& path) {
    if (const int err = takeFault(FileOp::Delete, path))
        return apiRetFromPathErrno(err, path);
    // unlink removes a symbolic link itself, not the file it points to.
    if (::unlink(path.c_str()) != 0)
        return apiRetFromPathErrno(errno, path);
    return NO_ERROR;
}

namespace {

// Both directories: the new name must be on the disk, and a power loss must not bring the old
// name back beside it.
void syncRenamedDirectories(const std::string& from, const std::string& to) {
    const std::string target = directoryOfPath(to);
    syncDirectoryBestEffort(target);
    // When both names have the same directory text, the first sync already covers them.
    if (const std::string source = directoryOfPath(from); source != target)
        syncDirectoryBestEffort(source);
}

} // namespace

ApiRet renameFile(const std::string& from, const std::string& to) {
    // A fault takes the place of the rename, which is then not carried out.
    int err = takeFault(FileOp::Rename, to, from);
    if (err == 0 && ::rename(from.c_str(), to.c_str()) == 0) {
        syncRenamedDirectories(from, to);
        return NO_ERROR;
    }
    if (err == 0)
        err = errno;
    const ApiRet rc = apiRetFromPathErrno(err, from);
    // ENOENT for an existing source means the target's directory is missing.
    struct stat info {};
    if (rc == ERROR_FILE_NOT_FOUND && ::lstat(from.c_str(), &info) == 0)
        return ERROR_PATH_NOT_FOUND;
    return rc;
}

// ---------------------------------------------------------------------------------------------
// Temporary files

std::string replacementTarget(const std::string& path) {
    // A rename onto a symbolic link would replace the link itself. The resolved path also decides
    // where the temporary file goes, since rename works only within one file system. A link that
    // cannot be resolved is returned unchanged.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// Clears away files left by processes that ended before their own cleanup. Names with this
// process's pid are skipped, because another thread may be writing one at this moment.
void removeStaleTemporaries(const std::string& target) {
    const std::string directory = directoryOfPath(target);
    const std::string prefix = temporaryPrefix(target);
    DIR* listing = ::opendir(directory.c_str());
    if (!listing)
        return; // the new temporary file's creation reports what is wrong with the directory
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        // For "a.dat" the prefix is ".a.dat.", so ".a.dat.1234-7.tmp" leaves "1234-7.tmp" to
        // examine. ".a.dat.old" passes this test too but is dropped by the next one.
        if (!name.starts_with(prefix))
            continue;
        const std::optional<pid_t> writer = temporaryWriter(name.substr(prefix.size()));
        if (!writer || *writer == self || !processEnded(*writer))
            continue;
        const std::string path = directory + "/" + std::string(name);
        struct stat info {};
        // lstat does not follow links, so a link or a directory with a fitting name is left alone.
        if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            ::unlink(path.c_str()); // best effort: one more leftover is no reason to fail
    }
    ::closedir(listing);
}

// Only picks a name; creating the file is up to the caller.
std::string newTemporaryName(const std::string& target) {
    removeStaleTemporaries(target);
    return freeTemporaryName(target);
}

// The caller decides access and sharing, while action and append are overridden, because only an
// exclusive create proves that the name was still free.
ApiRet openTemporaryFile(const std::string& target, FileMode mode, File& file) {
    removeStaleTemporaries(target);
    mode.action = FileAction::CreateNew;
    mode.append = false;
    ApiRet rc = ERROR_FILE_EXISTS;
    // The starting value just gets the loop going. Only a taken name earns another try with the
    // next counter; a missing directory or a lack of permission would fail under any name.
    for (int attempt = 0; attempt < kTempNameAttempts && rc == ERROR_FILE_EXISTS; ++attempt)
        rc = file.open(freeTemporaryName(target), mode);
    if (rc != NO_ERROR)
        return rc;
    // The mode given to open is narrowed by the umask, but fchmod is not, so the target's own bits
    // are applied as they are.
    if (const std::optional<mode_t> permissions = permissionsOf(target))
        ::fchmod(file.fd(), *permissions); // best effort: contents matter more
    return NO_ERROR;
}

// ---------------------------------------------------------------------------------------------
// Whole-file replacement

ApiRet writeFileAtomically(const std::string& path, std::span<const std::uint8_t> data) {
    // Each early return destroys target, which removes the temporary file and leaves the old file
    // untouched.
    AtomicReplacement target(path);
    if (const ApiRet rc = target.create())
        return rc;
    if (const ApiRet rc = target.write(data))
        return rc;
    return target.commit();
}

ApiRet writeFileAtomically(const std::string& path, std::span<const std::byte> data) {
    return writeFileAtomically(
        path, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
}

// The working directory belongs to the process, so this changes how relative paths resolve in
// every thread.
ApiRet setCurrentDirectory(const std::string& path) {
    if (::chdir(path.c_str()) == 0)
        return NO_ERROR;
    if (errno == ENOENT || errno == ENOTDIR)
        return ERROR_PATH_NOT_FOUND;
    return apiRetFromErrno(errno);
}

ApiRet queryCurrentDirectory(std::string& path) {
    // A directory can lie deeper than PATH_MAX, so ERANGE doubles the buffer and asks again.
    std::vector<char> buffer(PATH_MAX);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            path.clear();
            // ENOENT: the working directory has been removed.
            return errno == ENOENT ? ERROR_PATH_NOT_FOUND : apiRetFromErrno(errno);
        }
        buffer.resize(buffer.size() * 2);
    }
    path = buffer.data();
    return NO_ERROR;
}

// ---------------------------------------------------------------------------------------------
// Fault injection

void injectFileFault(FileFault fault) {
    // takeFault returns 0 for "no fault", so an err of 0 could not be told apart, and a fault with
    // count 0 would still fire once before its removal.
    if (fault.err == 0 || fault.count <= 0)
        return;
    std::lock_guard lock(g_faultMutex);
    g_faults.push_back(std::move(fault));
    updateFaultsSet();
}

// A running recording goes on: the flag stays set while g_recording is true.
void clearFileFaults() {
    std::lock_guard lock(g_faultMutex);
    g_faults.clear();
    updateFaultsSet();
}

// Discards the calls of an earlier recording. Armed faults stay armed, and the calls they hit are
// logged too.
void startFileCallRecording() {
    std::lock_guard lock(g_faultMutex);
    g_calls.clear();
    g_recording = true;
    updateFaultsSet();
}

std::vector<FileCall> stopFileCallRecording() {
    std::lock_guard lock(g_faultMutex);
    g_recording = false;
    updateFaultsSet();
    // Hands the log to the caller and leaves g_calls empty, so a second stop returns an empty
    // list.
    return std::exchange(g_calls, {});
}

} // namespace orvel
