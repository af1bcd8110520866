#pragma once
// How the link's worker threads reach the windows: the main window's port hand-over, the
// progress dialog's text list, and calls that another window must run for a job. Every call goes
// through the window thread's executor; without a window thread it runs on the caller's thread.

#include "RyWinLib/OwnerThread.h"
#include "context/WindowViews.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvel {

struct AppContext;
struct LinkJob;

/// The link's request to the main window (message 0x1025): resets the port event and hands the
/// step to the main window.
void RequestPortHandover(AppContext& context, PortHandoverStep step, std::size_t portIndex = 0,
                         const std::string& device = {});

/// Shows text in the progress dialog and waits at most 10 s for the dialog to take it. Does
/// nothing when no progress dialog exists.
void ShowProgress(std::string_view text, LinkJob& job, bool isTitle);

/// Hands call to the window thread and returns at once (a plain post); without a window thread
/// it runs right here. False when the window thread takes no more calls.
bool PostToWindowThread(AppContext& context, std::function<void()> call);

/// Runs call on the window thread and waits at most 120 s for it. NO_ERROR when it ran,
/// ERROR_TIMEOUT when it had not started in time (it is then withdrawn), OWNER_POST_FAILED (1)
/// when it could not be handed over.
ApiRet PostAndWait(AppContext& context, std::function<void()> call);

} // namespace orvel
