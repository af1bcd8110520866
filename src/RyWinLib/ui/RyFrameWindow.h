#pragma once
// A framework frame window on Qt: the title, the icon, the system menu with its Close command,
// the help of the window, the client in the middle and the position kept in the settings
// profile. Closing by hand becomes a quit request that the message loop decides on with the
// frame rules (busy, close query, running workers, children).

#include "RyWinLib/RyFrame.h"
#include "platform/ReturnCodes.h"

#include <QIcon>
#include <QImage>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;

namespace orvel {

class RyHelpInstance;

class RyFrameWindow : public QMainWindow {
    Q_OBJECT

public:
    /// A frame that owns context, with the completed flags. The context goes with the frame.
    RyFrameWindow(std::unique_ptr<RyFrameContext> context, std::uint32_t frameFlags);
    ~RyFrameWindow() override;

    /// Never null while the frame stands.
    RyFrameContext* context() const { return context_.get(); }
    std::uint32_t frameFlags() const { return frameFlags_; }

    /// The system menu; its last entry is Close.
    QMenu* systemMenu() const { return systemMenu_; }
    QAction* closeAction() const { return closeAction_; }
    /// Close is disabled while the frame is busy or closing; closing by hand is ignored then.
    void setCloseEnabled(bool enable);
    bool closeEnabled() const;

    RyHelpInstance* helpInstance() const { return help_; }
    /// The frame's help instance (owned by the frame); nullptr destroys the present one.
    void setHelpInstance(RyHelpInstance* help);

    /// A quit request naming this frame was let through by the message loop. The main frame
    /// leaves the rest to the loop's end; dialog frames close here.
    virtual void quitDispatched() {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<RyFrameContext> context_;
    std::uint32_t frameFlags_;
    QMenu* systemMenu_;
    QAction* closeAction_;
    RyHelpInstance* help_ = nullptr;
};

/// Makes the client of a main frame; nullptr when it cannot be made.
using RyClientFactory = std::function<QWidget*(RyFrameWindow& frame)>;

struct RyMainFrameParams {
    /// A window whose frame the new frame registers with as a child; nullptr for none.
    QWidget* owner = nullptr;
    std::uint32_t frameFlags = FCF_TASKLIST;
    RyClientFactory client;
    std::string title;
    int frameId = 1;
    std::uint32_t iconId = 1;
    /// Help file name, looked for beside the program; empty for none.
    std::string helpFile;
    std::uint32_t helpTable = 0;
    std::uint32_t helpFlags = 0;
    /// Handed to the frame, which owns it from then on.
    std::unique_ptr<RyFrameContext> context;
};

/// A frame with title, help and system menu over context, which it owns; frameFlags receives
/// the completed flags. nullptr without a context.
RyFrameWindow* RyCreateFrame(std::uint32_t& frameFlags, const std::string& title, int frameId,
                             const std::string& helpFile, std::uint32_t helpTable,
                             std::uint32_t helpFlags, std::unique_ptr<RyFrameContext> context);
/// What RyCreateFrame does to a frame just made: completed flags already given, it gets its id,
/// title and help. For frames of a class of their own.
void RySetUpFrame(RyFrameWindow* frame, const std::string& title, int frameId,
                  const std::string& helpFile, std::uint32_t helpTable, std::uint32_t helpFlags);
/// The last steps of making a frame whose client exists: its icon, its saved position (else
/// noPosition sizes it), its saved look, shown and active, and listed as a child of the owner's
/// frame.
void RyPlaceNewFrame(RyFrameWindow* frame, std::uint32_t iconId, QWidget* owner,
                     const std::function<void()>& noPosition);
/// The frame with its client, icon and saved position, shown and active. When the client cannot
/// be made the failure is shown and a quit request is posted, so the program ends normally.
RyFrameWindow* RyCreateMainFrame(RyMainFrameParams params);
/// Saves the frame's position under its window name, ends its help and destroys it.
void RyDestroyMainFrame(QWidget* window);
/// The first framework frame up the window's parent chain (the window itself included).
RyFrameWindow* RyFindFrameParent(QWidget* window);

/// Sizes the frame around a client of that size and keeps it on the screen; flags bit 0 shares
/// the overhang of a frame larger than the screen between both edges. true when it had to be
/// pushed past the screen's edge. While the window system has not told the frame's decoration
/// yet, the frame's client is asked once more to size it (RyClient::noPosition with 0) after
/// the frame is shown; that second sizing never asks again.
bool RySizeFrameToClient(QWidget* frame, int clientCx, int clientCy, std::uint32_t flags);
/// Writes the frame's position record under "<windowName>.Frame".
ApiRet RySaveWindowPos(QWidget* frame, const std::string& appName, const std::string& windowName);
/// Applies the saved position record, moved off the title bars of the program's other frames
/// and kept on the screen. false when none was saved.
bool RyRestoreWindowPos(QWidget* frame, const std::string& appName, const std::string& windowName);

/// The program's icon of that id.
QIcon RyLoadIcon(std::uint32_t iconId);

/// A picture of the frame as the desktop shows it: a title bar with icon and title above the
/// frame's content. Off screen there is no window manager to draw the title bar, so it is drawn
/// here; meant for screenshots.
QImage RyFrameSnapshot(QWidget* frame);

} // namespace orvel
