#pragma once
// Fakes for the fax logic: a desktop of windows with a fax program that answers like the real
// one, the hook library's entry points over an in-process table, timers and state bits.

#include "fax/FaxHandover.h"
#include "fax/FaxWindows.h"
#include "fax/HookLibrary.h"
#include "fax/SharedSend.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvel::test {

struct Posted {
    FaxWindow window;
    std::uint32_t msg, mp1, mp2;
    bool operator==(const Posted&) const = default;
};

/// The hook library's entry points over maps of this process; one instance at a time.
class FakeHook {
public:
    FakeHook() {
        current = this;
        library.module = this;
        library.setHook = [](std::uint32_t hwnd, std::uint32_t msg, std::uint32_t pid,
                             std::uint32_t msgSend, std::uint32_t id, std::uint32_t flags) {
            current->registrations.push_back({id, 0, msg, pid, msgSend, hwnd, flags});
            return current->setHookResult.count(id) ? current->setHookResult[id] : 0u;
        };
        library.releaseHook = [](std::uint32_t, std::uint32_t id, std::uint32_t) {
            current->released.push_back(id);
            return 0u;
        };
        library.openHookData = [](std::uint32_t handle) -> PRhMsgTyp {
            auto found = current->records.find(handle);
            return found == current->records.end() ? nullptr : &found->second;
        };
        library.freeHookData = [](PRhMsgTyp record) {
            for (auto it = current->records.begin(); it != current->records.end(); ++it) {
                if (&it->second == record) {
                    current->records.erase(it);
                    return;
                }
            }
        };
        library.allocShared = [](std::uint32_t size, std::uint32_t, std::uint32_t* handle) {
            if (current->failAlloc) {
                *handle = 0;
                return static_cast<std::uint32_t>(RH_ERR_NOT_ENOUGH_MEMORY);
            }
            *handle = current->nextHandle++;
            current->blocks[*handle] = std::vector<char>(size, 'x');
            return 0u;
        };
        library.getShared = [](std::uint32_t handle, std::uint32_t size) -> void* {
            auto found = current->blocks.find(handle);
            return found == current->blocks.end() || found->second.size() < size
                       ? nullptr
                       : found->second.data();
        };
        library.freeShared = [](std::uint32_t handle) {
            return current->blocks.erase(handle)
                       ? 0u
                       : static_cast<std::uint32_t>(RH_ERR_INVALID_ADDRESS);
        };
    }
    ~FakeHook() { current = nullptr; }

    /// A record as the library makes it for the owner; returns its handle.
    std::uint32_t addRecord(RhMsgTyp record) {
        const std::uint32_t handle = nextHandle++;
        records[handle] = record;
        return handle;
    }
    const RhHookTyp* registration(std::uint32_t id) const {
        for (const RhHookTyp& entry : registrations)
            if (entry.hookID == id)
                return &entry;
        return nullptr;
    }

    static inline FakeHook* current = nullptr;
    HookLibrary library;
    std::map<std::uint32_t, std::uint32_t> setHookResult;
    std::vector<RhHookTyp> registrations;
    std::vector<std::uint32_t> released;
    std::map<std::uint32_t, RhMsgTyp> records;
    std::map<std::uint32_t, std::vector<char>> blocks;
    bool failAlloc = false;
    std::uint32_t nextHandle = 0x100;
};

/// Owner endpoints whose notifications the test (or the fake desktop) delivers by hand.
class FakeEndpoints final : public OwnerEndpoints {
public:
    FaxWindow createEndpoint(OwnerHandler handler) override {
        if (failCreate)
            return 0;
        const FaxWindow window = nextWindow++;
        handlers[window] = std::move(handler);
        ++created;
        return window;
    }
    void destroyEndpoint(FaxWindow endpoint) override { handlers.erase(endpoint); }
    std::uint32_t notify(FaxWindow endpoint, std::uint32_t msg, std::uint32_t mp1) {
        return handlers.count(endpoint) ? handlers[endpoint](msg, mp1, 0) : 0;
    }

    std::map<FaxWindow, OwnerHandler> handlers;
    FaxWindow nextWindow = 0x9000;
    int created = 0;
    bool failCreate = false;
};

/// One window of the fake desktop.
struct FakeWindow {
    FakeWindow(std::string title_ = {}, std::uint32_t pid_ = 0,
               std::vector<FaxChildWindow> children_ = {},
               std::optional<std::uint32_t> itemCount_ = std::nullopt, std::string status_ = {})
        : title(std::move(title_))
        , pid(pid_)
        , children(std::move(children_))
        , itemCount(itemCount_)
        , status(std::move(status_)) {}
    std::string title;
    std::uint32_t pid = 0;
    std::vector<FaxChildWindow> children;
    /// The answer to LM_QUERYITEMCOUNT; none: the window's program does not take part.
    std::optional<std::uint32_t> itemCount;
    /// The second line of a list, as the fax program copies it out.
    std::string status;
    /// The fax program answers the status query (else it hangs).
    bool answers = true;
    /// The fax program writes this many bytes of 'S' without a NUL (an over-long reply).
    std::size_t overlong = 0;
};

/// A desktop whose list windows answer the status query through the fake hook and endpoints.
class FakeDesktop final : public FaxWindowSystem {
public:
    explicit FakeDesktop(FakeEndpoints& endpoints)
        : endpoints_(endpoints) {}

    std::vector<FaxWindow> topLevelWindows() override { return topLevel; }
    std::string windowTitle(FaxWindow window) override { return windows[window].title; }
    std::uint32_t processId(FaxWindow window) override {
        return windows.count(window) ? windows[window].pid : 0;
    }
    bool sameUser(std::uint32_t pid) override { return foreignPids.count(pid) == 0; }
    std::vector<FaxChildWindow> children(FaxWindow window) override {
        return windows[window].children;
    }
    std::uint32_t send(FaxWindow window, std::uint32_t msg, std::uint32_t, std::uint32_t,
                       FaxDeadline) override {
        ++sends;
        if (msg == LM_QUERYITEMCOUNT && windows.count(window) && windows[window].itemCount)
            return *windows[window].itemCount;
        return 0;
    }
    bool post(FaxWindow window, std::uint32_t msg, std::uint32_t mp1, std::uint32_t mp2) override {
        posted.push_back({window, msg, mp1, mp2});
        FakeHook* hook = FakeHook::current;
        if (msg != LM_QUERYITEMTEXT || !hook || !windows.count(window) || !windows[window].answers)
            return true;
        // The fax program's side: the hook library catches the post, the list fills the block
        // and the owner is told the answer.
        const RhHookTyp* entry = hook->registration(kSharedSendHookId);
        if (!entry)
            return true;
        const FakeWindow& list = windows[window];
        std::vector<char>& block = hook->blocks.at(mp2);
        std::fill(block.begin(), block.end(), '\0');
        if (list.overlong)
            std::fill(block.begin(), block.begin() + std::min(list.overlong, block.size()), 'S');
        else
            std::memcpy(block.data(), list.status.c_str(),
                        std::min(list.status.size(), block.size()));
        const std::uint32_t record = hook->addRecord(
            RhMsgTyp{window, msg, mp1, mp2, static_cast<std::uint32_t>(list.status.size()),
                     RH_TYP_POSTED, list.pid, 1, 0, 0});
        endpoints_.notify(entry->hwnd, kSharedAnswerMsg, record);
        return true;
    }

    /// A fax program: its frame with one status list of two items.
    void addFaxProgram(const std::string& title, std::uint32_t pid, const std::string& status,
                       FaxWindow frame = 0x100, FaxWindow list = 0x101) {
        topLevel.push_back(frame);
        windows[frame] = FakeWindow{title, pid, {{0x990, 0x8002}, {0x991, 0x8003}, {list, 0}}};
        windows[0x990] = FakeWindow{"", pid, {}, 0};
        windows[0x991] = FakeWindow{title, pid, {}, 0};
        windows[list] = FakeWindow{"", pid, {}, 2u, status};
    }

    std::vector<FaxWindow> topLevel;
    std::map<FaxWindow, FakeWindow> windows;
    std::set<std::uint32_t> foreignPids;
    std::vector<Posted> posted;
    int sends = 0;

private:
    FakeEndpoints& endpoints_;
};

class FakeTimers final : public FaxTimers {
public:
    void start(std::uint32_t id, std::uint32_t ms) override { running[id] = ms; }
    void stop(std::uint32_t id) override {
        running.erase(id);
        stopped.push_back(id);
    }
    std::map<std::uint32_t, std::uint32_t> running;
    std::vector<std::uint32_t> stopped;
};

class FakeBits final : public FaxStateBits {
public:
    bool test(std::uint8_t bit) const override { return (bits & bit) != 0; }
    void set(std::uint8_t bit) override { bits |= bit; }
    void clear(std::uint8_t bit) override { bits &= static_cast<std::uint8_t>(~bit); }
    std::uint8_t bits = 0;
};

} // namespace orvel::test
