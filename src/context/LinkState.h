#pragma once
// The link's shared word of running, cancel and stop bits, read and changed by any thread.
//   bits 0-10   running: one bit per kind of job
//   bits 12-22  cancel requested: the job's bit shifted left by 12
//   bit 30      the exchange did not answer: every running job stops
//   bit 31      the link port is the charge-logging port and a job other than the logger runs

#include "platform/Semaphores.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace orvel {

// Job bits.
inline constexpr std::uint32_t LINK_JOB_READ_CONFIGURATION = 0x001;
inline constexpr std::uint32_t LINK_JOB_WRITE_CONFIGURATION = 0x002;
inline constexpr std::uint32_t LINK_JOB_READ_SPEED_DIAL = 0x004;
inline constexpr std::uint32_t LINK_JOB_WRITE_SPEED_DIAL = 0x008;
inline constexpr std::uint32_t LINK_JOB_READ_SUBSCRIBERS = 0x010;
inline constexpr std::uint32_t LINK_JOB_WRITE_SUBSCRIBERS = 0x020;
inline constexpr std::uint32_t LINK_JOB_CHARGE_LOGGING = 0x040;
inline constexpr std::uint32_t LINK_JOB_SINGLE_BLOCK = 0x080;
inline constexpr std::uint32_t LINK_JOB_SERVICE = 0x100;
inline constexpr std::uint32_t LINK_JOB_READ_CHARGES = 0x200;
inline constexpr std::uint32_t LINK_JOB_READ_INCOMING = 0x400;

inline constexpr std::uint32_t LINK_RUNNING_MASK = 0x7FF;
/// The jobs that borrow the port the charge logger listens on.
inline constexpr std::uint32_t LINK_PORT_BORROWERS = LINK_RUNNING_MASK & ~LINK_JOB_CHARGE_LOGGING;
inline constexpr unsigned LINK_CANCEL_SHIFT = 12;
inline constexpr std::uint32_t LINK_CANCEL_MASK = LINK_RUNNING_MASK << LINK_CANCEL_SHIFT;
/// The cancel bits the progress dialog's "Abbruch" sets: the six data-set transfers.
inline constexpr std::uint32_t LINK_TRANSFER_CANCEL = 0x3F << LINK_CANCEL_SHIFT;
inline constexpr std::uint32_t LINK_NO_ANSWER = 1u << 30;
inline constexpr std::uint32_t LINK_SHARED_PORT_BORROWED = 1u << 31;

/// The cancel bit of a job bit.
constexpr std::uint32_t linkCancelBit(std::uint32_t jobBit) {
    return (jobBit << LINK_CANCEL_SHIFT) & LINK_CANCEL_MASK;
}

/// The word itself. Every change is one atomic step; a change that depends on the bits it finds
/// goes through update(), which retries when another thread got in between.
class LinkState {
public:
    LinkState() = default;
    LinkState(const LinkState&) = delete;
    LinkState& operator=(const LinkState&) = delete;

    /// The word as it is now.
    std::uint32_t load() const { return bits_.load(); }
    /// Sets the given bits, e.g. the cancel bits of the jobs a user stops.
    void set(std::uint32_t mask) { bits_.fetch_or(mask); }
    void clear(std::uint32_t mask) { bits_.fetch_and(~mask); }
    /// Replaces the word by change(word) in one step and returns the word it replaced. change
    /// may run more than once when other threads change the word meanwhile, so it only computes.
    template <typename Change>
    std::uint32_t update(Change change) {
        std::uint32_t old = bits_.load();
        while (!bits_.compare_exchange_weak(old, change(old))) {
        }
        return old;
    }

    /// Single-block jobs share one running bit and are counted in the start flags; a begin and
    /// an end of such a job each change the counter and the word together under this lock, so
    /// that an end which brings the counter to 0 cannot clear the bit of a job just begun.
    std::mutex countedJobs;
    /// Posted whenever a job leaves its bits. A job that waits for another one to end resets it
    /// before it looks at the word and then waits on it, with a bound of its own.
    EventSem jobEnded;
    /// How many blocks the running configuration read expects, as far as it has learnt the
    /// exchange's ports; 0 while none runs. Its image is its own until the read has ended.
    std::atomic<std::size_t> configurationReadBlocks{0};

private:
    std::atomic<std::uint32_t> bits_{0};
};

} // namespace orvel
