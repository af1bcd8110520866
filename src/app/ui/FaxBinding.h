#pragma once
// The main window's side of the fax program integration: the bound hook library, the fax
// program's windows on X11, the hand-over's timers and the answer the hook library reports.
// Lives from the main window's creation to its destruction, on the window thread.

#include "context/AppContext.h"
#include "fax/FaxHandover.h"
#include "fax/FaxX11.h"
#include "fax/ui/FaxPage.h"

#include <QObject>

#include <map>
#include <memory>

class QTimer;

namespace orvel {

class FaxBinding final : public QObject, private FaxTimers, private FaxStateBits {
    Q_OBJECT

public:
    /// Binds the hook library when the program runs on X11 (the xcb platform); otherwise, or
    /// when it cannot be bound, nullptr and the port goes to the link at once.
    static std::unique_ptr<FaxBinding> Create(AppContext& context, QObject* parent);
    /// Switches a pending switch-on at once and frees the library.
    ~FaxBinding() override;

    /// The link wants (or has closed) the port.
    void portHandover(bool released, std::size_t portIndex, const std::string& device);

    /// What the fax program page works with; valid while the binding lives.
    FaxPageLink pageLink() { return {hook_, *desktop_, *desktop_, *sender_}; }

private:
    FaxBinding(AppContext& context, HookLibrary hook, std::unique_ptr<X11FaxDesktop> desktop,
               QObject* parent);

    void start(std::uint32_t id, std::uint32_t ms) override;
    void stop(std::uint32_t id) override;
    bool test(std::uint8_t bit) const override;
    void set(std::uint8_t bit) override;
    void clear(std::uint8_t bit) override;

    AppContext& context_;
    HookLibrary hook_;
    std::unique_ptr<X11FaxDesktop> desktop_;
    std::unique_ptr<SharedSender> sender_;
    FaxWindow answerEndpoint_ = 0;
    std::map<std::uint32_t, QTimer*> timers_;
    std::unique_ptr<FaxHandover> handover_;
};

} // namespace orvel
