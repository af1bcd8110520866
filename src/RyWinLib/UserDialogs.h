#pragma once
// Every message box, question, file dialog and beep of the program goes through one installed
// UserDialogs object. The desktop program installs the Qt implementation, orvelctl one that prints
// and answers from its options, tests a scripted double. Texts are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

/// An opaque window of the ui layer; nullptr stands for the desktop.
using WindowRef = void*;

// Message-box style flags. Exactly one button set, at most one icon, one default button.
inline constexpr std::uint32_t MB_OK = 0x0000;
inline constexpr std::uint32_t MB_OKCANCEL = 0x0001;
inline constexpr std::uint32_t MB_RETRYCANCEL = 0x0002;
inline constexpr std::uint32_t MB_ABORTRETRYIGNORE = 0x0003;
inline constexpr std::uint32_t MB_YESNO = 0x0004;
inline constexpr std::uint32_t MB_YESNOCANCEL = 0x0005;
inline constexpr std::uint32_t MB_CANCEL = 0x0006;
inline constexpr std::uint32_t MB_BUTTON_MASK = 0x000F;

inline constexpr std::uint32_t MB_NOICON = 0x0000;
inline constexpr std::uint32_t MB_QUERY = 0x0010;
inline constexpr std::uint32_t MB_WARNING = 0x0020;
inline constexpr std::uint32_t MB_INFORMATION = 0x0030;
inline constexpr std::uint32_t MB_ERROR = 0x0040;
inline constexpr std::uint32_t MB_ICON_MASK = 0x00F0;

inline constexpr std::uint32_t MB_DEFBUTTON1 = 0x0000;
inline constexpr std::uint32_t MB_DEFBUTTON2 = 0x0100;
inline constexpr std::uint32_t MB_DEFBUTTON3 = 0x0200;
inline constexpr std::uint32_t MB_DEFBUTTON_MASK = 0x0F00;

inline constexpr std::uint32_t MB_SYSTEMMODAL = 0x1000;
inline constexpr std::uint32_t MB_HELP = 0x2000;
inline constexpr std::uint32_t MB_MOVEABLE = 0x4000;

// Message-box results: the button pressed.
inline constexpr std::uint32_t MBID_OK = 1;
inline constexpr std::uint32_t MBID_CANCEL = 2;
inline constexpr std::uint32_t MBID_ABORT = 3;
inline constexpr std::uint32_t MBID_RETRY = 4;
inline constexpr std::uint32_t MBID_IGNORE = 5;
inline constexpr std::uint32_t MBID_YES = 6;
inline constexpr std::uint32_t MBID_NO = 7;
inline constexpr std::uint32_t MBID_ERROR = 0xFFFF;

/// The German label of a button.
const char* messageBoxButtonText(std::uint32_t button);
/// The buttons a style shows, left to right.
std::vector<std::uint32_t> messageBoxButtons(std::uint32_t style);
/// The button a style makes the default (the first one when the default flag names none).
std::uint32_t messageBoxDefaultButton(std::uint32_t style);

struct MessageBoxRequest {
    WindowRef window = nullptr;
    std::string text;
    std::string title;
    std::uint16_t helpId = 0;
    std::uint32_t style = MB_OK;
    /// A system return code whose help text the help button can show; 0 for none.
    std::uint32_t returnCode = 0;
};

enum class FileDialogKind : std::uint8_t { Select = 0, Load = 1, Save = 2 };

struct FileDialogRequest {
    WindowRef owner = nullptr;
    FileDialogKind kind = FileDialogKind::Select;
    std::string title;
    std::string okText;
    /// Full name the dialog starts with: a file, or a directory with a wildcard pattern.
    std::string initialName;
    /// The extension (without its dot) that a name without one gets; empty for none.
    std::string defaultExtension;
    std::uint16_t helpId = 0;
};

class UserDialogs {
public:
    virtual ~UserDialogs() = default;

    /// Shows the box and blocks the calling thread, whatever thread it is, until it is answered.
    virtual std::uint32_t messageBox(const MessageBoxRequest& request) = 0;
    /// The chosen full file name, or nothing when the user cancelled.
    virtual std::optional<std::string> selectFile(const FileDialogRequest& request) = 0;
    /// A short tone where the front end has a speaker; nothing elsewhere.
    virtual void beep(std::uint32_t frequencyHz, std::uint32_t durationMs);
};

/// Prints every box to stderr and answers its default button; cancels file dialogs; no beeps.
class StderrDialogs final : public UserDialogs {
public:
    std::uint32_t messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> selectFile(const FileDialogRequest& request) override;
};

/// name with ".extension" added when its last part has none (a leading dot does not count);
/// otherwise name as it is.
std::string RyWithDefaultExtension(std::string name, std::string_view extension);

/// Installs the dialogs used from now on (nullptr restores the stderr default). The object must
/// outlive its installation; install before other threads start using it.
void installUserDialogs(UserDialogs* dialogs);
UserDialogs& userDialogs();

/// Shows a message box through the installed dialogs. A help id adds MB_HELP, and every box is
/// movable. Returns the button pressed.
std::uint32_t RyMessageBox(WindowRef window, std::string_view text, std::string_view title,
                           std::uint16_t helpId, std::uint32_t style, std::uint32_t returnCode = 0);

/// Sounds a tone through the installed dialogs.
void RyBeep(std::uint32_t frequencyHz, std::uint32_t durationMs);

} // namespace orvel
