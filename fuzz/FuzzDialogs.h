#pragma once
// The user-dialog seam for the targets that reach message boxes.

#include "RyWinLib/UserDialogs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace orvel::fuzz {

/// Answers every box with its default button and cancels every file dialog, without a word:
/// the fuzzer's output stays readable and fast.
class QuietDialogs final : public UserDialogs {
public:
    std::uint32_t messageBox(const MessageBoxRequest& request) override {
        ++boxes;
        return messageBoxDefaultButton(request.style);
    }
    std::optional<std::string> selectFile(const FileDialogRequest&) override {
        return std::nullopt;
    }
    std::size_t boxes = 0;
};

/// Installed once for the whole run.
inline QuietDialogs& InstallQuietDialogs() {
    static QuietDialogs dialogs;
    static const bool installed = (installUserDialogs(&dialogs), true);
    (void)installed;
    return dialogs;
}

} // namespace orvel::fuzz
