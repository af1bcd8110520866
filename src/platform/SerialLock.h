#pragma once
// The lock files of serial lines that modem, fax and terminal programs on Linux honour: a file
// "LCK..<device>" in /run/lock that holds the owner's process id as ten characters and a line
// feed. A program that finds the file of a living process leaves the line alone; the file of a
// process that has ended is stale and taken over.

#include "platform/ReturnCodes.h"

#include <optional>
#include <string>
#include <sys/types.h>

namespace orvel {

/// Where the lock files lie: ORVEL_LOCK_DIR when set (tests, systems with another place), else
/// /run/lock.
std::string SerialLockDirectory();

/// The lock file's name for a device: its real path (links resolved) below /dev with "/" turned
/// into "_", e.g. "LCK..ttyUSB0" for a link under /dev/serial/by-id, "LCK..pts_3".
std::string SerialLockName(const std::string& devicePath);

/// What a lock file says.
struct SerialLockOwner {
    std::string file;
    pid_t pid = 0;
    /// The process is still running (or cannot be looked at: then it counts as running).
    bool alive = false;
};

/// The lock file of devicePath in lockDir, when there is one. A file whose text holds no process
/// id is reported with pid 0 and counts as stale.
std::optional<SerialLockOwner> ReadSerialLock(const std::string& lockDir,
                                              const std::string& devicePath);

/// This process's lock on one device, removed again by release() or the destructor.
class SerialLock {
public:
    SerialLock() = default;
    ~SerialLock();
    SerialLock(const SerialLock&) = delete;
    SerialLock& operator=(const SerialLock&) = delete;

    /// Takes the lock in lockDir. A stale lock is taken over. ERROR_SHARING_VIOLATION while a
    /// living process holds it (owner() tells which; this process itself when it has the device
    /// open elsewhere). A directory this process may not write in is no error: the device is then
    /// used without a lock file, as far as no other process's lock stands against it.
    ApiRet acquire(const std::string& devicePath, const std::string& lockDir);
    /// Removes the lock file if it is still this process's.
    void release();

    /// The lock file written, empty when none was.
    const std::string& file() const { return file_; }
    /// The holder found by the last acquire() that was refused.
    const std::optional<SerialLockOwner>& owner() const { return owner_; }

private:
    std::string file_;
    std::optional<SerialLockOwner> owner_;
};

} // namespace orvel
