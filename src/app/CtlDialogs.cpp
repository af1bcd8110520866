/*
 * Stands in for the user's dialogs on a console: each request is answered by rule and printed.
 * Message boxes follow yes_, except the one titled kInvalidValuesTitle, which only force_ can
 * confirm; file dialogs always count as cancelled.
 */
#include "app/CtlDialogs.h"

#include "app/CtlConsole.h"
#include "link/TransferStart.h"

#include <algorithm>

namespace orvel {

CtlDialogs::CtlDialogs(CtlConsole& console, bool yes, bool force)
    : console_(console)
    , yes_(yes)
    , force_(force) {}

std::uint32_t CtlDialogs::answerFor(std::uint32_t style, bool yes) {
    const std::vector<std::uint32_t> buttons = messageBoxButtons(style);
    auto offers = [&buttons](std::uint32_t button) {
        return std::find(buttons.begin(), buttons.end(), button) != buttons.end();
    };
    if (yes) {
        for (const std::uint32_t button : {MBID_OK, MBID_YES}) {
            if (offers(button))
                return button;
        }
    }
    const std::uint32_t answer = messageBoxDefaultButton(style);
    // Nobody is there to change anything between tries, so a default of Retry could repeat
    // forever. With Retry and Cancel the answer is Cancel; where Abort is offered but Cancel is
    // not, it is Abort.
    if (answer != MBID_RETRY)
        return answer;
    for (const std::uint32_t button : {MBID_CANCEL, MBID_ABORT}) {
        if (offers(button))
            return button;
    }
    return answer;
}

std::uint32_t CtlDialogs::messageBox(const MessageBoxRequest& request) {
    const bool invalidValues = request.title == kInvalidValuesTitle;
    // Yes or No is returned here whatever buttons the style offers.
    const std::uint32_t answer =
        invalidValues ? (force_ ? MBID_YES : MBID_NO) : answerFor(request.style, yes_);
    std::string text = request.title.empty() ? request.text : request.title + ": " + request.text;
    // Only a question has an answer worth showing.
    if (messageBoxButtons(request.style).size() > 1)
        text += std::string("\n[") + messageBoxButtonText(answer) + "]";
    console_.print(text);
    return answer;
}

std::optional<std::string> CtlDialogs::selectFile(const FileDialogRequest& request) {
    console_.print(request.title + ": " + request.initialName + " [" +
                   messageBoxButtonText(MBID_CANCEL) + "]");
    return std::nullopt;
}

} // namespace orvel
