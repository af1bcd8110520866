#pragma once
// The desktop program's message boxes, file dialogs and beeps. Any thread may ask: the box is
// always shown on the window thread (also while that thread runs another modal dialog) and the
// asking thread waits for the answer. A box belongs to the first visible window up the given
// window's parent chain, or to the desktop.

#include "RyWinLib/UserDialogs.h"

#include <QDialog>
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <map>

class QPushButton;

namespace orvel {

class RyHelpInstance;

/// A message box: icon, text, the buttons of the style with the default one focused, and a help
/// button that shows the help of the box's help id without closing the box.
class RyMessageDialog : public QDialog {
    Q_OBJECT

public:
    RyMessageDialog(const MessageBoxRequest& request, QWidget* owner);

    /// Shows the box modally and returns the button pressed.
    std::uint32_t run();
    /// The button with that result, or nullptr.
    QPushButton* button(std::uint32_t result) const;
    QPushButton* helpButton() const { return helpButton_; }
    /// The box's own help instance, once help was asked for.
    RyHelpInstance* help() const { return help_; }
    const MessageBoxRequest& request() const { return request_; }

protected:
    void reject() override;

private:
    void showHelp();

    MessageBoxRequest request_;
    std::map<std::uint32_t, QPushButton*> buttons_;
    QPushButton* helpButton_ = nullptr;
    RyHelpInstance* help_ = nullptr;
};

class QtUserDialogs final : public QObject, public UserDialogs {
    Q_OBJECT

public:
    /// Create on the window thread; installs itself and uninstalls when destroyed.
    QtUserDialogs();
    ~QtUserDialogs() override;

    std::uint32_t messageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> selectFile(const FileDialogRequest& request) override;
    void beep(std::uint32_t frequencyHz, std::uint32_t durationMs) override;

private:
    std::uint32_t showBox(const MessageBoxRequest& request);
    std::optional<std::string> showFileDialog(const FileDialogRequest& request);
};

/// The first visible window up the window's parent chain; nullptr (the desktop) when there is
/// none or the reference names no window. Window thread only.
QWidget* RyVisibleOwner(WindowRef window);

} // namespace orvel
