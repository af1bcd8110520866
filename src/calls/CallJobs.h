#pragma once
// The worker threads of the call-data jobs. Each is registered with the window that started it
// before it runs, so that closing the window waits for it, and reports its end to that window as
// its last act.

#include "RyWinLib/UserDialogs.h"

#include <functional>
#include <string>

namespace orvel {

/// Starts body on a registered worker thread named name and returns at once. False when no
/// thread could be started: body has not run and is left to the caller.
bool StartCallJob(WindowRef window, const std::string& name, std::function<void()>& body);

} // namespace orvel
