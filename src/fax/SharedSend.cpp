/*
 * Sends a message whose buffers must cross into another process. SendMsgShared() puts shared
 * blocks in place of the buffers, registers a hook for the answer, posts the message and sleeps
 * until onNotification(), on the endpoint thread, fills in call_. There is one call_ slot, guarded
 * by mutex_, so calls must come one after another, and not from the endpoint thread, which has to
 * deliver the answer.
 */
#include "fax/SharedSend.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace orvel {
namespace {

// A buffer of the caller that gets a shared block for the call.
struct SharedBuffer {
    // A handle of 0 means that no block is held; the clean-up and the copying back both go by it.
    std::span<char> caller;
    std::uint32_t handle = 0;
};

void empty(std::span<char> buffer) {
    std::fill(buffer.begin(), buffer.end(), '\0');
}

} // namespace

SharedSender::SharedSender(const HookLibrary& hook, FaxWindowSystem& windows,
                           OwnerEndpoints& endpoints)
    : hook_(hook)
    , windows_(windows)
    , endpoints_(endpoints) {}

// The endpoint's handler refers to this object, so the endpoint goes before the members do.
SharedSender::~SharedSender() {
    if (endpoint_ != 0)
        endpoints_.destroyEndpoint(endpoint_);
}

// Made on first use and then kept. A failed attempt leaves 0, so the next call tries again.
FaxWindow SharedSender::endpoint() {
    if (endpoint_ == 0) {
        endpoint_ =
            endpoints_.createEndpoint([this](std::uint32_t msg, std::uint32_t mp1, std::uint32_t) {
                return onNotification(msg, mp1);
            });
    }
    return endpoint_;
}

// Runs on the endpoint thread. A record that was opened is freed on every path, whether or not it
// belongs to the current call.
std::uint32_t SharedSender::onNotification(std::uint32_t msg, std::uint32_t mp1) {
    if (msg != kSharedAnswerMsg || !hook_.bound())
        return 0;
    PRhMsgTyp record = hook_.openHookData(mp1);
    if (!record)
        return 0;
    {
        std::lock_guard lock(mutex_);
        // A sent copy changes nothing, and neither does the answer to a call that has ended:
        // its blocks may have gone to the next call already.
        if (call_.active && !call_.answered && record->Typ != RH_TYP_SENT &&
            record->hwnd == call_.hwnd && record->msg == call_.msg && record->mp1 == call_.mp1 &&
            record->mp2 == call_.mp2) {
            call_.result = record->mrc;
            call_.answered = true;
            answered_.notify_all();
        }
    }
    hook_.freeHookData(record);
    return 0;
}

// Without buffers nothing has to cross, so the message goes out as a plain send and the hook
// library is not needed.
std::uint32_t SharedSender::SendMsgShared(FaxWindow hwnd, std::uint32_t msg, std::uint32_t mp1,
                                          std::uint32_t mp2, std::span<char> buffer1,
                                          std::span<char> buffer2, FaxDeadline deadline) {
    if (buffer1.empty() && buffer2.empty())
        return windows_.send(hwnd, msg, mp1, mp2, deadline);
    std::array<SharedBuffer, 2> buffers{SharedBuffer{buffer1}, SharedBuffer{buffer2}};
    // Common exit for failures: it frees the blocks obtained so far and empties both buffers, so
    // the caller never reads old text as an answer.
    const auto giveUp = [&buffers, this] {
        for (SharedBuffer& buffer : buffers) {
            if (buffer.handle != 0)
                hook_.freeShared(buffer.handle);
            empty(buffer.caller);
        }
        return 0u;
    };
    const FaxWindow owner = hook_.bound() ? endpoint() : 0;
    const std::uint32_t pid = windows_.processId(hwnd);
    if (owner == 0 || pid == 0)
        return giveUp();

    std::uint32_t flags = RH_RESEND;
    const std::array<std::uint32_t, 2> getFlags{RH_GET_MP1, RH_GET_MP2};
    // With only a second buffer of 64 bytes, mp1 stays as given, mp2 becomes the block's handle
    // and flags gains RH_GET_MP2 alone.
    std::array<std::uint32_t, 2> params{mp1, mp2};
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        SharedBuffer& buffer = buffers[i];
        if (buffer.caller.empty())
            continue;
        const auto size = static_cast<std::uint32_t>(buffer.caller.size());
        // The caller's own buffer is never handed over in place of a block: its address means
        // nothing in the other process.
        if (hook_.allocShared(size, pid, &buffer.handle) != RH_NO_ERROR || buffer.handle == 0) {
            buffer.handle = 0;
            return giveUp();
        }
        if (void* block = hook_.getShared(buffer.handle, size))
            std::memset(block, 0, size);
        params[i] = buffer.handle;
        flags |= getFlags[i];
    }

    {
        std::lock_guard lock(mutex_);
        // Set before the hook and the post, since the answer may arrive before the wait begins. It
        // holds the handles and not the caller's mp1 and mp2, because the record is compared with
        // what was posted.
        call_ = Call{true, false, 0, hwnd, msg, params[0], params[1]};
    }
    bool answered = false;
    std::uint32_t result = 0;
    if (hook_.setHook(owner, msg, pid, kSharedAnswerMsg, kSharedSendHookId, flags) == RH_NO_ERROR &&
        windows_.post(hwnd, msg, params[0], params[1])) {
        std::unique_lock lock(mutex_);
        answered_.wait_until(lock, deadline, [this] { return call_.answered; });
    }
    {
        // Reading the outcome and ending the call happen under one lock, so an answer counts fully
        // or, coming later, not at all.
        std::lock_guard lock(mutex_);
        answered = call_.answered;
        result = call_.result;
        call_.active = false;
    }
    hook_.releaseHook(owner, kSharedSendHookId, 0);
    if (!answered)
        return giveUp();

    // The blocks are read after the answer, when the target has filled them. A 64-byte block
    // without a NUL gives 63 characters, as the last byte is overwritten.
    for (SharedBuffer& buffer : buffers) {
        if (buffer.handle == 0)
            continue;
        const auto size = static_cast<std::uint32_t>(buffer.caller.size());
        if (const void* block = hook_.getShared(buffer.handle, size))
            std::memcpy(buffer.caller.data(), block, size);
        else
            empty(buffer.caller);
        // The other program's text may fill the block to the last byte.
        buffer.caller.back() = '\0';
        hook_.freeShared(buffer.handle);
    }
    return result;
}

} // namespace orvel
