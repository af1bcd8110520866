#pragma once
// The "Erw. Service" page (dialog 2300) and its service windows: "Rufe" (2400), "Hörtöne" (2500)
// and one "S0-Port" window per port (2600), each a dialog window of its own. The page owns the
// service session they share; a window counts as its user from its connect to its close.

#include "context/AppContext.h"
#include "pages/ui/MainPage.h"
#include "service/ServicePassword.h"
#include "service/ServiceSession.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>

class QButtonGroup;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace orvel {

class RyDialogFrame;
class ExtServicePage;

/// A service window's dialog.
class ServiceWindow : public QWidget {
    Q_OBJECT

public:
    ServiceWindow(AppContext& context, ExtServicePage* page, ServiceKind kind);
    ~ServiceWindow() override;

    ServiceKind kind() const { return kind_; }
    bool connected() const { return connected_; }
    QString status() const;
    QButtonGroup* choices() const { return choices_; }
    QLineEdit* passwordField() const { return password_; }
    QPushButton* passwordButton() const { return passwordOk_; }

    /// A user's click on a radio button.
    void select(int selection);
    /// Switches to the first button ("off"), sending its command.
    void switchOff();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void connectSession();
    void connectResult(const ServiceResult& result, bool atOnce);
    void checkPassword();
    void commandDone(const ServiceResult& result);
    /// Asked before the frame closes: the window leaves the session first, and the close waits
    /// until the exchange is quiet again.
    std::uint32_t closeQuery(WindowRef closeWaiter);
    void leaveSession();
    void sessionLeft();
    void updateControls();
    void notifyPages();

    AppContext& context_;
    QPointer<ExtServicePage> page_;
    ServiceKind kind_;
    QLabel* status_ = nullptr;
    QButtonGroup* choices_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* passwordOk_ = nullptr;
    QWidget* modes_ = nullptr;
    ServicePasswordGate gate_;
    std::uint32_t last_ = 0;
    bool connecting_ = false;
    bool joining_ = false;
    bool connected_ = false;
    /// The off command and the disconnect are on their way.
    bool leaving_ = false;
    /// The session has carried out the window's leave.
    bool left_ = false;
    bool askingToClose_ = false;
    /// Who asked last to close: it is asked again once the leave is through.
    WindowRef closeWaiter_ = nullptr;
    std::uint64_t ticket_ = 0;
    int running_ = 0;
};

class ExtServicePage : public QWidget, public MainPage {
    Q_OBJECT

public:
    explicit ExtServicePage(AppContext& context);
    ~ExtServicePage() override;

    void refresh() override { updateEnabling(); }
    void updateEnabling() override;

    QPushButton* button(ServiceKind kind) const { return buttons_[static_cast<std::size_t>(kind)]; }
    /// Opens the window of kind, or brings the open one to the front.
    void openWindow(ServiceKind kind);
    /// The open window of kind, or nullptr.
    ServiceWindow* serviceWindow(ServiceKind kind) const;
    ServiceSession& session() { return *session_; }

    /// A window's connect runs: the page's buttons rest until it has a result.
    void setConnecting(bool connecting);

protected:
    bool event(QEvent* event) override;

private:
    AppContext& context_;
    std::array<QPushButton*, kServiceKindCount> buttons_{};
    std::array<QPointer<RyDialogFrame>, kServiceKindCount> frames_{};
    std::unique_ptr<ServiceSession> session_;
    int connecting_ = 0;
};

void RegisterExtServicePage(AppContext& context);

} // namespace orvel
