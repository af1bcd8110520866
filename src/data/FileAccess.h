#pragma once
// Every file the program opens goes through here: open in one of a few fixed modes, read or
// write a whole buffer, close. Failures become German message boxes, and the user may retry
// where the caller allows it.
//
// A file opened to be replaced is written to a temporary file beside it and renamed over the old
// one when it is closed after every write succeeded, so a failed or interrupted save never
// destroys the file that was there.

#include "RyWinLib/UserDialogs.h"
#include "platform/File.h"
#include "platform/ReturnCodes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvel {

// Open flags, combined by the caller.
inline constexpr std::uint8_t OF_WRITE = 0x01;     ///< open for writing (else for reading)
inline constexpr std::uint8_t OF_READWRITE = 0x02; ///< with OF_WRITE: read and write access
inline constexpr std::uint8_t OF_APPEND = 0x04;    ///< open or create, then position at the end
inline constexpr std::uint8_t OF_REPLACE = 0x08;   ///< replace an existing file or create it
inline constexpr std::uint8_t OF_RETRY = 0x10;     ///< error boxes offer Retry and Cancel
inline constexpr std::uint8_t OF_SILENT = 0x20;    ///< no error box, no retry
// A write open without OF_APPEND and OF_REPLACE creates the file and fails if it exists.

// The combinations in use.
inline constexpr std::uint8_t OF_LOAD = OF_RETRY | OF_READWRITE;                       // 0x12
inline constexpr std::uint8_t OF_SAVE = OF_RETRY | OF_REPLACE | OF_WRITE;              // 0x19
inline constexpr std::uint8_t OF_APPEND_RECORDS = OF_RETRY | OF_APPEND | OF_WRITE;     // 0x15
inline constexpr std::uint8_t OF_APPEND_RECORDS_RW = OF_APPEND_RECORDS | OF_READWRITE; // 0x17
inline constexpr std::uint8_t OF_EXPORT = OF_REPLACE | OF_WRITE;                       // 0x09
inline constexpr std::uint8_t OF_PROBE = OF_SILENT | OF_RETRY | OF_READWRITE;          // 0x32

/// Title of every box of the file access layer and the data files.
inline constexpr std::string_view kFileBoxTitle = "Vizivuv - Konfig";
/// Help panel of the file error messages.
inline constexpr std::uint16_t kFileErrorHelpId = 4900;

/// An open file; empty (false) when the open failed. Move-only. Destroying a handle closes the
/// file; a replacement that was not closed with CloseFile is discarded, leaving the old file.
class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    explicit operator bool() const { return file_.isOpen(); }
    /// The open file, for positioning and size queries of record files. For a replacement it is
    /// the temporary file that becomes the named file on CloseFile.
    File& file() { return file_; }
    const std::string& name() const { return name_; }

private:
    friend FileHandle OpenFile(WindowRef, const std::string&, std::uint32_t, std::uint8_t);
    friend bool WriteFile(FileHandle&, std::span<const std::uint8_t>, const std::string&,
                          WindowRef);
    friend bool CloseFile(FileHandle&, WindowRef);

    void discard() noexcept;

    File file_;
    /// While a replacement is written: the file it replaces, held open so that others who
    /// share-lock it stay out until the new contents are in place.
    File replaced_;
    std::string name_;
    /// The path the temporary file is renamed to (a symbolic link's target is replaced, not the
    /// link); empty unless this is a replacement.
    std::string target_;
    std::string temporary_;
    std::uint8_t flags_ = 0;
    /// A write failed or fell short: a replacement is not put in place.
    bool incomplete_ = false;
};

/// Opens name in the mode the flags give. On failure the user is told (unless OF_SILENT) and may
/// retry (with OF_RETRY); the result is then empty. initialSize reserves room for a file that is
/// written, so that a full disk shows at the open rather than halfway through the data.
FileHandle OpenFile(WindowRef owner, const std::string& name, std::uint32_t initialSize,
                    std::uint8_t flags);
/// Reads exactly buffer.size() bytes; a system error is reported with Retry and Cancel. True when
/// all bytes arrived. A short read without an error shows nothing.
bool ReadFile(FileHandle& handle, std::span<std::uint8_t> buffer, const std::string& name,
              WindowRef owner);
/// Writes all of data; like ReadFile.
bool WriteFile(FileHandle& handle, std::span<const std::uint8_t> data, const std::string& name,
               WindowRef owner);
/// Closes the file. A replacement is put in place only now, and only when every write succeeded
/// in full; a failure to put it in place is reported like an open error. True when the file is
/// closed with all its data where it belongs.
bool CloseFile(FileHandle& handle, WindowRef owner);

/// Reports a file error: own texts for "file not found", "drive not ready", "access denied" and
/// "in use by another process" (help id 4900, the buttons of style), the system's text through
/// RyApiError for any other code (operation label, file name, helpId, Cancel only). Returns the
/// button pressed, or 0 for code 0.
std::uint32_t ReportFileError(WindowRef owner, ApiRet rc, std::string_view operation,
                              const std::string& name, std::uint16_t helpId, std::uint32_t style);

} // namespace orvel
