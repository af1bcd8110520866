/*
 * Reads, writes and removes a file's named attributes through the Linux xattr calls, either by
 * path or through an open File. Each public function wraps its argument in a small target value
 * and hands it to one of three shared workers, which check the name, put the namespace in front
 * and turn errno into a return code. The File overloads refuse a closed file first, as the target
 * would otherwise carry no usable descriptor. No state is kept between calls.
 */
#include "platform/ExtendedAttributes.h"

#include "platform/Errors.h"

#include <cerrno>
#include <sys/types.h>
#include <sys/xattr.h>

namespace orvel {
namespace {

constexpr std::string_view kUserNamespace = "user.";
// A value that changes size between asking its size and reading it is asked for again; after
// this many tries the last error stands.
constexpr int kReadAttempts = 4;

// Where an attribute lives: a path, or the descriptor of an open file. The system calls come in
// both forms; this keeps the callers to one code path each.
struct EaTarget {
    // A non-null path selects the path calls, and fd is then ignored. The pointer is borrowed, so
    // the string must outlive the target.
    const std::string* path = nullptr;
    int fd = -1;

    ssize_t get(const std::string& name, void* buffer, std::size_t size) const {
        return path ? ::getxattr(path->c_str(), name.c_str(), buffer, size)
                    : ::fgetxattr(fd, name.c_str(), buffer, size);
    }
    int set(const std::string& name, const void* value, std::size_t size) const {
        return path ? ::setxattr(path->c_str(), name.c_str(), value, size, 0)
                    : ::fsetxattr(fd, name.c_str(), value, size, 0);
    }
    int remove(const std::string& name) const {
        return path ? ::removexattr(path->c_str(), name.c_str()) : ::fremovexattr(fd, name.c_str());
    }
    // Only the path form can tell a missing directory from a missing file; with a descriptor the
    // plain errno mapping has to do.
    ApiRet error(int err) const {
        return path ? apiRetFromPathErrno(err, *path, ErrnoOp::ExtendedAttribute)
                    : apiRetFromErrno(err, ErrnoOp::ExtendedAttribute);
    }
};

// ENODATA means that the file exists but lacks the attribute. A missing file gives ENOENT and
// stays an error.
bool isAbsent(int err) {
    return err == ENODATA;
}

std::string systemName(std::string_view name) {
    return std::string(kUserNamespace) + std::string(name);
}

// Asks for the size with an empty buffer, then reads into one of that size. If a value grows from
// 10 to 20 bytes in between, the second call fails with ERANGE and the next round starts with 20.
ApiRet readFrom(const EaTarget& target, std::string_view name,
                std::optional<std::vector<std::uint8_t>>& value) {
    value.reset();
    if (name.empty())
        return ERROR_INVALID_PARAMETER;
    const std::string fullName = systemName(name);
    int err = 0;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const ssize_t size = target.get(fullName, nullptr, 0);
        if (size < 0) {
            err = errno;
            break;
        }
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        const ssize_t got = target.get(fullName, bytes.data(), bytes.size());
        if (got >= 0) {
            // The value may have shrunk since its size was asked, so the vector is cut to the
            // length really read.
            bytes.resize(static_cast<std::size_t>(got));
            value = std::move(bytes);
            return NO_ERROR;
        }
        err = errno;
        if (err != ERANGE) // ERANGE: the value grew in between
            break;
    }
    return isAbsent(err) ? NO_ERROR : target.error(err);
}

ApiRet writeTo(const EaTarget& target, std::string_view name, std::span<const std::uint8_t> value) {
    if (name.empty())
        return ERROR_INVALID_PARAMETER;
    // 65535 bytes still go to the file system, which may set a lower limit of its own; 65536 are
    // refused here.
    if (value.size() > MAX_EXTENDED_ATTRIBUTE_SIZE)
        return ERROR_EAS_DIDNT_FIT;
    if (target.set(systemName(name), value.data(), value.size()) != 0)
        return target.error(errno);
    return NO_ERROR;
}

ApiRet removeFrom(const EaTarget& target, std::string_view name) {
    if (name.empty())
        return ERROR_INVALID_PARAMETER;
    if (target.remove(systemName(name)) != 0 && !isAbsent(errno))
        return target.error(errno);
    return NO_ERROR;
}

EaTarget pathTarget(const std::string& path) {
    return EaTarget{&path, -1};
}
EaTarget fileTarget(const File& file) {
    return EaTarget{nullptr, file.fd()};
}

} // namespace

ApiRet readExtendedAttribute(const std::string& path, std::string_view name,
                             std::optional<std::vector<std::uint8_t>>& value) {
    return readFrom(pathTarget(path), name, value);
}

ApiRet readExtendedAttribute(const File& file, std::string_view name,
                             std::optional<std::vector<std::uint8_t>>& value) {
    // Cleared here too, because a closed file returns before readFrom could do it.
    value.reset();
    if (!file.isOpen())
        return ERROR_INVALID_HANDLE;
    return readFrom(fileTarget(file), name, value);
}

ApiRet writeExtendedAttribute(const std::string& path, std::string_view name,
                              std::span<const std::uint8_t> value) {
    return writeTo(pathTarget(path), name, value);
}

ApiRet writeExtendedAttribute(const File& file, std::string_view name,
                              std::span<const std::uint8_t> value) {
    if (!file.isOpen())
        return ERROR_INVALID_HANDLE;
    return writeTo(fileTarget(file), name, value);
}

ApiRet removeExtendedAttribute(const std::string& path, std::string_view name) {
    return removeFrom(pathTarget(path), name);
}

ApiRet removeExtendedAttribute(const File& file, std::string_view name) {
    if (!file.isOpen())
        return ERROR_INVALID_HANDLE;
    return removeFrom(fileTarget(file), name);
}

} // namespace orvel
