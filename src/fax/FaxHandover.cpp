#include "fax/FaxHandover.h"

#include "platform/Cp850.h"

#include <array>

namespace orvel {
namespace {

// Item 1 (the second line), at most 60 characters.
constexpr std::uint32_t kStatusItemParam = 1u | (60u << 16);

} // namespace

std::string ReadFaxStatus(SharedSender& sender, FaxWindow statusList, FaxDeadline deadline) {
    std::array<char, kStatusBufferSize> buffer{};
    sender.SendMsgShared(statusList, LM_QUERYITEMTEXT, kStatusItemParam, 0, {}, buffer, deadline);
    return CutFaxText(std::string_view(buffer.data(), buffer.size()));
}

FaxHandover::FaxHandover(Parts parts)
    : parts_(std::move(parts)) {}

bool FaxHandover::sharedDeviceInUse() const {
    return holding_[0] || holding_[1];
}

std::string FaxHandover::title() const {
    return parts_.settings.text(FaxSettings::kWindowTitle);
}

void FaxHandover::sendMessage(std::size_t msg, std::size_t mp1, std::size_t mp2) {
    const FaxSettings& settings = parts_.settings;
    SendToFaxWindow(parts_.windows, title(), settings.value(msg), settings.value(mp1),
                    settings.value(mp2));
}

void FaxHandover::portHandover(bool released, const FaxPortUse& port) {
    // Only the device the fax program shares is handed over; every other port is the link's
    // at once, so the charge logger on a line of its own never switches the fax off.
    const std::string shared = parts_.sharedDevice ? parts_.sharedDevice() : std::string();
    if (shared.empty() || port.device != shared || port.portIndex >= holding_.size()) {
        parts_.portEvent.post();
        return;
    }
    holding_[port.portIndex] = !released;
    // Whatever follows, a switch-on that is still to come must not hit the open port.
    if (!released)
        parts_.timers.stop(kSwitchOnTimer);

    bool postNow = true;
    if (parts_.hook.bound()) {
        const FaxDeadline deadline = std::chrono::steady_clock::now() + kStatusReadLimit;
        if (const FaxWindow list = FindFaxStatusList(parts_.windows, title(), deadline)) {
            const std::string status = ReadFaxStatus(parts_.sender, list, deadline);
            postNow = released ? !portReleased(status) : !portWanted(status);
        }
    }
    if (postNow)
        parts_.portEvent.post();
}

bool FaxHandover::portWanted(const std::string& status) {
    const FaxSettings& settings = parts_.settings;
    if (!settings.has(FaxSettings::kOptionBits, FaxSettings::kReceptionOffActive))
        return false;
    if (status != cp850ToUtf8(settings.text(FaxSettings::kWaitingText)))
        return false;
    if (!settings.has(FaxSettings::kValidBits, FaxSettings::kOffMsgValid)) {
        parts_.bits.clear(FaxStateBits::kReceptionOff);
        return false;
    }
    bool answerWatched = false;
    if (settings.has(FaxSettings::kOptionBits, FaxSettings::kWaitForOffAnswer)) {
        const FaxWindow owner = parts_.answerWindow ? parts_.answerWindow() : 0;
        // Without the registration no answer would ever be seen, and every transfer would wait
        // out the link's whole limit: the timed wait takes over.
        answerWatched =
            owner != 0 && parts_.hook.setHook(owner, settings.value(FaxSettings::kOffAnswerMsg),
                                              FaxProcessId(parts_.windows, title()), kOffAnswerMsg,
                                              kOffAnswerHookId, 0) == RH_NO_ERROR;
    }
    // The wait is in milliseconds, 0 to 120, as the setting always was.
    if (!answerWatched)
        parts_.timers.start(kOffWaitTimer, settings.value(FaxSettings::kOffWaitSeconds));
    sendMessage(FaxSettings::kOffMsg, FaxSettings::kOffMp1, FaxSettings::kOffMp2);
    parts_.bits.set(FaxStateBits::kReceptionOff);
    return true;
}

bool FaxHandover::portReleased(const std::string& status) {
    const FaxSettings& settings = parts_.settings;
    if (!settings.has(FaxSettings::kOptionBits, FaxSettings::kReceptionOnActive) ||
        !parts_.bits.test(FaxStateBits::kReceptionOff) ||
        !settings.has(FaxSettings::kValidBits, FaxSettings::kOnMsgValid) || sharedDeviceInUse() ||
        status == cp850ToUtf8(settings.text(FaxSettings::kWaitingText)))
        return false;
    parts_.timers.start(kSwitchOnTimer, kSwitchOnDelayMs);
    parts_.bits.set(FaxStateBits::kSwitchOnPending);
    return true;
}

void FaxHandover::timerFired(std::uint32_t id) {
    if (id == kOffWaitTimer) {
        parts_.timers.stop(kOffWaitTimer);
        parts_.portEvent.post();
        return;
    }
    if (id != kSwitchOnTimer)
        return;
    parts_.timers.stop(kSwitchOnTimer);
    parts_.portEvent.post();
    // The device is the link's again: switching the fax on now would take the port from it, and
    // clearing the bits would leave the fax off for good. The next close tries again.
    if (sharedDeviceInUse())
        return;
    parts_.bits.clear(FaxStateBits::kSwitchOnPending);
    parts_.bits.clear(FaxStateBits::kReceptionOff);
    sendMessage(FaxSettings::kOnMsg, FaxSettings::kOnMp1, FaxSettings::kOnMp2);
}

std::uint32_t FaxHandover::answerSeen(std::uint32_t mp1) {
    if (!parts_.hook.bound())
        return 0;
    PRhMsgTyp record = parts_.hook.openHookData(mp1);
    if (!record)
        return 0;
    parts_.hook.freeHookData(record);
    const FaxWindow owner = parts_.answerWindow ? parts_.answerWindow() : 0;
    parts_.hook.releaseHook(owner, kOffAnswerHookId, 0);
    parts_.portEvent.post();
    return 0;
}

void FaxHandover::destroyed() {
    if (!parts_.bits.test(FaxStateBits::kSwitchOnPending))
        return;
    parts_.timers.stop(kSwitchOnTimer);
    parts_.bits.clear(FaxStateBits::kSwitchOnPending);
    parts_.bits.clear(FaxStateBits::kReceptionOff);
    sendMessage(FaxSettings::kOnMsg, FaxSettings::kOnMp1, FaxSettings::kOnMp2);
}

} // namespace orvel
