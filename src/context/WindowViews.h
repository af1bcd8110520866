#pragma once
// The windows the link's worker threads talk to, as the windows register themselves in the
// context: the main window's port hand-over, the progress dialog's text list and the page set.
// Each is implemented by a window and runs on the window thread.

#include "RyWinLib/OwnerThread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace orvel {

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
    /// portIndex is the link's port (0 configuration, 1 charge logger), device its path: only
    /// the device the fax program shares is handed over.
    virtual void FaxPortHandover(PortHandoverStep step, std::size_t portIndex,
                                 const std::string& device) = 0;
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
    /// Turns the notebook to page index (message 0x1023); nothing when the page is not there.
    virtual void turnToPage(std::size_t index) = 0;
    /// Re-creates the notebook in the context's stored style (message 0x1030).
    virtual void recreateNotebook() {}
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

} // namespace orvel
