/*
 * Builds the text of an error report and shows it in a box. systemText fetches the system's
 * message for a return code, and composeText puts the function name before it and the context
 * behind it. RyApiErrorText and RyApiError share both steps, so a repeated text matches the one in
 * the box.
 */
#include "RyWinLib/RyApiError.h"

#include "platform/Errors.h"

#include <algorithm>
#include <array>

namespace orvel {
namespace {

constexpr const char* kMessageFile = "OSO001.MSG";

struct SystemText {
    ApiRet lookup = NO_ERROR;
    std::string text;
};

SystemText systemText(ApiRet rc, std::string_view context) {
    SystemText result;
    // The context goes in as the second insertion, behind the placeholder for the first.
    const std::array<std::string_view, 2> inserts = {"???", context};
    // Without a context no insertions are passed at all, not even the placeholder.
    result.lookup = getSystemMessage(
        rc, context.empty() ? std::span<const std::string_view>() : std::span(inserts),
        result.text);
    std::replace(result.text.begin(), result.text.end(), '\n', ' ');
    return result;
}

std::string composeText(const std::string& system, std::string_view apiName,
                        std::string_view context) {
    std::string text;
    if (!apiName.empty())
        text = "In der Funktion '" + std::string(apiName) + "' ist ein Fehler aufgetreten.\n\n";
    text += system;
    // The system text may already contain the context as its insertion, so it is added only when
    // not found. The search covers the opening sentence too: a context equal to apiName is not
    // repeated.
    if (!context.empty() && text.find(context) == std::string::npos)
        text += "\n\nKontext = " + std::string(context);
    return text;
}

std::uint32_t show(WindowRef window, ApiRet rc, const std::string& text, std::string_view title,
                   std::uint16_t helpId, std::uint32_t style) {
    return RyMessageBox(window, text, title, helpId, (style == 0 ? MB_CANCEL : style) | MB_ERROR,
                        rc);
}

} // namespace

std::string RyApiErrorText(ApiRet rc, std::string_view apiName, std::string_view context) {
    return composeText(systemText(rc, context).text, apiName, context);
}

std::uint32_t RyApiError(WindowRef window, ApiRet rc, std::string_view title,
                         std::string_view apiName, std::string_view context, std::uint16_t helpId,
                         std::uint32_t style) {
    if (rc == NO_ERROR)
        return 0;
    const SystemText system = systemText(rc, context);
    if (system.lookup != NO_ERROR) {
        // The message lookup itself failed: say so once, then report what was asked with the
        // text the lookup gave instead.
        const SystemText lookupText = systemText(system.lookup, kMessageFile);
        // The button pressed here is dropped; the caller gets the one from the report below. The
        // second lookup's own result is not followed up, so there are at most two boxes.
        show(window, system.lookup, composeText(lookupText.text, "DosGetMessage", kMessageFile),
             title, helpId, style);
    }
    return show(window, rc, composeText(system.text, apiName, context), title, helpId, style);
}

} // namespace orvel
