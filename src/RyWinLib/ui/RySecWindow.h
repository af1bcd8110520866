#pragma once
// The holder of a dialog: a window that makes the dialog from its template and shows it whole
// when there is room, scrolls it when the window is smaller than the dialog, and stretches and
// moves the dialog's marked controls when the window is larger. A notebook page is a dialog in
// such a holder.

#include "RyWinLib/ui/RyWindow.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

class QScrollBar;

namespace orvel {

/// A dialog template: makes the dialog's widget (without a parent) from the create parameters.
/// The dialog's size is its size when made, or its size hint when nothing resized it.
using RyDialogTemplate = std::function<QWidget*(void* createParams)>;

/// The dialog templates of a module, by dialog id: the program's resources.
class RyResourceModule {
public:
    /// The program's own templates.
    static RyResourceModule& program();

    /// Adds or replaces the template of a dialog id.
    void addDialog(int dialogId, RyDialogTemplate dialogTemplate);
    /// Adds the template only when the id has none yet; true when it was added.
    bool addDialogIfAbsent(int dialogId, RyDialogTemplate dialogTemplate);
    /// The template of a dialog id, or nullptr.
    const RyDialogTemplate* dialog(int dialogId) const;

private:
    std::map<int, RyDialogTemplate> dialogs_;
};

// Layout flags of a recorded control (bits 16..23 of its id word).
inline constexpr std::uint32_t RY_ANCHOR_LEFT = 0x01;
inline constexpr std::uint32_t RY_ANCHOR_RIGHT = 0x02;
inline constexpr std::uint32_t RY_ANCHOR_TOP = 0x04;
inline constexpr std::uint32_t RY_ANCHOR_BOTTOM = 0x08;
inline constexpr std::uint32_t RY_SIZE_X = 0x10;
inline constexpr std::uint32_t RY_SIZE_Y = 0x20;

/// The id word of a recorded control: the control id in bits 0..15, its layout flags above.
constexpr std::uint32_t RyLayoutId(std::uint16_t controlId, std::uint32_t flags) {
    return controlId | (flags & 0xFF) << 16;
}

/// Records the rectangles of the dialog's controls (found by window id) with their layout
/// flags, so that a holder larger than the dialog moves and stretches them. Call it when the
/// dialog is made, before it is shown. false when no control was found.
bool RyRecordControlLayout(QWidget* dialog, std::span<const std::uint32_t> idWords);

// Flags of RyCreateSecWin.
inline constexpr std::uint32_t RY_SEC_NOSCROLLBARS = 0x01;

/// True while the dialog is being made from its template, or while its initialising is held.
/// Changes a dialog makes to its controls then are its own filling, not the user's input.
bool RyDlgInitialising(const QWidget* dialog);
/// hold = true keeps the dialog initialising after it has been made (or marks it initialising
/// now); hold = false ends it.
void RyDlgHoldInit(QWidget* dialog, bool hold);

class RySecWindow : public QWidget, public RyClient {
    Q_OBJECT

public:
    /// Makes the dialog from the template into a new holder. Without a dialog the holder stays
    /// empty (the failure has been reported).
    RySecWindow(QWidget* parent, std::uint32_t flags, const RyDialogTemplate& dialogTemplate,
                int dialogId, std::string profileKey, void* createParams);
    ~RySecWindow() override;

    /// The dialog; nullptr when it could not be made.
    QWidget* dialog() const { return dialog_; }
    /// The part of the holder that shows the dialog (it leaves room for the scroll bars).
    QWidget* client() const { return client_; }
    QSize dialogSize() const { return dialogSize_; }
    /// The key under which the dialog's colours and fonts would be kept: "<title>.<id in hex>".
    const std::string& profileKey() const { return profileKey_; }

    QScrollBar* horizontalBar() const { return horizontal_; }
    QScrollBar* verticalBar() const { return vertical_; }
    /// Horizontal and vertical scroll position; (0, 0) shows the dialog's top left corner.
    QPoint scrollPosition() const { return {horizontalPos_, verticalPos_}; }
    /// Where the dialog lies in the client.
    QPoint dialogOffset() const;

    /// Scrolls by the given pixels within the ranges (the dialog asks this to show a control).
    void scrollBy(int dx, int dy);
    /// The standard layout: the dialog's own colours and fonts are dropped.
    void standardLayout();

    /// The holder is the client of a dialog window: it sizes its frame to the dialog.
    bool topLevelClient() const { return topLevelClient_; }
    void setTopLevelClient(bool topLevel) { topLevelClient_ = topLevel; }

    /// RYM_NOPOSITION: the frame of a top-level holder is sized to show the whole dialog.
    void noPosition(std::uint32_t flags) override;
    /// The frame's busy and closing states go on to the dialog.
    void busyChanged(std::uint32_t code) override;
    void closing(std::uint32_t code) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();
    void setPositions(int horizontal, int vertical);
    void moveDialog();
    void applyLayout(const QSize& clientSize);
    void pageScroll(QScrollBar* bar, int action, int thickness);

    std::uint32_t flags_;
    std::string profileKey_;
    QWidget* client_;
    QPointer<QWidget> dialog_;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    QSize dialogSize_;
    int horizontalPos_ = 0;
    int verticalPos_ = 0;
    bool placing_ = false;
    bool topLevelClient_ = false;
};

/// RyCreateSecWin: a holder for the dialog of dialogId in parent; its profile key is built from
/// title and dialogId.
RySecWindow* RyCreateSecWin(QWidget* parent, std::uint32_t flags,
                            const RyDialogTemplate& dialogTemplate, int dialogId,
                            const std::string& title, void* createParams);

/// The holder a dialog lies in, or nullptr.
RySecWindow* RySecWindowOf(const QWidget* dialog);

} // namespace orvel
