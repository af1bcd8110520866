#pragma once
// The service session of the "Erw. Service" page: one open session with the exchange that the
// service windows share, and the commands they give on it. The commands of a session form one
// queue: each starts only when the one before it has completed, so an off command is always
// on the line before the disconnect that follows it, and an S0 sequence arrives in its order.
// The session lives on the window thread; each command runs as a service job of its own.

#include "link/LinkPort.h"
#include "link/ServiceJobs.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace orvel {

struct AppContext;

/// The service windows, as their index in the context's list.
enum class ServiceKind : std::uint8_t {
    Calls = 0,
    Tones = 1,
    S0Port1 = 2,
    S0Port2 = 3,
    S0Port3 = 4
};

inline constexpr std::uint32_t kServiceKindCount = 5;

inline bool IsS0Kind(ServiceKind kind) {
    return kind >= ServiceKind::S0Port1;
}
/// The S0 port 0..2 of an S0 window.
inline std::uint32_t S0PortIndex(ServiceKind kind) {
    return static_cast<std::uint32_t>(kind) - static_cast<std::uint32_t>(ServiceKind::S0Port1);
}

/// One command for the service job.
struct ServiceStep {
    std::uint32_t command = 0;
    std::uint32_t parameter = 0;
    bool operator==(const ServiceStep&) const = default;
};

/// The call types, tones and S0 modes each window offers (its radio buttons).
std::uint32_t ServiceSelectionCount(ServiceKind kind);
/// What a window sends when selection replaces last: a call type c as 0x44 with 0x80 + c, a
/// tone as 0x45, an S0 mode as the port's off function and the functions of the mode.
std::vector<ServiceStep> ServiceSelectionSteps(ServiceKind kind, std::uint32_t selection,
                                               std::uint32_t last);
/// What a closing window sends: its first button's off command, whatever was selected.
ServiceStep ServiceOffStep(ServiceKind kind);

class ServiceSession {
public:
    using Done = std::function<void(const ServiceResult&)>;

    enum class State : std::uint8_t { Closed, Connecting, Open, Closing };

    /// owner receives the link's boxes and registers the workers; it must be a window of the
    /// window thread, or nullptr.
    ServiceSession(AppContext& context, WindowRef owner, const PortTiming& timing = {});
    /// A session still open is disconnected behind whatever is queued; the commands already
    /// queued run, but no completion reaches its caller any more.
    ~ServiceSession();
    ServiceSession(const ServiceSession&) = delete;
    ServiceSession& operator=(const ServiceSession&) = delete;

    /// A window wants the session. When it is open, the window counts as its user at once and
    /// done gets LINK_OK now; otherwise done gets the result of the connect, and the window
    /// counts as a user when it succeeded. Returns a ticket for abandon().
    std::uint64_t join(Done done);
    /// A window closed before its connect completed: it does not hear the result, and when the
    /// connect succeeded its user is counted off again (the session is disconnected when it was
    /// the only one).
    void abandon(std::uint64_t ticket);
    /// Queues a command of a joined window; done gets its result.
    void send(const ServiceStep& step, Done done = {});
    /// A joined window leaves: its off command goes out first, then it counts off, and the last
    /// user's leaving disconnects. offDone gets the off command's result; left hears when the
    /// leave is through: after the disconnect it queued, or after the off command when other
    /// windows keep the session.
    void leave(const ServiceStep& offStep, Done offDone = {}, Done left = {});

    State state() const;
    std::uint32_t users() const;
    /// Commands queued or running.
    std::size_t pending() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace orvel
