/*
 * Answers message boxes and file dialogs without waiting for input and prints what was answered.
 * messageBox takes the button from the box's style through answerFor, or from force_ alone when
 * the title is the one for invalid values. For a question it asks answerFor again with yes set, to
 * learn whether --yes would have changed the answer.
 */
#include "ctl/CtlDialogs.h"

#include "ctl/CtlConsole.h"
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
    auto firstOffered = [&offers](std::initializer_list<std::uint32_t> choices) {
        for (const std::uint32_t button : choices) {
            if (offers(button))
                return button;
        }
        return MBID_ERROR;
    };
    const std::uint32_t agree = firstOffered({MBID_OK, MBID_YES});
    // A box with neither OK nor Yes, such as Retry/Cancel, goes on to its default even with --yes.
    if (yes && agree != MBID_ERROR)
        return agree;
    const std::uint32_t answer = messageBoxDefaultButton(style);
    // A box with one button is no question, so its default stands even when that is OK.
    if (buttons.size() < 2)
        return answer;
    // Overwriting a file or sending data is agreed to with --yes only.
    if (answer == MBID_OK || answer == MBID_YES)
        return firstOffered({MBID_NO, MBID_CANCEL, MBID_ABORT});
    if (answer == MBID_RETRY)
        return firstOffered({MBID_CANCEL, MBID_ABORT});
    return answer;
}

std::uint32_t CtlDialogs::messageBox(const MessageBoxRequest& request) {
    const bool invalidValues = request.title == kInvalidValuesTitle;
    const std::uint32_t answer =
        invalidValues ? (force_ ? MBID_YES : MBID_NO) : answerFor(request.style, yes_);
    std::string text = request.title.empty() ? request.text : request.title + ": " + request.text;
    // Only a question has an answer worth showing.
    if (messageBoxButtons(request.style).size() > 1) {
        text += std::string("\n[") + messageBoxButtonText(answer) + "]";
        const std::uint32_t agreed = invalidValues ? MBID_YES : answerFor(request.style, true);
        // The option is named only when it changes the outcome: a Yes/No box with default Yes was
        // answered No, so the hint shows the Yes button.
        if (agreed != answer)
            text += std::string(invalidValues ? " (mit --force: " : " (mit --yes: ") +
                    messageBoxButtonText(agreed) + ")";
    }
    console_.print(text);
    return answer;
}

std::optional<std::string> CtlDialogs::selectFile(const FileDialogRequest& request) {
    console_.print(request.title + ": " + request.initialName + " [" +
                   messageBoxButtonText(MBID_CANCEL) + "]");
    return std::nullopt;
}

} // namespace orvel
