#pragma once
// A dialog window: a framework frame of its own around a dialog in its holder, such as a call
// list or a service dialog. It registers with its owner's frame as a child, keeps its position
// under its window name and otherwise opens at the size of its dialog; closing it goes through
// the frame rules like closing the main window.

#include "RyWinLib/ui/RyFrameWindow.h"
#include "RyWinLib/ui/RySecWindow.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orvel {

/// System menu item that sizes a dialog window to show its whole dialog.
inline constexpr int RY_IDM_STDSIZE = 1286;

class RyDialogFrame : public RyFrameWindow {
    Q_OBJECT

public:
    RyDialogFrame(std::unique_ptr<RyFrameContext> context, std::uint32_t frameFlags);

    /// The holder of the dialog; nullptr when it could not be made.
    RySecWindow* secWindow() const;

    /// "Standardgröße": the frame takes the size that shows the whole dialog.
    void standardSize();
    /// A quit that the frame rules let through: unless busy, the position is saved and the
    /// window destroyed.
    void quitDispatched() override;
};

struct RyDialogWindowParams {
    /// A window whose frame the dialog window registers with as a child; nullptr for none.
    QWidget* owner = nullptr;
    std::uint32_t frameFlags = 0;
    std::uint32_t secFlags = 0;
    std::string title;
    int frameId = 1;
    std::uint32_t iconId = 1;
    int dialogId = 0;
    /// Help file name, looked for beside the program; empty for none.
    std::string helpFile;
    std::uint32_t helpTable = 0;
    std::uint32_t helpFlags = 0;
    /// Handed to the frame, which owns it from then on; its window name keeps the position.
    std::unique_ptr<RyFrameContext> context;
    /// The templates to look for the dialog in first; the program's are looked in after.
    const RyResourceModule* module = nullptr;
    /// Handed to the dialog's template.
    void* createParams = nullptr;
};

/// RyCreateDialogWindow: the frame with the dialog, shown and active; nullptr without a context.
/// When the dialog cannot be made the failure is shown and the frame is asked to quit.
RyDialogFrame* RyCreateDialogWindow(RyDialogWindowParams params);

} // namespace orvel
