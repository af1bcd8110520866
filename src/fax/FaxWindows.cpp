/*
 * Finds the fax program's window by its title, derives the process from it, and searches that
 * process's top-level windows for the status list. Titles from the settings are converted to UTF-8
 * and compared with window titles cut to the same 60-character limit. Window ids are looked up
 * afresh on each call and none is kept here. Queries that wait for an answer carry the caller's
 * deadline, while commands to the fax window are posted without waiting.
 */
#include "fax/FaxWindows.h"

#include "platform/Cp850.h"

namespace orvel {
namespace {

// The frame controls (system menu, title bar, minimise and maximise) never count as children.
constexpr std::uint32_t kFrameControlFirst = 0x8002;
constexpr std::uint32_t kFrameControlLast = 0x8004;
constexpr std::uint32_t kStatusListItems = 2;
// Each child adds its item count plus one, so a single list with two items gives 3.
constexpr std::uint32_t kStatusChildSum = kStatusListItems + 1;

// Length of the UTF-8 sequence led by byte, 0 for a byte that cannot lead one.
std::size_t sequenceLength(unsigned char byte) {
    if (byte < 0x80)
        return 1;
    if ((byte & 0xE0) == 0xC0)
        return 2;
    if ((byte & 0xF0) == 0xE0)
        return 3;
    if ((byte & 0xF8) == 0xF0)
        return 4;
    // Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up end here.
    return 0;
}

bool isFrameControl(std::uint32_t id) {
    return id >= kFrameControlFirst && id <= kFrameControlLast;
}

// A list with two items, when it is the only child besides the frame controls.
FaxWindow twoItemList(FaxWindowSystem& windows, FaxWindow window, FaxDeadline deadline) {
    FaxWindow candidate = 0;
    std::uint32_t sum = 0;
    for (const FaxChildWindow& child : windows.children(window)) {
        if (isFrameControl(child.id))
            continue;
        // Running out of time discards even a candidate already found, since the remaining
        // children could still rule it out.
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
        const std::uint32_t count = windows.send(child.window, LM_QUERYITEMCOUNT, 0, 0, deadline);
        // A list answering with all bits set must not wrap the sum back to 3.
        sum = count >= kStatusChildSum ? kStatusChildSum + 1 : sum + count + 1;
        // The sum alone is not enough: three children without items also give 3, but leave
        // candidate at 0. A two-item list beside an empty child gives 4 and is rejected.
        if (count == kStatusListItems)
            candidate = child.window;
    }
    return sum == kStatusChildSum ? candidate : 0;
}

} // namespace

std::string CutFaxText(std::string_view utf8) {
    std::string text;
    std::size_t characters = 0;
    // Counts characters, not bytes: 60 two-byte characters yield 120 bytes.
    for (std::size_t i = 0; i < utf8.size() && characters < kFaxTextChars; ++characters) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = sequenceLength(lead);
        // A sequence cut off by the end of the buffer is dropped whole, so the result never ends
        // in half a character.
        if (lead == 0 || length == 0 || i + length > utf8.size())
            break;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(utf8[i + k]) & 0xC0) != 0x80)
                return text;
        }
        text.append(utf8.substr(i, length));
        i += length;
    }
    return text;
}

FaxWindow FindFaxWindow(FaxWindowSystem& windows, std::string_view titleCp850) {
    if (titleCp850.empty())
        return 0;
    const std::string title = cp850ToUtf8(titleCp850);
    for (const FaxWindow window : windows.topLevelWindows()) {
        // A title longer than 60 characters matches by its first 60, the most a settings slot can
        // hold.
        if (CutFaxText(windows.windowTitle(window)) == title)
            return window;
    }
    return 0;
}

std::uint32_t FaxProcessId(FaxWindowSystem& windows, std::string_view titleCp850) {
    const FaxWindow window = FindFaxWindow(windows, titleCp850);
    if (window == 0)
        return 0;
    const std::uint32_t pid = windows.processId(window);
    // An unknown process must end as 0, which FindFaxStatusList() takes as not found; otherwise it
    // would match every window whose process is unknown.
    return pid != 0 && windows.sameUser(pid) ? pid : 0;
}

FaxWindow FindFaxStatusList(FaxWindowSystem& windows, std::string_view titleCp850,
                            FaxDeadline deadline) {
    const std::uint32_t pid = FaxProcessId(windows, titleCp850);
    if (pid == 0)
        return 0;
    for (const FaxWindow window : windows.topLevelWindows()) {
        if (windows.processId(window) != pid)
            continue;
        // Tried before the clock is checked, so a list found just as time runs out still counts.
        if (const FaxWindow list = twoItemList(windows, window, deadline))
            return list;
        if (std::chrono::steady_clock::now() >= deadline)
            return 0;
    }
    return 0;
}

std::uint32_t SendToFaxWindow(FaxWindowSystem& windows, std::string_view titleCp850,
                              std::uint32_t msg, std::uint32_t mp1, std::uint32_t mp2) {
    const FaxWindow window = FindFaxWindow(windows, titleCp850);
    if (window == 0)
        return 1;
    windows.post(window, msg, mp1, mp2);
    return 0;
}

} // namespace orvel
