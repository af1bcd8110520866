#pragma once
// How the link's worker threads reach the windows: the main window's port hand-over, the
// progress dialog's text list, and calls that another window must run for a job. Every call goes
// through the window thread's executor; without a window thread it runs on the caller's thread.

#include "RyWinLib/OwnerThread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace orvel {

struct AppContext;
struct LinkJob;

/// The two steps of the port hand-over with the main window.
enum class PortHandoverStep : std::uint32_t {
    Wanted = 0,   ///< the link wants to open the port
    Released = 1, ///< the link has closed the port
};

/// Implemented by the main window; runs on the window thread. The window posts the context's
/// port event when the link may open the port, at once or once the fax program has let go of it.
class PortHandover {
public:
    virtual ~PortHandover() = default;
    virtual void FaxPortHandover(PortHandoverStep step) = 0;
};

/// Implemented by the transfer progress dialog; runs on the window thread.
class ProgressView {
public:
    virtual ~ProgressView() = default;
    /// Shows text as the dialog's title, or as a new last line of its list, scrolled into view.
    virtual void showProgressText(const std::string& text, bool isTitle) = 0;
};

/// Implemented by the main window; runs on the window thread.
class PageSetView {
public:
    virtual ~PageSetView() = default;
    /// Rebuilds the notebook's page set from the data sets as they are now (message 0x1004);
    /// duringCreation is set only by the main window's own creation.
    virtual void rebuildPageSet(bool duringCreation) = 0;
};

/// Set and cleared by the windows themselves, on the window thread.
struct LinkWindows {
    std::atomic<OwnerThread*> windowThread{nullptr};
    /// Without a main window the port event is posted at once.
    std::atomic<PortHandover*> mainWindow{nullptr};
    /// Without a progress dialog progress texts go nowhere.
    std::atomic<ProgressView*> progressDialog{nullptr};
    /// Without it a finished configuration write has no page set to rebuild.
    std::atomic<PageSetView*> pageSet{nullptr};
};

/// The link's request to the main window (message 0x1025): resets the port event and hands the
/// step to the main window.
void RequestPortHandover(AppContext& context, PortHandoverStep step);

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
