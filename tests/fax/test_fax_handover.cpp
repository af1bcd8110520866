// The port hand-over with the fax program, over a fake desktop, hook library and timers.

#include "FaxFakes.h"

#include <gtest/gtest.h>

namespace orvel::test {
namespace {

// Checks how the port shared with a fax program changes hands: the fax is told to switch reception
// off before the port is given away, and on again after it is closed. HandoverRig joins the real
// FaxHandover and SharedSender to the fakes. wanted() and released() play the two sides of a
// transfer, and the tests read the posted messages, running timers, state bits and port event. No
// timer runs by itself: a test calls timerFired() or answerSeen(). status() sets what the next
// status query will find.
constexpr const char* kWaiting = "Fax Warten auf Empfang.";
constexpr const char* kShared = "/dev/ttyS0";
// Both go to 0x100, the frame that addFaxProgram() makes by default, and must match the message
// settings in the rig's constructor. Off and on differ in mp1 alone, 0x74 against 0x77.
const Posted kOff{0x100, 0x20, 0x74, 0x10002};
const Posted kOn{0x100, 0x20, 0x77, 0x10002};

// Members are built in the order of declaration, so the handover stands last, after all it is
// given. Tables of cases build a fresh rig for each row.
struct HandoverRig {
    FaxSettings settings;
    FakeEndpoints endpoints;
    FakeDesktop desktop{endpoints};
    FakeHook hook;
    SharedSender sender{hook.library, desktop, endpoints};
    FakeTimers timers;
    FakeBits bits;
    EventSem portEvent;
    FaxWindow mainEndpoint = 0x7000;
    // The last function names the shared device; a port on another device is handed over without
    // the fax.
    FaxHandover handover{{settings, hook.library, desktop, sender, timers, bits, portEvent,
                          [this] { return mainEndpoint; }, [] { return std::string(kShared); }}};

    HandoverRig() {
        settings.setText(FaxSettings::kWindowTitle, "FaxWorks");
        settings.setText(FaxSettings::kWaitingText, kWaiting);
        // Byte 0x84 is the letter ä in code pages 437 and 850, while the status texts in the tests
        // spell it as the UTF-8 bytes C3 A4.
        settings.setText(FaxSettings::kIdleText, "Fax unt\x84tig");
        settings.setValue(FaxSettings::kOffMsg, 0x20);
        settings.setValue(FaxSettings::kOffMp1, 0x74);
        settings.setValue(FaxSettings::kOffMp2, 0x10002);
        settings.setValue(FaxSettings::kOffAnswerMsg, 0x1007);
        // The number reaches the timer unscaled: 10 here starts it with an interval of 10.
        settings.setValue(FaxSettings::kOffWaitSeconds, 10);
        settings.setValue(FaxSettings::kOnMsg, 0x20);
        settings.setValue(FaxSettings::kOnMp1, 0x77);
        settings.setValue(FaxSettings::kOnMp2, 0x10002);
        // Every message counts as valid. The cases take single bits away: 0xFE drops bit 0 for the
        // off message, 0xBF drops bit 6 for the on message.
        settings.bytes[FaxSettings::kValidBits] = 0xFF;
        // kWaitForOffAnswer is left out, so a plain rig uses the timed wait.
        settings.bytes[FaxSettings::kOptionBits] = FaxSettings::kOnMp2Valid |
                                                   FaxSettings::kReceptionOffActive |
                                                   FaxSettings::kReceptionOnActive;
        desktop.addFaxProgram("FaxWorks", 7, kWaiting);
    }
    // The complement is computed as an int and cut back to a byte: for a bit of 0x04 the mask is
    // 0xFB, which leaves the other options alone.
    void option(std::uint8_t bit, bool on) {
        std::uint8_t& byte = settings.bytes[FaxSettings::kOptionBits];
        byte = on ? byte | bit : byte & static_cast<std::uint8_t>(~bit);
    }
    void status(const std::string& text) { desktop.windows[0x101].status = text; }
    void wanted(std::size_t port = 0, const std::string& device = kShared) {
        handover.portHandover(false, {port, device});
    }
    void released(std::size_t port = 0, const std::string& device = kShared) {
        handover.portHandover(true, {port, device});
    }
    /// The messages sent to the fax frame, without the status queries.
    std::vector<Posted> faxMessages() const {
        std::vector<Posted> messages;
        for (const Posted& p : desktop.posted)
            if (p.msg != LM_QUERYITEMTEXT)
                messages.push_back(p);
        return messages;
    }
    // Reading also resets: the call is true once for a posted event and false until the next post.
    // Some tests call it just to clear the event.
    bool posted() { return portEvent.reset() == NO_ERROR; }
};
struct HandoverFixture : ::testing::Test, HandoverRig {};

TEST_F(HandoverFixture, PortWantedBranches) {
    struct Case {
        const char* name;
        std::function<void(HandoverRig&)> change;
        bool offSent;
        // Empty means the timer must not run; 0 means it must run with an interval of 0.
        std::optional<std::uint32_t> timer104; // its interval when started
        bool postedAtOnce;
    };
    // The first row is the plain rig, and the others each change one condition. The status list is
    // recognised by its two items, so a count of 3 hides it.
    const std::vector<Case> cases{
        {"waiting, timed wait of 10 ms", [](HandoverRig&) {}, true, 10u, false},
        {"wait time 0",
         [](HandoverRig& f) { f.settings.setValue(FaxSettings::kOffWaitSeconds, 0); }, true, 0u,
         false},
        {"waiting for the answer",
         [](HandoverRig& f) { f.option(FaxSettings::kWaitForOffAnswer, true); }, true, std::nullopt,
         false},
        {"answer registration refused: the timed wait",
         [](HandoverRig& f) {
             f.option(FaxSettings::kWaitForOffAnswer, true);
             // Only this hook id is refused. The status query registers under another id and still
             // works, so the off message goes out and the timer replaces the answer.
             f.hook.setHookResult[kOffAnswerHookId] = RH_ERR_TABLE_FULL;
         },
         true, 10u, false},
        {"reception off inactive",
         [](HandoverRig& f) { f.option(FaxSettings::kReceptionOffActive, false); }, false,
         std::nullopt, true},
        {"fax not waiting", [](HandoverRig& f) { f.status("Fax empf\xC3\xA4ngt"); }, false,
         std::nullopt, true},
        {"status query unanswered",
         [](HandoverRig& f) { f.desktop.windows[0x101].answers = false; }, false, std::nullopt,
         true},
        {"off message invalid",
         [](HandoverRig& f) { f.settings.bytes[FaxSettings::kValidBits] = 0xFE; }, false,
         std::nullopt, true},
        {"no fax window", [](HandoverRig& f) { f.desktop.topLevel.clear(); }, false, std::nullopt,
         true},
        {"no status list", [](HandoverRig& f) { f.desktop.windows[0x101].itemCount = 3; }, false,
         std::nullopt, true},
        {"hook library not bound", [](HandoverRig& f) { f.hook.library.module = nullptr; }, false,
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FakeHook::current now points to this rig's hook and is null once the rig ends, so the
        // loop works on f and not on the fixture's own members.
        HandoverRig f;
        c.change(f);
        // Set beforehand to show which branches touch it.
        f.bits.bits = FaxStateBits::kReceptionOff; // left from an earlier transfer
        f.wanted();
        EXPECT_EQ(f.faxMessages(), c.offSent ? std::vector<Posted>{kOff} : std::vector<Posted>{});
        EXPECT_EQ(f.timers.running.count(kOffWaitTimer) != 0, c.timer104.has_value());
        if (c.timer104) {
            EXPECT_EQ(f.timers.running[kOffWaitTimer], *c.timer104);
        }
        EXPECT_EQ(f.posted(), c.postedAtOnce);
        // The bit is lost only when the off message is invalid. In the other cases it is either
        // set by sending or left as it was.
        const bool offBitKept = c.offSent || std::string(c.name) != "off message invalid";
        EXPECT_EQ(f.bits.test(FaxStateBits::kReceptionOff), offBitKept);
        const RhHookTyp* answer = f.hook.registration(kOffAnswerHookId);
        // The fake also records a refused registration, so the entry is checked for this case
        // only.
        if (std::string(c.name) == "waiting for the answer") {
            ASSERT_NE(answer, nullptr);
            EXPECT_EQ(answer->hwnd, f.mainEndpoint);
            EXPECT_EQ(answer->msg, 0x1007u);
            // 7 is the process id given to addFaxProgram(), so only the fax program's own message
            // counts as the answer.
            EXPECT_EQ(answer->QueryProcID, 7u);
            EXPECT_EQ(answer->msgSend, kOffAnswerMsg);
            EXPECT_EQ(answer->Flags, 0u);
        }
    }
}

TEST_F(HandoverFixture, AnswerOrTimerHandsThePortOver) {
    option(FaxSettings::kWaitForOffAnswer, true);
    wanted();
    EXPECT_FALSE(posted());
    // No record behind the handle: nothing happens.
    EXPECT_EQ(handover.answerSeen(0xDEAD), 0u);
    EXPECT_FALSE(posted());
    // Stands for the fax program's answer: message 0x1007 from the settings, at the fax frame,
    // from process 7.
    const std::uint32_t record =
        hook.addRecord(RhMsgTyp{0x100, 0x1007, 0, 0, 0, RH_TYP_POSTED, 7, 1, 0, 0});
    EXPECT_EQ(handover.answerSeen(record), 0u);
    EXPECT_TRUE(posted());
    // answerSeen() also has to free the record it was given.
    EXPECT_TRUE(hook.records.empty());
    // The status query releases its hook when it is done, before the off message; the answer hook
    // is released when the answer arrives.
    EXPECT_EQ(hook.released, (std::vector<std::uint32_t>{kSharedSendHookId, kOffAnswerHookId}));

    option(FaxSettings::kWaitForOffAnswer, false);
    wanted();
    EXPECT_FALSE(posted());
    handover.timerFired(kOffWaitTimer);
    EXPECT_TRUE(posted());
    // The wait is for one shot, so the handover stops the timer when it fires.
    EXPECT_EQ(timers.running.count(kOffWaitTimer), 0u);
}

TEST_F(HandoverFixture, CloseSwitchesOnAfterTheDelay) {
    wanted();
    // Set before the close, which queries the status again: a fax already waiting would need no
    // switching on.
    status("Fax unt\xC3\xA4tig"); // the fax let go of the port
    released();
    EXPECT_EQ(timers.running[kSwitchOnTimer], kSwitchOnDelayMs);
    EXPECT_TRUE(bits.test(FaxStateBits::kSwitchOnPending));
    // The close has only started the delay; the on message is not out yet.
    EXPECT_EQ(faxMessages(), std::vector<Posted>{kOff});
    handover.timerFired(kSwitchOnTimer);
    EXPECT_EQ(faxMessages(), (std::vector<Posted>{kOff, kOn}));
    // Sending the on message clears both the off bit and the pending bit.
    EXPECT_EQ(bits.bits, 0);
    EXPECT_TRUE(posted());
}

TEST_F(HandoverFixture, CloseStartsNoSwitchOnWhenNotNeeded) {
    struct Case {
        const char* name;
        std::function<void(HandoverRig&)> change;
    };
    // The off message has gone out in each case before its change is applied. Clearing all bits
    // makes the handover forget that, and wanted(1) makes a second port hold the same device.
    const std::vector<Case> cases{
        {"fax waiting again", [](HandoverRig&) {}},
        {"reception on inactive",
         [](HandoverRig& f) { f.option(FaxSettings::kReceptionOnActive, false); }},
        {"on message invalid",
         [](HandoverRig& f) { f.settings.bytes[FaxSettings::kValidBits] = 0xBF; }},
        {"off never sent", [](HandoverRig& f) { f.bits.bits = 0; }},
        {"the other port still holds the device", [](HandoverRig& f) { f.wanted(1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandoverRig f;
        f.wanted();
        if (std::string(c.name) != "fax waiting again")
            f.status("Fax unt\xC3\xA4tig");
        // Clears an event left by the request, so the last check sees one posted after this point.
        f.posted();
        c.change(f);
        f.released();
        EXPECT_EQ(f.timers.running.count(kSwitchOnTimer), 0u);
        EXPECT_TRUE(f.posted());
    }
}

TEST_F(HandoverFixture, SwitchOnTimerWhileThePortIsOpenStaysPending) {
    wanted();
    status("Fax unt\xC3\xA4tig");
    released();
    wanted(); // a second transfer within the delay
    // Asking for the port again stops the delay, so the fax is not switched on in the middle of
    // the transfer.
    EXPECT_EQ(timers.running.count(kSwitchOnTimer), 0u);
    EXPECT_TRUE(posted()); // the fax is off: the port is handed over at once
    EXPECT_EQ(faxMessages(), std::vector<Posted>{kOff});
    // A timer message already under way when the port was asked for.
    handover.timerFired(kSwitchOnTimer);
    EXPECT_EQ(faxMessages(), std::vector<Posted>{kOff});
    // The late timer sends nothing but keeps the pending bit, so the switch-on is put off and not
    // lost.
    EXPECT_TRUE(bits.test(FaxStateBits::kSwitchOnPending));
    released();
    EXPECT_EQ(timers.running[kSwitchOnTimer], kSwitchOnDelayMs);
    handover.timerFired(kSwitchOnTimer);
    // Two transfers in a row cost the fax one off and one on.
    EXPECT_EQ(faxMessages(), (std::vector<Posted>{kOff, kOn}));
}

TEST_F(HandoverFixture, DestructionWithinTheDelaySwitchesOnAtOnce) {
    // With no switch-on pending, destruction sends nothing.
    handover.destroyed();
    EXPECT_TRUE(faxMessages().empty());
    wanted();
    status("Fax unt\xC3\xA4tig");
    released();
    // No timer could fire after this, so the on message must go out here or the fax would stay
    // off.
    handover.destroyed();
    EXPECT_EQ(faxMessages(), (std::vector<Posted>{kOff, kOn}));
    EXPECT_EQ(timers.running.count(kSwitchOnTimer), 0u);
    EXPECT_EQ(bits.bits, 0);
}

TEST_F(HandoverFixture, AnotherDeviceGetsItsPortWithoutAnyFaxCall) {
    wanted(1, "/dev/ttyUSB0");
    EXPECT_TRUE(posted());
    released(1, "/dev/ttyUSB0");
    EXPECT_TRUE(posted());
    EXPECT_TRUE(desktop.posted.empty());
    // Not even the item count of a list was asked for.
    EXPECT_EQ(desktop.sends, 0);
    EXPECT_TRUE(timers.running.empty());
    // The fake notes every stop, even of a timer that is not running, so this shows the timers
    // were not touched at all.
    EXPECT_TRUE(timers.stopped.empty());
}

} // namespace
} // namespace orvel::test
