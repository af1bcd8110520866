#pragma once
// Telling the user what a frame operation came to. Each job passes the results of its frame
// operations through here, right where it gets them, so that the boxes keep the order in which
// things went wrong.

#include "RyWinLib/UserDialogs.h"
#include "link/LinkResult.h"

#include <string_view>

namespace orvel {

struct LinkJob;

/// Shows the box that belongs to a failed result, in window (none for nullptr, and none when
/// the job is no longer active). An unanswered acknowledgement that is reported sets the
/// no-answer bit, which stops every running job. Returns result.
LinkResult ReportLinkResult(LinkJob& job, const LinkResult& result, WindowRef window);
/// The same in the job's owner window.
LinkResult ReportLinkResult(LinkJob& job, const LinkResult& result);

/// The message for a status code received where data were expected.
std::string_view LinkStatusText(std::uint8_t code);

} // namespace orvel
