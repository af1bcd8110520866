#pragma once
// The report of a failed system call: the German system text for its return code, the name of
// the function that failed and the context it failed in, in an error box.

#include "RyWinLib/UserDialogs.h"
#include "platform/ReturnCodes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel {

/// The text the report shows (exposed for the help panels that repeat it). An empty apiName or
/// context leaves that part out.
std::string RyApiErrorText(ApiRet rc, std::string_view apiName, std::string_view context);

/// Shows the report and returns the button pressed; shows nothing and returns 0 for rc 0. A style
/// of 0 gets the Cancel button alone; the error icon is always added.
std::uint32_t RyApiError(WindowRef window, ApiRet rc, std::string_view title,
                         std::string_view apiName, std::string_view context = {},
                         std::uint16_t helpId = 0, std::uint32_t style = 0);

} // namespace orvel
