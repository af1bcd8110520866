#pragma once
// orvelctl's message boxes: each one is printed to standard error with its title, and a
// question is answered without waiting for anyone. With --yes it takes OK or Yes. Without it
// nobody has agreed to anything: it takes its default button, except that a default of OK or
// Yes becomes No (or Cancel), and the printed answer names the option that would have said yes.
// Retry is never chosen: with nobody to fix the cause it would repeat for ever. There are no
// file dialogs: a name with wildcards is refused. The warning about values that break their
// rules is answered Yes only with --force.

#include "RyWinLib/UserDialogs.h"

#include <cstdint>

namespace orvel {

class CtlConsole;

class CtlDialogs final : public UserDialogs {
public:
    CtlDialogs(CtlConsole& console, bool yes, bool force = false);

    std::uint32_t messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> selectFile(const FileDialogRequest& request) override;

    /// The button a box of this style gets.
    static std::uint32_t answerFor(std::uint32_t style, bool yes);

private:
    CtlConsole& console_;
    bool yes_;
    bool force_;
};

} // namespace orvel
