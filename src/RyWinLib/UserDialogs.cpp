/*
 * Works out which buttons a message-box style shows and which one is the default, and passes each
 * box, file dialog and beep to one shared UserDialogs object. RyMessageBox and RyBeep look that
 * object up anew on every call through userDialogs(), so a change by installUserDialogs takes
 * effect with the next request. While none is installed, a stderr implementation prints the
 * request and answers without waiting for anyone.
 */
#include "RyWinLib/UserDialogs.h"

#include <atomic>
#include <cstdio>

namespace orvel {
namespace {

// Built on first use, so it is ready however early the first request comes.
StderrDialogs& stderrDialogs() {
    static StderrDialogs dialogs;
    return dialogs;
}

// Not owned: nothing here deletes the object, and nullptr selects the stderr dialogs.
std::atomic<UserDialogs*> installed{nullptr};

} // namespace

const char* messageBoxButtonText(std::uint32_t button) {
    switch (button) {
    case MBID_OK:
        return "OK";
    case MBID_CANCEL:
        return "Abbruch";
    case MBID_ABORT:
        return "Abbrechen";
    case MBID_RETRY:
        return "Wiederholen";
    case MBID_IGNORE:
        return "Ignorieren";
    case MBID_YES:
        return "Ja";
    case MBID_NO:
        return "Nein";
    default:
        return "?";
    }
}

// Never returns an empty list, since an unknown button set falls back to OK;
// messageBoxDefaultButton relies on that when it calls front().
std::vector<std::uint32_t> messageBoxButtons(std::uint32_t style) {
    switch (style & MB_BUTTON_MASK) {
    case MB_OKCANCEL:
        return {MBID_OK, MBID_CANCEL};
    case MB_RETRYCANCEL:
        return {MBID_RETRY, MBID_CANCEL};
    case MB_ABORTRETRYIGNORE:
        return {MBID_ABORT, MBID_RETRY, MBID_IGNORE};
    case MB_YESNO:
        return {MBID_YES, MBID_NO};
    case MB_YESNOCANCEL:
        return {MBID_YES, MBID_NO, MBID_CANCEL};
    case MB_CANCEL:
        return {MBID_CANCEL};
    default:
        return {MBID_OK};
    }
}

std::uint32_t messageBoxDefaultButton(std::uint32_t style) {
    const auto buttons = messageBoxButtons(style);
    std::size_t index = 0;
    if ((style & MB_DEFBUTTON_MASK) == MB_DEFBUTTON2)
        index = 1;
    else if ((style & MB_DEFBUTTON_MASK) == MB_DEFBUTTON3)
        index = 2;
    // A default flag beyond the last button falls back to the first: MB_YESNO with MB_DEFBUTTON3
    // gives index 2 of 2 buttons, so Yes.
    return index < buttons.size() ? buttons[index] : buttons.front();
}

void UserDialogs::beep(std::uint32_t, std::uint32_t) {}

std::uint32_t StderrDialogs::messageBox(const MessageBoxRequest& request) {
    const std::uint32_t answer = messageBoxDefaultButton(request.style);
    std::fprintf(stderr, "%s%s%s\n[%s]\n", request.title.c_str(), request.title.empty() ? "" : ": ",
                 request.text.c_str(), messageBoxButtonText(answer));
    return answer;
}

std::optional<std::string> StderrDialogs::selectFile(const FileDialogRequest& request) {
    std::fprintf(stderr, "%s: %s [Abbruch]\n", request.title.c_str(), request.initialName.c_str());
    return std::nullopt;
}

std::string RyWithDefaultExtension(std::string name, std::string_view extension) {
    const std::size_t slash = name.find_last_of('/');
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // The search starts one past the first character, so ".profile" with "txt" becomes
    // ".profile.txt", while "a.b/" has no last part and stays as it is.
    if (extension.empty() || start >= name.size() || name.find('.', start + 1) != std::string::npos)
        return name;
    name += '.';
    name += extension;
    return name;
}

void installUserDialogs(UserDialogs* dialogs) {
    installed.store(dialogs);
}

UserDialogs& userDialogs() {
    UserDialogs* dialogs = installed.load();
    return dialogs ? *dialogs : stderrDialogs();
}

std::uint32_t RyMessageBox(WindowRef window, std::string_view text, std::string_view title,
                           std::uint16_t helpId, std::uint32_t style, std::uint32_t returnCode) {
    MessageBoxRequest request;
    request.window = window;
    request.text = text;
    request.title = title;
    request.helpId = helpId;
    // Help id 5 with MB_ERROR gives 0x0040 | 0x4000 | 0x2000 = 0x6040.
    request.style = style | MB_MOVEABLE | (helpId != 0 ? MB_HELP : 0);
    request.returnCode = returnCode;
    return userDialogs().messageBox(request);
}

void RyBeep(std::uint32_t frequencyHz, std::uint32_t durationMs) {
    userDialogs().beep(frequencyHz, durationMs);
}

} // namespace orvel
