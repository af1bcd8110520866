#pragma once
// Linux reports failures as errno values; the program's messages, help panels and callers speak
// in the return codes of ReturnCodes.h. This header holds the one mapping between the two and the
// German system message texts for every return code.

#include "platform/ReturnCodes.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvel {

/// What the failing call was doing. A few errno values mean different things depending on it
/// (EIO while reading is a read fault, while writing a write fault), and an unexpected errno from
/// an open is reported as "cannot open" rather than as a general failure.
enum class ErrnoOp : std::uint8_t { Other, Open, Read, Write, ExtendedAttribute };

/// Maps errno to a return code. 0 gives NO_ERROR. ENOENT gives ERROR_FILE_NOT_FOUND; use
/// apiRetFromPathErrno when the path is known so that a missing directory becomes
/// ERROR_PATH_NOT_FOUND.
ApiRet apiRetFromErrno(int err, ErrnoOp op = ErrnoOp::Other);

/// Like apiRetFromErrno, but ENOENT for a path whose directory does not exist (or is no
/// directory) gives ERROR_PATH_NOT_FOUND.
ApiRet apiRetFromPathErrno(int err, const std::string& path, ErrnoOp op = ErrnoOp::Other);

/// The message file the system texts nominally come from; messages about a missing text name it.
inline constexpr std::string_view SYSTEM_MESSAGE_FILE = "OSO001.MSG";
/// The message file of the longer help texts.
inline constexpr std::string_view SYSTEM_HELP_FILE = "OSO001H.MSG";
/// At most this many insertion strings (%1 to %9).
inline constexpr std::size_t MAX_MESSAGE_INSERTS = 9;

/// The German system message for a return code, with %1..%9 replaced by the insertion strings (a
/// placeholder without a string becomes "???"). Returns NO_ERROR; ERROR_MR_INV_IVCOUNT for more
/// than nine strings; ERROR_MR_MID_NOT_FOUND for a code without a message, and then the text
/// says which message was not found in which message file. The text has no trailing line feed;
/// longer messages contain line feeds between sentences.
ApiRet getSystemMessage(ApiRet code, std::span<const std::string_view> inserts, std::string& text);

/// The longer German explanation of a return code with a hint what to do, for the return-code
/// help panel. Lines are separated by line feeds. Returns NO_ERROR, or ERROR_MR_MID_NOT_FOUND
/// (with a text naming the help message file) for a code without a message.
ApiRet getSystemHelpText(ApiRet code, std::string& text);

} // namespace orvel
