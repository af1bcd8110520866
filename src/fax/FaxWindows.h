#pragma once
// Finding the fax program among the desktop's windows and talking to its windows. The window
// system is a seam: X11 in the program, a fake desktop in the tests. Windows are the 32-bit ids
// that also cross processes through the hook library.

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

using FaxWindow = std::uint32_t;

/// Messages the fax logic sends to the fax program's windows.
inline constexpr std::uint32_t LM_QUERYITEMCOUNT = 0x160;
inline constexpr std::uint32_t LM_QUERYITEMTEXT = 0x168;

/// The longest text taken from the other program, in characters.
inline constexpr std::size_t kFaxTextChars = 60;

/// A point in time after which no more waiting on the other program is done.
using FaxDeadline = std::chrono::steady_clock::time_point;

/// One child of a window, with its window id where the window system knows one (else 0).
struct FaxChildWindow {
    FaxWindow window = 0;
    std::uint32_t id = 0;
};

class FaxWindowSystem {
public:
    virtual ~FaxWindowSystem() = default;
    /// The desktop's direct children, minimised and unmapped ones included.
    virtual std::vector<FaxWindow> topLevelWindows() = 0;
    /// The title as UTF-8; empty when there is none or the window has gone.
    virtual std::string windowTitle(FaxWindow window) = 0;
    /// 0 when unknown.
    virtual std::uint32_t processId(FaxWindow window) = 0;
    /// The process runs under the user this program runs under (only then can it share the
    /// hook library's segment with us).
    virtual bool sameUser(std::uint32_t processId) = 0;
    virtual std::vector<FaxChildWindow> children(FaxWindow window) = 0;
    /// Sends a message and waits until the deadline for the answer; 0 without an answer.
    virtual std::uint32_t send(FaxWindow window, std::uint32_t msg, std::uint32_t mp1,
                               std::uint32_t mp2, FaxDeadline deadline) = 0;
    /// Posts a message; false when it could not be handed to the window.
    virtual bool post(FaxWindow window, std::uint32_t msg, std::uint32_t mp1,
                      std::uint32_t mp2) = 0;
};

/// At most kFaxTextChars characters of a UTF-8 text, up to its first NUL; a broken sequence
/// ends the text.
std::string CutFaxText(std::string_view utf8);

/// The first top-level window whose title (cut to 60 characters) equals titleCp850 exactly, with
/// case significant; 0 when there is none. An empty title finds nothing.
FaxWindow FindFaxWindow(FaxWindowSystem& windows, std::string_view titleCp850);

/// The process of the fax window, 0 when there is none or it belongs to another user.
std::uint32_t FaxProcessId(FaxWindowSystem& windows, std::string_view titleCp850);

/// The fax program's status list: among the top-level windows of its process, the first whose
/// children (besides the frame controls) are exactly one list with two items. Every query ends
/// by the deadline; 0 when none is found in time.
FaxWindow FindFaxStatusList(FaxWindowSystem& windows, std::string_view titleCp850,
                            FaxDeadline deadline);

/// Posts the message to the fax window: 0 = handed over, 1 = no window with that title. What
/// the fax program does with it is its business, so no answer is waited for.
std::uint32_t SendToFaxWindow(FaxWindowSystem& windows, std::string_view titleCp850,
                              std::uint32_t msg, std::uint32_t mp1, std::uint32_t mp2);

} // namespace orvel
