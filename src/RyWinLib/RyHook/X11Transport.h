#pragma once
// Window messages between programs over X11: the owner-window test and the bounded send of the
// dispatcher (see RyHookWire.h for the words on the wire).

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

struct xcb_connection_t;

namespace ryhook {

/// How long a participant waits for an owner's answer: a hung owner must not freeze it.
inline constexpr std::chrono::milliseconds kSendWait{2000};

class X11Transport {
public:
    /// A connection to $DISPLAY with a reply window of its own; nullptr without a display or
    /// without the X-Resource extension (no process ids, so no owner can be checked).
    static std::unique_ptr<X11Transport> Connect();
    ~X11Transport();
    X11Transport(const X11Transport&) = delete;
    X11Transport& operator=(const X11Transport&) = delete;

    /// The window exists and was made by a client of process `ownerPid`.
    bool IsWindow(uint32_t window, uint32_t ownerPid);
    /// Sends {msg, mp1, mp2} to `window` and waits at most `bound` for the answer. No answer
    /// (or no such window) counts as 0; `answered` tells the two apart.
    uint32_t Send(uint32_t window, uint32_t msg, uint32_t mp1, uint32_t mp2,
                  std::chrono::milliseconds bound, bool* answered = nullptr);

    /// Leaves the connection to the parent after a fork: the child must not use or close it.
    void Abandon();

private:
    X11Transport() = default;

    std::mutex mutex_; // one request and its reply at a time on the connection
    xcb_connection_t* connection_ = nullptr;
    uint32_t replyWindow_ = 0;
    uint32_t messageAtom_ = 0;
    uint32_t replyAtom_ = 0;
    uint32_t serial_ = 0;
};

} // namespace ryhook
