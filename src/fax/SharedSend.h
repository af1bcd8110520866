#pragma once
// Sending a message to a window of the fax program whose answer needs room in our process: the
// buffers travel as the hook library's shared blocks, and the library tells our owner endpoint
// the answer. One endpoint serves every call of the program's life; its thread belongs to the
// endpoint service, so a call makes no thread of its own.

#include "fax/FaxWindows.h"
#include "fax/HookLibrary.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

namespace orvel {

/// The message the hook library sends our endpoint when the target has answered.
inline constexpr std::uint32_t kSharedAnswerMsg = 0x2026;
/// The registration id of the shared send.
inline constexpr std::uint32_t kSharedSendHookId = 1;

/// Handles a notification on the endpoint thread and returns the answer for the sender.
using OwnerHandler =
    std::function<std::uint32_t(std::uint32_t msg, std::uint32_t mp1, std::uint32_t mp2)>;

/// Windows of our own that other programs' hook libraries send their notifications to.
class OwnerEndpoints {
public:
    virtual ~OwnerEndpoints() = default;
    /// A new endpoint window whose notifications go to handler on the endpoint thread; 0 when
    /// none could be made.
    virtual FaxWindow createEndpoint(OwnerHandler handler) = 0;
    /// After it returns, handler is not running and will not run again.
    virtual void destroyEndpoint(FaxWindow endpoint) = 0;
};

class SharedSender {
public:
    SharedSender(const HookLibrary& hook, FaxWindowSystem& windows, OwnerEndpoints& endpoints);
    ~SharedSender();
    SharedSender(const SharedSender&) = delete;
    SharedSender& operator=(const SharedSender&) = delete;

    /// Sends msg to hwnd. A non-empty buffer replaces mp1 or mp2 by a shared block of its size
    /// that the target fills; it is copied back into the buffer and ends with a NUL. Returns the
    /// target's answer, or 0 when none came by the deadline, nothing could be sent, or a block
    /// could not be had; the buffers are then empty.
    std::uint32_t SendMsgShared(FaxWindow hwnd, std::uint32_t msg, std::uint32_t mp1,
                                std::uint32_t mp2, std::span<char> buffer1, std::span<char> buffer2,
                                FaxDeadline deadline);

private:
    struct Call {
        bool active = false;
        bool answered = false;
        std::uint32_t result = 0;
        FaxWindow hwnd = 0;
        std::uint32_t msg = 0;
        std::uint32_t mp1 = 0;
        std::uint32_t mp2 = 0;
    };

    std::uint32_t onNotification(std::uint32_t msg, std::uint32_t mp1);
    FaxWindow endpoint();

    const HookLibrary& hook_;
    FaxWindowSystem& windows_;
    OwnerEndpoints& endpoints_;
    FaxWindow endpoint_ = 0;
    std::mutex mutex_;
    std::condition_variable answered_;
    Call call_;
};

} // namespace orvel
