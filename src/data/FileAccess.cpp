/*
 * Opens, reads, writes and closes files and turns failures into message boxes with an optional
 * retry. OpenFile picks between two ways: a plain open of the named file, or a replacement, where
 * the data goes to a temporary file while the old one is held open. WriteFile notes in the handle
 * when data fell short, and CloseFile checks that note before it renames the temporary file over
 * the target. A caller that saves must therefore call CloseFile and check its result; a
 * replacement handle that is merely destroyed drops the new contents.
 */
#include "data/FileAccess.h"

#include "RyWinLib/RyApiError.h"
#include "platform/Errors.h"

#include <utility>

namespace orvel {
namespace {

constexpr std::string_view kReadLabel = "Datei lesen";
constexpr std::string_view kWriteLabel = "Datei sichern";
/// There are no drive letters here; the root stands for "the current drive".
constexpr char kCurrentDrive = '/';

std::uint32_t boxStyle(std::uint8_t flags) {
    return (flags & OF_RETRY) ? MB_RETRYCANCEL : MB_CANCEL;
}

// OF_READWRITE counts only together with OF_WRITE: 0x12 gives Read, 0x17 gives ReadWrite and 0x19
// gives Write.
FileAccess accessOf(std::uint8_t flags) {
    if (!(flags & OF_WRITE))
        return FileAccess::Read;
    return (flags & OF_READWRITE) ? FileAccess::ReadWrite : FileAccess::Write;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FileHandle

FileHandle::~FileHandle() {
    discard();
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        replaced_ = std::move(other.replaced_);
        name_ = std::move(other.name_);
        target_ = std::exchange(other.target_, {});
        // The source must forget the path, or its destructor would delete the temporary file that
        // now belongs to this handle.
        temporary_ = std::exchange(other.temporary_, {});
        flags_ = other.flags_;
        incomplete_ = other.incomplete_;
    }
    return *this;
}

FileHandle::FileHandle(FileHandle&& other) noexcept
    : file_(std::move(other.file_))
    , replaced_(std::move(other.replaced_))
    , name_(std::move(other.name_))
    , target_(std::exchange(other.target_, {}))
    , temporary_(std::exchange(other.temporary_, {}))
    , flags_(other.flags_)
    , incomplete_(other.incomplete_) {}

// Drops whatever is still open. A temporary file that was not renamed is deleted; CloseFile clears
// temporary_ after a rename so that this step is skipped. The old file is released last, and a
// second call finds no path left to delete.
void FileHandle::discard() noexcept {
    file_.close();
    if (!temporary_.empty())
        deleteFile(temporary_);
    temporary_.clear();
    replaced_.close();
}

// ---------------------------------------------------------------------------------------------
// Opening

namespace {

struct OpenRequest {
    const std::string& name;
    std::uint32_t initialSize;
    std::uint8_t flags;
};

// The new contents go to a temporary file beside the target. The old file, if there is one, is
// opened for writing first (and left unchanged): that is where a write-protected file, a
// directory in its place or another program using it shows, just as if it were overwritten.
ApiRet openReplacement(const OpenRequest& request, File& file, File& replaced, std::string& target,
                       std::string& temporary) {
    const ApiRet oldRc = replaced.open(request.name, {.access = FileAccess::Write,
                                                      .action = FileAction::OpenExisting,
                                                      .share = FileShare::DenyWrite});
    // A missing old file is fine, since the rename then simply creates the name; other errors stop
    // here, before a temporary file exists.
    if (oldRc != NO_ERROR && oldRc != ERROR_FILE_NOT_FOUND)
        return oldRc;
    target = replacementTarget(request.name);
    if (const ApiRet rc = openTemporaryFile(
            target, {.access = accessOf(request.flags), .share = FileShare::DenyReadWrite}, file))
        return rc;
    // Recorded before space is reserved, so that discard() can delete the file when reserve fails.
    temporary = file.path();
    return file.reserve(request.initialSize);
}

ApiRet openPlain(const OpenRequest& request, File& file) {
    if (!(request.flags & OF_WRITE))
        return file.open(request.name, {.access = FileAccess::Read,
                                        .action = FileAction::OpenExisting,
                                        .share = FileShare::DenyWrite});
    const bool append = (request.flags & OF_APPEND) != 0;
    if (const ApiRet rc = file.open(
            request.name, {.access = accessOf(request.flags),
                           .action = append ? FileAction::OpenOrCreate : FileAction::CreateNew,
                           .share = FileShare::DenyWrite,
                           .append = append}))
        return rc;
    // The file may have held data before this open, so no space is reserved and nothing is
    // deleted.
    if (append)
        return NO_ERROR;
    const ApiRet rc = file.reserve(request.initialSize);
    if (rc != NO_ERROR) {
        // The file was made by this open: a failed open leaves nothing behind.
        const std::string name = file.path();
        file.close();
        deleteFile(name);
    }
    return rc;
}

} // namespace

FileHandle OpenFile(WindowRef owner, const std::string& name, std::uint32_t initialSize,
                    std::uint8_t flags) {
    const OpenRequest request{name, initialSize, flags};
    // Appending keeps what is there, so it wins over replacing when a caller asks for both.
    const bool replace = (flags & OF_WRITE) && (flags & OF_REPLACE) && !(flags & OF_APPEND);
    const std::string_view label = (flags & OF_WRITE) ? kWriteLabel : kReadLabel;
    while (true) {
        FileHandle handle;
        handle.name_ = name;
        handle.flags_ = flags;
        const ApiRet rc = replace ? openReplacement(request, handle.file_, handle.replaced_,
                                                    handle.target_, handle.temporary_)
                                  : openPlain(request, handle.file_);
        if (rc == NO_ERROR)
            return handle;
        // Closes and deletes what the failed try left before the box waits for the user.
        handle.discard();
        // OF_SILENT is tested first and ends the loop without a box, even when OF_RETRY is set as
        // in OF_PROBE. Codes without a text of their own get a box with Cancel only, so they end
        // it too.
        if ((flags & OF_SILENT) || ReportFileError(owner, rc, label, name, kFileErrorHelpId,
                                                   boxStyle(flags)) != MBID_RETRY)
            return {};
    }
}

// ---------------------------------------------------------------------------------------------
// Reading, writing, closing

bool ReadFile(FileHandle& handle, std::span<std::uint8_t> buffer, const std::string& name,
              WindowRef owner) {
    if (!handle)
        return false;
    // Counts over all tries, so Retry goes on behind the bytes that arrived: with 1000 of 2135
    // read before an error, the next call asks for the remaining 1135.
    std::size_t done = 0;
    while (true) {
        std::size_t got = 0;
        const ApiRet rc = handle.file().read(buffer.subspan(done), got);
        done += got;
        if (rc == NO_ERROR ||
            RyApiError(owner, rc, kFileBoxTitle, "DosRead", name, 0, MB_RETRYCANCEL) != MBID_RETRY)
            break;
    }
    return done == buffer.size();
}

bool WriteFile(FileHandle& handle, std::span<const std::uint8_t> data, const std::string& name,
               WindowRef owner) {
    if (!handle)
        return false;
    std::size_t done = 0;
    while (true) {
        std::size_t written = 0;
        const ApiRet rc = handle.file_.write(data.subspan(done), written);
        done += written;
        if (rc == NO_ERROR ||
            RyApiError(owner, rc, kFileBoxTitle, "DosWrite", name, 0, MB_RETRYCANCEL) != MBID_RETRY)
            break;
    }
    // No later write clears this: a following block that succeeds does not make up for the gap,
    // and CloseFile then refuses the replacement.
    if (done != data.size())
        handle.incomplete_ = true;
    return done == data.size();
}

namespace {

// Puts the temporary file in place. Steps that succeeded are not repeated on a retry.
ApiRet commitReplacement(File& file, const std::string& temporary, const std::string& target) {
    // After a failed rename the file is already closed, so a retry goes straight to the rename.
    // Flushing comes first, so a write error that shows late stops the exchange while the old file
    // is still in place.
    if (file.isOpen()) {
        if (const ApiRet rc = file.flush())
            return rc;
        if (const ApiRet rc = file.close())
            return rc;
    }
    return renameFile(temporary, target);
}

} // namespace

bool CloseFile(FileHandle& handle, WindowRef owner) {
    if (!handle)
        return false;
    const bool writing = (handle.flags_ & OF_WRITE) != 0;
    if (handle.temporary_.empty()) {
        const ApiRet rc = handle.file_.close();
        // A failed close matters only after writing, where data may be lost; after reading it is
        // neither shown nor returned as a failure.
        if (rc != NO_ERROR && writing && !(handle.flags_ & OF_SILENT))
            ReportFileError(owner, rc, kWriteLabel, handle.name_, kFileErrorHelpId, MB_CANCEL);
        return rc == NO_ERROR || !writing;
    }
    if (handle.incomplete_) {
        handle.discard();
        return false;
    }
    while (true) {
        const ApiRet rc = commitReplacement(handle.file_, handle.temporary_, handle.target_);
        if (rc == NO_ERROR) {
            // After the rename nothing is left to delete under this path, so it is cleared before
            // discard(), which then only releases the old file.
            handle.temporary_.clear();
            handle.discard();
            return true;
        }
        if ((handle.flags_ & OF_SILENT) ||
            ReportFileError(owner, rc, kWriteLabel, handle.name_, kFileErrorHelpId,
                            boxStyle(handle.flags_)) != MBID_RETRY) {
            handle.discard();
            return false;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

std::uint32_t ReportFileError(WindowRef owner, ApiRet rc, std::string_view operation,
                              const std::string& name, std::uint16_t helpId, std::uint32_t style) {
    const std::string quoted = "'" + name + "'";
    std::string text;
    switch (rc) {
    case NO_ERROR:
        return 0;
    case ERROR_FILE_NOT_FOUND:
        text = "Die Datei " + quoted + " konnte nicht gefunden werden.";
        break;
    case ERROR_NOT_READY: {
        // A name such as 'A:x.cfg' gives drive 'A'; a name without a colon in second place gives
        // '/'.
        const char drive = name.size() >= 2 && name[1] == ':' ? name[0] : kCurrentDrive;
        text = std::string("Das Laufwerk '") + drive + "' ist nicht bereit.\nDie Datei " + quoted +
               " kann deshalb nicht geöffnet werden.";
        break;
    }
    case ERROR_ACCESS_DENIED:
        text = "Die Datei " + quoted + " ist schreibgeschützt";
        break;
    case ERROR_SHARING_VIOLATION:
        text = "Die Datei " + quoted + " wird momentan von einem anderen Prozess benutzt";
        break;
    default:
        return RyApiError(owner, rc, kFileBoxTitle, operation, name, helpId, MB_CANCEL);
    }
    // The caller's style supplies the buttons, while its icon bits are replaced by the error icon.
    return RyMessageBox(owner, text, kFileBoxTitle, kFileErrorHelpId,
                        (style & ~MB_ICON_MASK) | MB_ERROR, rc);
}

} // namespace orvel
