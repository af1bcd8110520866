/*
 * Stands in for the user: queued answers go out first in, first out, while each request is
 * recorded for the test to inspect afterwards. A single mutex guards the queues and the records,
 * so dialogs may be raised on another thread than the one that scripts and reads them.
 */
#include "support/ScriptedDialogs.h"

namespace orvel::test {

ScriptedDialogs::ScriptedDialogs() {
    installUserDialogs(this);
}

ScriptedDialogs::~ScriptedDialogs() {
    installUserDialogs(nullptr);
}

void ScriptedDialogs::answer(std::initializer_list<std::uint32_t> buttons) {
    std::lock_guard lock(mutex_);
    answers_.insert(answers_.end(), buttons);
}

void ScriptedDialogs::chooseFile(std::optional<std::string> fullName) {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(fullName));
}

std::uint32_t ScriptedDialogs::messageBox(const MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    boxes_.push_back(request);
    // The box is already recorded here, so one answered by default still shows up in boxes() and
    // texts().
    if (answers_.empty())
        return messageBoxDefaultButton(request.style);
    const std::uint32_t button = answers_.front();
    answers_.pop_front();
    return button;
}

std::optional<std::string> ScriptedDialogs::selectFile(const FileDialogRequest& request) {
    std::lock_guard lock(mutex_);
    fileDialogs_.push_back(request);
    // An exhausted script cancels the dialog, just as a queued empty optional does.
    if (files_.empty())
        return std::nullopt;
    auto chosen = std::move(files_.front());
    files_.pop_front();
    return chosen;
}

void ScriptedDialogs::beep(std::uint32_t frequencyHz, std::uint32_t durationMs) {
    std::lock_guard lock(mutex_);
    beeps_.push_back({frequencyHz, durationMs});
}

std::vector<MessageBoxRequest> ScriptedDialogs::boxes() const {
    std::lock_guard lock(mutex_);
    // Returned as a copy, which stays valid while further boxes are recorded.
    return boxes_;
}

std::vector<FileDialogRequest> ScriptedDialogs::fileDialogs() const {
    std::lock_guard lock(mutex_);
    return fileDialogs_;
}

std::vector<ScriptedDialogs::Beep> ScriptedDialogs::beeps() const {
    std::lock_guard lock(mutex_);
    return beeps_;
}

std::vector<std::string> ScriptedDialogs::texts() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> result;
    for (const auto& box : boxes_)
        result.push_back(box.text);
    return result;
}

void ScriptedDialogs::clear() {
    std::lock_guard lock(mutex_);
    // Unused answers go as well as records; the double stays installed.
    answers_.clear();
    files_.clear();
    boxes_.clear();
    fileDialogs_.clear();
    beeps_.clear();
}

} // namespace orvel::test
