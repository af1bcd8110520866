/*
 * Builds a main frame whose client area is a dialog made from a resource template.
 * RyCreateDialogWindow sets up the frame, puts a RySecWindow holding the dialog in as central
 * widget, places the frame and adds a system-menu entry for the standard size. If the dialog
 * cannot be made, the user gets a message and a quit is posted, yet the frame is still placed and
 * returned.
 */
#include "RyWinLib/ui/RyDialogWindow.h"

#include "RyWinLib/RyText.h"
#include "RyWinLib/UserDialogs.h"
#include "RyWinLib/ui/RyMenus.h"
#include "RyWinLib/ui/RyWindow.h"

#include <QAction>
#include <QPointer>

namespace orvel {
namespace {

/// The key part of the dialog window's holder: its colours and fonts are kept under
/// "<window name>.Client.<dialog id>".
constexpr const char* kClientTitle = "Client";

// The caller's module wins over the program's own resources; a null module, or one without this
// id, falls through to them.
const RyDialogTemplate* findTemplate(const RyResourceModule* module, int dialogId) {
    if (module) {
        if (const RyDialogTemplate* found = module->dialog(dialogId))
            return found;
    }
    return RyResourceModule::program().dialog(dialogId);
}

} // namespace

RyDialogFrame::RyDialogFrame(std::unique_ptr<RyFrameContext> context, std::uint32_t frameFlags)
    : RyFrameWindow(std::move(context), frameFlags) {}

// Null while the frame has no central widget, as after a failed creation; standardSize() then does
// nothing.
RySecWindow* RyDialogFrame::secWindow() const {
    return qobject_cast<RySecWindow*>(centralWidget());
}

void RyDialogFrame::standardSize() {
    if (RySecWindow* holder = secWindow())
        holder->noPosition(0);
}

// A positive result from RyQueryBusy keeps the window open.
void RyDialogFrame::quitDispatched() {
    if (RyQueryBusy(RyRef(this), true) > 0)
        return;
    RyDestroyMainFrame(this);
}

RyDialogFrame* RyCreateDialogWindow(RyDialogWindowParams params) {
    // The only case that returns nullptr; a missing dialog still yields a frame.
    if (!params.context)
        return nullptr;
    const std::uint32_t flags = RyCompleteFrameFlags(params.frameFlags, false);
    auto* frame = new RyDialogFrame(std::move(params.context), flags);
    RySetUpFrame(frame, params.title, params.frameId, params.helpFile, params.helpTable,
                 params.helpFlags);
    // Read back from the frame, because params.context was moved from and is empty now.
    RyFrameContext* context = frame->context();

    RySecWindow* holder = nullptr;
    if (const RyDialogTemplate* dialogTemplate = findTemplate(params.module, params.dialogId)) {
        holder = RyCreateSecWin(frame, params.secFlags, *dialogTemplate, params.dialogId,
                                kClientTitle, params.createParams);
        // A holder without a dialog is dropped before the frame takes it over, so this case and a
        // missing template share the error path below.
        if (!holder->dialog()) {
            delete holder;
            holder = nullptr;
        }
    }
    if (!holder) {
        // Qt keeps no error number for a widget that could not be made.
        RyMessageBox(
            nullptr,
            RyFormat("Das Fenster %s konnte nicht erstellt werden.\n Fehlernummer = 0x%08X",
                     params.title.c_str(), 0u),
            context->names().applicationName, 0, MB_OK | MB_ERROR);
        windowSystem().postQuit(RyRef(frame));
    } else {
        holder->setTopLevelClient(true);
        RySetWindowId(holder, FID_CLIENT);
        frame->setCentralWidget(holder);
        context->setClient(RyRef(holder));
    }

    // The callback captures holder by value and checks it, since placing also runs for a frame
    // without a dialog.
    RyPlaceNewFrame(frame, params.iconId, params.owner, [holder] {
        if (holder)
            holder->noPosition(0);
    });

    if (QAction* standardSize =
            RyAddSysMenuItem(frame, RY_IDM_STDSIZE, QStringLiteral("Standardgröße"))) {
        const QPointer<RyDialogFrame> guard(frame);
        QObject::connect(standardSize, &QAction::triggered, frame, [guard] {
            if (guard)
                guard->standardSize();
        });
    }
    return frame;
}

} // namespace orvel
