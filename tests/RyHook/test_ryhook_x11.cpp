// The hook library between programs on a display of the test's own: a cooperating program (the
// participant helper) runs messages through the dispatcher, and this process is the owner that
// registered for them, loading the library by name as the desktop program does.

#include "RyWinLib/RyHook/RyHook.h"
#include "RyWinLib/RyHook/RyHookWire.h"
#include "RyWinLib/RyHook/SharedState.h"

#include "HelperProcess.h"
#include "support/Xvfb.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace ryhook;
using ryhook::test::HelperProcess;

namespace {

using orvel::test::Xvfb;

/// The library, bound by name as the desktop program binds it.
struct Library {
    void* handle = nullptr;
    // The types come from the header's declarations through decltype, which does not evaluate the
    // functions and so creates no link-time need for the library.
    decltype(&RhSetHook) setHook = nullptr;
    decltype(&RhReleaseHook) releaseHook = nullptr;
    decltype(&RhOpenHookData) openHookData = nullptr;
    decltype(&RhFreeHookData) freeHookData = nullptr;
    decltype(&RhAllocShared) allocShared = nullptr;
    decltype(&RhGetShared) getShared = nullptr;
    decltype(&RhFreeShared) freeShared = nullptr;

    // RH_LIBRARY_ENV must be set before this call. RTLD_NOW resolves undefined functions at once,
    // so a broken library fails here and not in the middle of a test.
    bool Load() {
        handle = ::dlopen(std::getenv(RH_LIBRARY_ENV), RTLD_NOW);
        if (!handle)
            return false;
        setHook = reinterpret_cast<decltype(setHook)>(::dlsym(handle, "RhSetHook"));
        releaseHook = reinterpret_cast<decltype(releaseHook)>(::dlsym(handle, "RhReleaseHook"));
        openHookData = reinterpret_cast<decltype(openHookData)>(::dlsym(handle, "RhOpenHookData"));
        freeHookData = reinterpret_cast<decltype(freeHookData)>(::dlsym(handle, "RhFreeHookData"));
        allocShared = reinterpret_cast<decltype(allocShared)>(::dlsym(handle, "RhAllocShared"));
        getShared = reinterpret_cast<decltype(getShared)>(::dlsym(handle, "RhGetShared"));
        freeShared = reinterpret_cast<decltype(freeShared)>(::dlsym(handle, "RhFreeShared"));
        // A single missing export fails the load, so later calls need no null checks.
        return setHook && releaseHook && openHookData && freeHookData && allocShared && getShared &&
               freeShared;
    }
};

// Used by the test thread and by the owner window's thread; it is filled once, before the first
// test starts.
Library lib;

/// An owner window on a thread of its own that keeps serving messages, as the owner's window
/// thread does: it opens each record, keeps a copy, answers and frees the record.
class OwnerWindow {
public:
    // What one message carried, plus a copy of its record. When opened is false, the record is all
    // zeros.
    struct Told {
        uint32_t msg;
        uint32_t handle;
        uint32_t hookID;
        bool opened;
        RhMsgTyp record;
    };

    OwnerWindow() {
        connection_ = xcb_connect(nullptr, nullptr);
        // After a failed connection there is no window and no thread; window_ stays 0, and the
        // destructor still has a connection object to release.
        if (xcb_connection_has_error(connection_))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        messageAtom_ = Atom(RH_WIRE_MESSAGE_ATOM);
        replyAtom_ = Atom(RH_WIRE_REPLY_ATOM);
        xcb_flush(connection_);
        // Started last, because the thread reads the window and both atoms without taking the
        // lock.
        thread_ = std::thread([this] { Serve(); });
    }
    // The thread must be joined before the disconnect because it still uses the connection. It
    // notices stop_ after at most one 50 ms poll plus any events in hand.
    ~OwnerWindow() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        xcb_disconnect(connection_);
    }
    OwnerWindow(const OwnerWindow&) = delete;
    OwnerWindow& operator=(const OwnerWindow&) = delete;

    uint32_t window() const { return window_; }
    uint32_t root() const { return root_; }
    void Answer(uint32_t answer) { answer_ = answer; }
    /// Busy: takes messages but neither opens their records nor answers.
    void Silent() { silent_ = true; }
    /// Releases the registration that told it, inside its handler.
    void ReleaseInHandler() { releaseInHandler_ = true; }
    std::vector<uint32_t> releases() {
        std::lock_guard lock(mutex_);
        return releases_;
    }
    // Returns only once the server has processed the destruction, so another program that looks
    // for the window afterwards cannot still find it. The lock keeps the serving thread out
    // meanwhile.
    void Destroy() {
        std::lock_guard lock(mutex_);
        xcb_destroy_window(connection_, window_);
        xcb_flush(connection_);
        Sync();
    }
    std::vector<Told> told() {
        std::lock_guard lock(mutex_);
        return told_;
    }

private:
    // The server handles one connection's requests in order, so a reply to this harmless query
    // shows that everything sent before it has been processed.
    void Sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    uint32_t Atom(const char* name) {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const uint32_t atom = reply ? reply->atom : 0;
        std::free(reply);
        return atom;
    }

    void Serve() {
        while (!stop_) {
            // The timeout lets the loop see stop_, and also picks up events that xcb already
            // queued while waiting for a reply, for which the socket would no longer signal.
            pollfd descriptor{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&descriptor, 1, 50);
            // Held while all pending events are handled, so told() and releases() return complete
            // entries.
            std::lock_guard lock(mutex_);
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                // Events sent by a client carry the high bit 0x80 in their type. Masking it turns
                // 161 back into 33, the client message type; without the mask no message would
                // match.
                if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE &&
                    message->type == messageAtom_)
                    Handle(*message);
                std::free(event);
            }
        }
    }

    void Handle(const xcb_client_message_event_t& message) {
        const uint32_t handle = message.data.data32[RH_WIRE_MP1];
        Told told{message.data.data32[RH_WIRE_MSG], handle, message.data.data32[RH_WIRE_MP2], false,
                  RhMsgTyp{}};
        // The record is neither opened nor freed, so the owner's hold on it remains and a test can
        // open it later through the noted handle.
        if (silent_) {
            told_.push_back(told);
            return;
        }
        // Runs before the reply, while the sender is still waiting inside its dispatch, so the
        // entry disappears in the middle of being served.
        if (releaseInHandler_)
            releases_.push_back(lib.releaseHook(window_, told.hookID, 0));
        uint32_t answer = 0;
        // A message from any client is acted on only when its record checks out.
        if (RhMsgTyp* record = lib.openHookData(handle)) {
            told.opened = true;
            // Copied before the record is freed, since the pointer must not be used afterwards.
            told.record = *record;
            answer = answer_;
            lib.freeHookData(record);
        }
        // Stored before the reply goes out, so once the participant reports its result the entry
        // is already there for the test.
        told_.push_back(told);
        xcb_client_message_event_t reply{};
        reply.response_type = XCB_CLIENT_MESSAGE;
        reply.format = 32;
        reply.window = message.data.data32[RH_WIRE_REPLY_TO];
        reply.type = replyAtom_;
        // The serial is returned unchanged so that the sender can match this reply to its request.
        reply.data.data32[RH_WIRE_REPLY_SERIAL] = message.data.data32[RH_WIRE_SERIAL];
        reply.data.data32[RH_WIRE_REPLY_RESULT] = answer;
        reply.data.data32[RH_WIRE_REPLY_MP1] = handle;
        // With an empty event mask the server passes the event to the client that created the
        // target window, which is the waiting sender.
        xcb_send_event(connection_, 0, reply.window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&reply));
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t window_ = 0;
    uint32_t messageAtom_ = 0;
    uint32_t replyAtom_ = 0;
    std::atomic<uint32_t> answer_{0};
    std::atomic<bool> silent_{false};
    std::atomic<bool> releaseInHandler_{false};
    std::vector<uint32_t> releases_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<Told> told_;
    std::thread thread_;
};

class RyHookX11Test : public ::testing::Test {
protected:
    // The order matters: display, segment name and library path are put into the environment
    // before the library is loaded. The process id in the segment name keeps parallel runs apart,
    // and the unlink removes a leftover of the same name.
    static void SetUpTestSuite() {
        xvfb_ = new Xvfb;
        ::setenv("DISPLAY", xvfb_->display().c_str(), 1);
        segment_ = "/orvel-ryhook-x11test-" + std::to_string(::getpid());
        ::shm_unlink(segment_.c_str());
        ::setenv("ORVEL_RYHOOK_SEGMENT", segment_.c_str(), 1);
        // A path already set in the environment wins over the one built into the test.
        if (!std::getenv(RH_LIBRARY_ENV))
            ::setenv(RH_LIBRARY_ENV, RYHOOK_LIBRARY, 1);
        loaded_ = lib.Load();
    }
    static void TearDownTestSuite() {
        ::shm_unlink(segment_.c_str());
        delete xvfb_;
    }

    void SetUp() override {
        // Setup problems are reported here, where a fatal failure keeps the test body from
        // running.
        ASSERT_FALSE(xvfb_->display().empty()) << "Xvfb did not start (is it installed?)";
        ASSERT_TRUE(loaded_) << ::dlerror();
    }
    void TearDown() override {
        // All tests share one segment, so an entry left by a failed test would match in the next
        // one. These are the ids this process registers; ids already gone merely return an error,
        // which is ignored.
        for (uint32_t id : {1u, 5u, 100u, 101u})
            lib.releaseHook(0, id, 0);
    }

    /// A participant, with its process id.
    static std::unique_ptr<HelperProcess> Participant(uint32_t* pid) {
        auto helper = std::make_unique<HelperProcess>(std::vector<std::string>{RYHOOK_PARTICIPANT});
        // The helper's first line must look like "pid 4321", from which 4321 is taken. Anything
        // else gives 0, which callers can test for.
        const auto first = helper->ReadLine();
        *pid = first && first->rfind("pid ", 0) == 0
                   ? static_cast<uint32_t>(std::stoul(first->substr(4)))
                   : 0;
        return helper;
    }
    // One line out, one line back. The wait for the answer also orders the test: the dispatch is
    // over when this returns.
    static std::string Ask(HelperProcess& helper, const std::string& line) {
        helper.Send(line);
        return helper.ReadLine().value_or("(no answer)");
    }
    // Reads the shared table directly by segment name, so a test can check entries without relying
    // on the library's own calls. If opening fails, the test is marked failed and a default table
    // is returned.
    static HookTable Table() {
        HookTable table;
        auto state = SharedState::Open(segment_, ::geteuid());
        EXPECT_TRUE(state && state->Snapshot(table));
        return table;
    }

    static inline Xvfb* xvfb_ = nullptr;
    static inline std::string segment_;
    static inline bool loaded_ = false;
    const uint32_t ownPid_ = static_cast<uint32_t>(::getpid());
};

TEST_F(RyHookX11Test, ParticipantAndOwnerExchangeRecords) {
    OwnerWindow owner;
    ASSERT_EQ(lib.setHook(owner.window(), 0x74, 0, 0x1029, 101, 0), RH_NO_ERROR);
    uint32_t pid = 0;
    auto participant = Participant(&pid);
    ASSERT_NE(pid, 0u);

    EXPECT_EQ(Ask(*participant, "posted 0x800001 0x71 5 6"), "0");
    EXPECT_TRUE(owner.told().empty()) << "no match, nothing sent";

    owner.Answer(1);
    EXPECT_EQ(Ask(*participant, "posted 0x800001 0x74 5 6"), "1");
    // The participant prints the result and then the message as it stands after dispatch, so "1 0"
    // is a dropped message. With answer 0 the message stays 0x74, printed as 116.
    EXPECT_EQ(Ask(*participant, "sent 0x800001 0x74 7 8"), "1 0") << "arrives as a null message";
    owner.Answer(0);
    EXPECT_EQ(Ask(*participant, "sent 0x800001 0x74 7 8"), "0 116");

    const auto told = owner.told();
    // The 0x71 message left no trace, so the three 0x74 messages are all there is.
    ASSERT_EQ(told.size(), 3u);
    for (const auto& one : told) {
        EXPECT_EQ(one.msg, 0x1029u);
        EXPECT_EQ(one.hookID, 101u);
        ASSERT_TRUE(one.opened);
        EXPECT_EQ(one.record.hwnd, 0x800001u);
        EXPECT_EQ(one.record.msg, 0x74u);
        EXPECT_EQ(one.record.ProcID, pid);
        EXPECT_EQ(one.record.OwnerProcID, ownPid_);
    }
    EXPECT_EQ(told[0].record.Typ, RH_TYP_POSTED);
    EXPECT_EQ(told[0].record.mp1, 5u);
    EXPECT_EQ(told[0].record.mp2, 6u);
    EXPECT_EQ(told[1].record.Typ, RH_TYP_SENT);
    // A record freed by both sides is gone: its handle is refused from then on.
    EXPECT_EQ(lib.openHookData(told[0].handle), nullptr);
}

TEST_F(RyHookX11Test, ResendDeliversIntoTheBlockMeantForTheParticipant) {
    OwnerWindow owner;
    uint32_t pid = 0;
    auto participant = Participant(&pid);
    ASSERT_NE(pid, 0u);
    // Sets the text that the participant's delivery writes, so finding it in the block shows that
    // the delivery ran in that process.
    ASSERT_EQ(Ask(*participant, "deliver hallo"), "ok");
    uint32_t block = 0;
    // The block is created here but meant for the participant, so its process id must be known
    // first.
    ASSERT_EQ(lib.allocShared(64, pid, &block), RH_NO_ERROR);
    ASSERT_EQ(lib.setHook(owner.window(), 0x150, pid, 0x2026, 1, RH_RESEND | RH_GET_MP1),
              RH_NO_ERROR);

    // The owner answers 0, so the 1 comes from the delivery alone.
    EXPECT_EQ(Ask(*participant, "posted 0x800002 0x150 " + std::to_string(block) + " 0"), "1");
    // Six bytes cover the five letters of "hallo" and the terminating zero.
    const char* text = static_cast<const char*>(lib.getShared(block, 6));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "hallo");

    // A handle of another generation is refused: no delivery, and the message disappears.
    EXPECT_EQ(Ask(*participant, "posted 0x800002 0x150 " + std::to_string(block + 0x100) + " 0"),
              std::to_string(RH_ERR_INVALID_ADDRESS));
    const auto told = owner.told();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0].record.mrc, 77u);
    EXPECT_EQ(told[0].record.rcGet1, 0u);
    EXPECT_EQ(told[1].record.mrc, 0u);
    EXPECT_EQ(told[1].record.rcGet1, RH_ERR_INVALID_ADDRESS);
    EXPECT_EQ(lib.freeShared(block), RH_NO_ERROR);
}

TEST_F(RyHookX11Test, EntriesOfGoneOrForeignWindowsAreRemovedAtTheNextMatch) {
    OwnerWindow owner;
    ASSERT_EQ(lib.setHook(owner.window(), 0x70, 0, 0x1028, 100, 0), RH_NO_ERROR);
    // The root window exists but is no window of this process.
    ASSERT_EQ(lib.setHook(owner.root(), 0x70, 0, 0x1028, 101, 0), RH_NO_ERROR);
    uint32_t pid = 0;
    auto participant = Participant(&pid);
    // Destroyed after registering and before the message, so the participant meets one entry with
    // a vanished window and one whose window belongs to someone else.
    owner.Destroy();

    EXPECT_EQ(Ask(*participant, "posted 0x800001 0x70 0 0"), "0");
    EXPECT_EQ(Table().count, 0u);
    EXPECT_EQ(lib.releaseHook(0, 100, 0), RH_ERR_NOT_FOUND);
    EXPECT_EQ(lib.releaseHook(0, 101, 0), RH_ERR_NOT_FOUND);
}

TEST_F(RyHookX11Test, SilentOwnerDoesNotHoldTheParticipant) {
    OwnerWindow owner;
    owner.Silent();
    // The answer 1 is set but never sent; a result of 0 therefore shows that the participant did
    // not receive it.
    owner.Answer(1);
    ASSERT_EQ(lib.setHook(owner.window(), 0x70, 0, 0x1028, 100, 0), RH_NO_ERROR);
    uint32_t pid = 0;
    auto participant = Participant(&pid);
    EXPECT_EQ(Ask(*participant, "posted 0x800001 0x70 0x33 0"), "0") << "no answer counts as 0";
    const auto told = owner.told();
    ASSERT_EQ(told.size(), 1u);

    // The participant has given up on the answer; the record stays for the owner until it frees it.
    RhMsgTyp* record = lib.openHookData(told[0].handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->mp1, 0x33u);
    EXPECT_EQ(record->ProcID, pid);
    lib.freeHookData(record);
    EXPECT_EQ(lib.openHookData(told[0].handle), nullptr);
}

TEST_F(RyHookX11Test, OwnerReleasesItsEntryInsideItsHandler) {
    OwnerWindow owner;
    owner.ReleaseInHandler();
    owner.Answer(2);
    ASSERT_EQ(lib.setHook(owner.window(), 0x70, 0, 0x102D, 100, 0), RH_NO_ERROR);
    uint32_t pid = 0;
    auto participant = Participant(&pid);
    // The answer still counts although its entry was released before the reply. The next message
    // finds no entry and gives 0.
    EXPECT_EQ(Ask(*participant, "posted 0x800001 0x70 0 0"), "2");
    EXPECT_EQ(owner.releases(), (std::vector<uint32_t>{RH_NO_ERROR}));
    EXPECT_EQ(Ask(*participant, "posted 0x800001 0x70 0 0"), "0");
    EXPECT_EQ(owner.told().size(), 1u);
}

TEST_F(RyHookX11Test, AProcessThatEndsTakesOnlyItsOwnEntries) {
    OwnerWindow owner;
    uint32_t pid = 0;
    auto first = Participant(&pid);
    // The first process to load the library registers first and ends first.
    ASSERT_EQ(Ask(*first, "set 0x600001 0x70 0 0x1028 5 0"), "0");
    // The same id 5 as the participant's, so cleanup by id alone would remove this entry too; only
    // the owner process tells them apart.
    ASSERT_EQ(lib.setHook(owner.window(), 0x70, 0, 0x1028, 5, 0), RH_NO_ERROR);
    EXPECT_EQ(Table().count, 2u);
    first->Send("quit");
    // Waiting for the exit guarantees that the process has finished its cleanup before the table
    // is read.
    ASSERT_EQ(first->Wait(), 0);

    const HookTable table = Table();
    ASSERT_EQ(table.count, 1u);
    EXPECT_EQ(table.entries[0].OwnerProcID, ownPid_);
    auto second = Participant(&pid);
    owner.Answer(3);
    // The hook still works after the process that installed it first has gone, and the single
    // remaining entry gives exactly its answer of 3.
    EXPECT_EQ(Ask(*second, "posted 0x800001 0x70 0 0"), "3");
}

} // namespace
