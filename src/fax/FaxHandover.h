#pragma once
// The main window's part in handing the serial port between the link and the fax program:
// before the link opens the device the fax program shares, the fax program is told to stop
// receiving, and 7 s after the link has closed it, to receive again. Runs on the window thread;
// timers, the fax program's windows and the hook library are seams.

#include "fax/FaxSettings.h"
#include "fax/FaxWindows.h"
#include "fax/HookLibrary.h"
#include "fax/SharedSend.h"
#include "platform/Semaphores.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace orvel {

inline constexpr std::uint32_t kOffWaitTimer = 104;
inline constexpr std::uint32_t kSwitchOnTimer = 108;
inline constexpr std::uint32_t kSwitchOnDelayMs = 7000;
/// The registration that watches the fax program's answer to reception off.
inline constexpr std::uint32_t kOffAnswerHookId = 104;
/// The message it makes the hook library send the main window.
inline constexpr std::uint32_t kOffAnswerMsg = 0x102D;
/// Longest time the whole status read may take: a hung fax program must not freeze the window.
inline constexpr std::chrono::milliseconds kStatusReadLimit{5000};
/// Room for the status text the fax program copies out.
inline constexpr std::size_t kStatusBufferSize = 100;

/// The main window's timers by id. start() of a running timer restarts it.
class FaxTimers {
public:
    virtual ~FaxTimers() = default;
    virtual void start(std::uint32_t id, std::uint32_t ms) = 0;
    virtual void stop(std::uint32_t id) = 0;
};

/// The fax state bits kept with the program's other start flags.
class FaxStateBits {
public:
    static constexpr std::uint8_t kSwitchOnPending = 0x40;
    static constexpr std::uint8_t kReceptionOff = 0x80;
    virtual ~FaxStateBits() = default;
    virtual bool test(std::uint8_t bit) const = 0;
    virtual void set(std::uint8_t bit) = 0;
    virtual void clear(std::uint8_t bit) = 0;
};

/// Which port the link asks for or gives back, and the device it names.
struct FaxPortUse {
    std::size_t portIndex = 0;
    std::string device;
};

/// Reads the status text of the fax program's status list, bounded by the deadline: the second
/// line of the list, or empty.
std::string ReadFaxStatus(SharedSender& sender, FaxWindow statusList, FaxDeadline deadline);

class FaxHandover {
public:
    struct Parts {
        const FaxSettings& settings;
        const HookLibrary& hook;
        FaxWindowSystem& windows;
        SharedSender& sender;
        FaxTimers& timers;
        FaxStateBits& bits;
        EventSem& portEvent;
        /// The window the hook library tells about the fax program's answer.
        std::function<FaxWindow()> answerWindow;
        /// The device the fax program shares with us.
        std::function<std::string()> sharedDevice;
    };
    explicit FaxHandover(Parts parts);

    /// The link wants the port (released = false) or has closed it (released = true).
    void portHandover(bool released, const FaxPortUse& port);
    void timerFired(std::uint32_t id);
    /// The answer registration saw the fax program's answer; mp1 names the record. Answers 0,
    /// so that the answer passes on to the fax program.
    std::uint32_t answerSeen(std::uint32_t mp1);
    /// The main window is going: a pending switch-on is done now.
    void destroyed();

private:
    bool sharedDeviceInUse() const;
    std::string title() const;
    void sendMessage(std::size_t msg, std::size_t mp1, std::size_t mp2);
    /// True when the fax program was told to let go, so the port event is posted later.
    bool portWanted(const std::string& status);
    /// True when the switch-on delay was started.
    bool portReleased(const std::string& status);

    Parts parts_;
    // The link's ports that want or hold the shared device.
    std::array<bool, 2> holding_{};
};

} // namespace orvel
