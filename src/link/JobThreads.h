#pragma once
// Worker threads of the link's jobs. Each one is registered with the frame's thread registry for
// the window that started it, so that closing waits for it, and reports its end there as its
// last act. Programs without windows (orvelctl, tests) wait for the workers with
// WaitForJobThreads before they end.

#include "RyWinLib/UserDialogs.h"

#include <cstdint>
#include <functional>

namespace orvel {

/// Starts work on a new worker thread registered for window. The worker runs work, then reports
/// its end for window. False when no thread could be created (work does not run).
bool StartJobThread(WindowRef window, std::function<void()> work);

/// Waits at most timeoutMs until every worker started by StartJobThread has returned; true when
/// none runs any more.
bool WaitForJobThreads(std::uint32_t timeoutMs);

} // namespace orvel
