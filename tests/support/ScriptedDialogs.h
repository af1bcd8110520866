#pragma once
// A user-dialog double for tests: records every box and file dialog and answers from a script.
// Installs itself for its lifetime.

#include "RyWinLib/UserDialogs.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace orvel::test {

class ScriptedDialogs final : public UserDialogs {
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    /// The next boxes are answered with these buttons in order; once they are used up, each box
    /// gets its default button.
    void answer(std::initializer_list<std::uint32_t> buttons);
    /// The next file dialogs choose these names in order (an empty optional cancels).
    void chooseFile(std::optional<std::string> fullName);

    std::uint32_t messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> selectFile(const FileDialogRequest& request) override;
    void beep(std::uint32_t frequencyHz, std::uint32_t durationMs) override;

    struct Beep {
        std::uint32_t frequencyHz;
        std::uint32_t durationMs;
    };

    std::vector<MessageBoxRequest> boxes() const;
    std::vector<FileDialogRequest> fileDialogs() const;
    std::vector<Beep> beeps() const;
    /// The texts of all boxes shown so far.
    std::vector<std::string> texts() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::deque<std::uint32_t> answers_;
    std::deque<std::optional<std::string>> files_;
    std::vector<MessageBoxRequest> boxes_;
    std::vector<FileDialogRequest> fileDialogs_;
    std::vector<Beep> beeps_;
};

} // namespace orvel::test
