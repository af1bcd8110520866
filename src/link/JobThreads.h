#pragma once
// Worker threads of the jobs. Each one is registered with the frame's thread registry for the
// window that started it, so that closing waits for it, and reports its end there as its last
// act. The threads themselves belong to one owner for the whole program, which joins each after
// it has ended; the program joins the rest with EndJobThreads before the data they work on go.

#include "RyWinLib/UserDialogs.h"

#include <cstdint>
#include <functional>
#include <string>

namespace orvel {

/// How long the end of the program waits for the job workers. A worker that was told to stop
/// ends within its read round; this is ample.
inline constexpr std::uint32_t kJobThreadsEndMs = 120000;

/// Starts work on a new worker thread named name, registered for window. The worker runs work,
/// then reports its end for window. False when no thread could be created: work has not run
/// and is left to the caller as it was.
bool StartJobThread(WindowRef window, const std::string& name, std::function<void()>& work);
/// The same for a transfer or service job of the link.
bool StartJobThread(WindowRef window, std::function<void()> work);

/// Waits at most timeoutMs until every worker has returned and joins them; true when none runs
/// any more. Never from a worker.
bool JoinJobThreads(std::uint32_t timeoutMs);

/// At the end of the program, before the data the workers use go away: joins every worker,
/// waiting at most kJobThreadsEndMs. A worker that has not ended by then is named on stderr and
/// the program ends at once.
void EndJobThreads();

} // namespace orvel
