/*
 * Shares one connection to the exchange among several service windows and turns their selections
 * into commands for it. The state sits in Core, which each job's completion keeps alive, so the
 * queue can finish after the ServiceSession is gone. join(), send() and leave() put commands in
 * the queue, and pump() starts them one at a time; finished() takes each result, updates the
 * state, tells the caller and pumps again. The count of users decides when the line is given back.
 */
#include "service/ServiceSession.h"

#include "context/AppContext.h"
#include "link/LinkJob.h"
#include "link/LinkResult.h"

#include <algorithm>

namespace orvel {
namespace {

// The windows make one radio button for each number below these counts and look up its text by
// that number, so a count and its text table must change together. Number 0, the off choice, is
// counted too.
constexpr std::uint32_t kCallTypes = 10;
constexpr std::uint32_t kTones = 11;
constexpr std::uint32_t kS0Modes = 4;
/// A call type goes out with this bit set; type 0 alone switches the ringing off.
constexpr std::uint32_t kCallTypeBase = 0x80;

// The S0 modes and the test functions they switch on.
constexpr std::uint32_t kS0SinglePulses = 1;
constexpr std::uint32_t kS0ContinuousPulses = 2;
constexpr std::uint32_t kS0TestLoop = 3;
constexpr std::uint32_t kS0FunctionPulse = 1;
constexpr std::uint32_t kS0FunctionStop = 0;
constexpr std::uint32_t kS0FunctionLoop = 2;

} // namespace

std::uint32_t ServiceSelectionCount(ServiceKind kind) {
    switch (kind) {
    case ServiceKind::Calls:
        return kCallTypes;
    case ServiceKind::Tones:
        return kTones;
    default:
        return kS0Modes;
    }
}

// last is the window's previous selection; it decides whether a running S0 test has to be stopped
// and whether an off is a mere repeat. On S0Port2, going from mode 2 to mode 1 gives three steps:
// off, function 1 and function 0, all for port 1.
std::vector<ServiceStep> ServiceSelectionSteps(ServiceKind kind, std::uint32_t selection,
                                               std::uint32_t last) {
    if (kind == ServiceKind::Calls || kind == ServiceKind::Tones) {
        // Selecting "off" again while nothing is on has nothing to switch.
        if (selection == 0 && last == 0)
            return {};
        if (kind == ServiceKind::Calls)
            return {{SERVICE_CALL, kCallTypeBase + selection}};
        return {{SERVICE_TONE, selection}};
    }
    const std::uint32_t port = S0PortIndex(kind);
    std::vector<ServiceStep> steps;
    // A running test is stopped before the next one starts; "~Aus" always stops.
    if (last != 0 || selection == 0)
        steps.push_back({SERVICE_S0_OFF, port});
    switch (selection) {
    case kS0SinglePulses:
        steps.push_back({kS0FunctionPulse, port});
        steps.push_back({kS0FunctionStop, port});
        break;
    case kS0ContinuousPulses:
        steps.push_back({kS0FunctionPulse, port});
        break;
    case kS0TestLoop:
        steps.push_back({kS0FunctionLoop, port});
        break;
    default:
        break;
    }
    return steps;
}

ServiceStep ServiceOffStep(ServiceKind kind) {
    switch (kind) {
    case ServiceKind::Calls:
        return {SERVICE_CALL, kCallTypeBase};
    case ServiceKind::Tones:
        return {SERVICE_TONE, 0};
    default:
        return {SERVICE_S0_OFF, S0PortIndex(kind)};
    }
}

struct ServiceSession::Core : std::enable_shared_from_this<Core> {
    struct Queued {
        ServiceStep step;
        Done done;
    };
    struct Waiter {
        std::uint64_t ticket;
        Done done;
    };

    Core(AppContext& context, WindowRef owner, const PortTiming& portTiming)
        : timing(portTiming) {
        record.context = &context;
        record.ownerWindow = owner;
    }

    void queue(const ServiceStep& step, Done done) {
        commands.push_back({step, std::move(done)});
        pump();
    }

    void queueDisconnect() { queue({SERVICE_DISCONNECT, 0}, {}); }

    void pump() {
        if (running || commands.empty())
            return;
        Queued next = std::move(commands.front());
        commands.pop_front();
        running = true;
        // A join() may have counted a new user since this disconnect was queued, because the
        // session was still open. The state then stays Open, and finished() goes by the result.
        if (next.step.command == SERVICE_DISCONNECT && users == 0)
            state = State::Closing;
        auto self = shared_from_this();
        const bool started = StartServiceJob(
            record, next.step.command, next.step.parameter, users,
            [self, next](const ServiceResult& result) { self->finished(next, result); }, timing);
        // No completion is expected from a job that did not start, so the failure is delivered
        // here, still inside queue(). Callers must have their own state ready before they queue.
        if (!started)
            finished(next, {SERVICE_NOT_DONE, next.step.command, next.step.parameter});
    }

    // running is cleared first so that a callback which queues a command gets the next one started
    // at once; the pump() at the end then finds the queue busy and returns.
    void finished(const Queued& done, const ServiceResult& result) {
        running = false;
        if (done.step.command == SERVICE_CONNECT) {
            connected(result);
        } else if (done.step.command == SERVICE_DISCONNECT) {
            // Windows that joined during the disconnect have their connect queued already, so the
            // state moves on to Connecting, not Closed.
            if (result.command == SERVICE_DISCONNECT || users == 0)
                state = waiters.empty() ? State::Closed : State::Connecting;
            else
                state = State::Open;
        }
        if (done.done && !orphaned)
            done.done(result);
        pump();
    }

    void connected(const ServiceResult& result) {
        connectPending = false;
        const bool ok = result.result == LINK_OK;
        state = ok ? State::Open : State::Closed;
        std::vector<Waiter> told;
        // Emptied before anyone is told, because a callback that joins again after a failure adds
        // to waiters. Users are counted before the callbacks as well: with two windows waiting the
        // count is already 2, so the first one leaving at once does not disconnect the second.
        told.swap(waiters);
        if (ok)
            users += static_cast<std::uint32_t>(told.size());
        for (Waiter& waiter : told) {
            if (waiter.done && !orphaned)
                waiter.done(result);
        }
        // Every window that asked has gone meanwhile: nobody may keep the exchange's line.
        if (ok && users == 0)
            queueDisconnect();
    }

    PortTiming timing;
    LinkJob record;
    std::deque<Queued> commands;
    bool running = false;
    State state = State::Closed;
    std::uint32_t users = 0;
    std::vector<Waiter> waiters;
    std::uint64_t nextTicket = 1;
    /// A connect is queued or running.
    bool connectPending = false;
    /// The session's owner has gone: completions are no one's any more.
    bool orphaned = false;
};

ServiceSession::ServiceSession(AppContext& context, WindowRef owner, const PortTiming& timing)
    : core_(std::make_shared<Core>(context, owner, timing)) {}

ServiceSession::~ServiceSession() {
    core_->orphaned = true;
    core_->waiters.clear();
    // A connect still to come finds no waiter and disconnects by itself; an open session is
    // disconnected behind the commands already queued, unless its disconnect is queued anyway.
    const bool disconnectQueued =
        !core_->commands.empty() && core_->commands.back().step.command == SERVICE_DISCONNECT;
    if (core_->state == State::Open && !disconnectQueued) {
        // Windows still counted can no longer leave; with the count at zero, pump() and finished()
        // treat this disconnect as final.
        core_->users = 0;
        core_->queueDisconnect();
    }
}

std::uint64_t ServiceSession::join(Done done) {
    Core& core = *core_;
    const std::uint64_t ticket = core.nextTicket++;
    if (core.state == State::Open) {
        ++core.users;
        if (done)
            done(ServiceResult{LINK_OK, SERVICE_CONNECT, 0});
        return ticket;
    }
    // The waiter and connectPending are set before queue(), since a connect that cannot start
    // fails inside that call. Set afterwards, the flag would stay on and no later join() would
    // queue a connect.
    core.waiters.push_back({ticket, std::move(done)});
    if (!core.connectPending) {
        // While a disconnect runs, the state it leaves is Connecting: the connect is queued.
        if (core.state == State::Closed)
            core.state = State::Connecting;
        core.connectPending = true;
        core.queue({SERVICE_CONNECT, 0}, {});
    }
    return ticket;
}

// Only the waiter is dropped; the connect still runs, and connected() gives the line back if
// nobody is left. A ticket already answered matches nothing.
void ServiceSession::abandon(std::uint64_t ticket) {
    auto& waiters = core_->waiters;
    waiters.erase(std::remove_if(waiters.begin(), waiters.end(),
                                 [ticket](const Core::Waiter& w) { return w.ticket == ticket; }),
                  waiters.end());
}

void ServiceSession::send(const ServiceStep& step, Done done) {
    core_->queue(step, std::move(done));
}

void ServiceSession::leave(const ServiceStep& offStep, Done offDone, Done left) {
    Core& core = *core_;
    // Taken before the count drops: the last user hears left from the disconnect, one of two users
    // from its own off command, as no disconnect follows it.
    const bool last = core.users <= 1;
    if (last || !left) {
        core.queue(offStep, std::move(offDone));
    } else {
        core.queue(offStep, [offDone = std::move(offDone), left](const ServiceResult& result) {
            if (offDone)
                offDone(result);
            left(result);
        });
    }
    if (core.users > 0)
        --core.users;
    if (core.users == 0)
        core.queue({SERVICE_DISCONNECT, 0}, std::move(left));
}

ServiceSession::State ServiceSession::state() const {
    return core_->state;
}

std::uint32_t ServiceSession::users() const {
    return core_->users;
}

std::size_t ServiceSession::pending() const {
    return core_->commands.size() + (core_->running ? 1 : 0);
}

} // namespace orvel
