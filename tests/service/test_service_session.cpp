// The service session against the simulated exchange: its commands keep their order on a slow
// line, the exchange is left quiet when the windows have gone, and a window that goes while its
// connect runs leaves no open port behind. Then what the windows send per selection, and the
// service password.

#include "context/AppContext.h"
#include "link/LinkResult.h"
#include "platform/Profile.h"
#include "service/ServicePassword.h"
#include "service/ServiceSession.h"

#include "link/TransferFixture.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace orvel {
namespace {

using test::TransferFixture;

class ServiceSessionTest : public TransferFixture {
protected:
    void TearDown() override {
        onWindow([this] { session.reset(); });
        waitForLine();
        TransferFixture::TearDown();
    }

    /// The session belongs to the window thread: everything that touches it runs there.
    void onWindow(const std::function<void()>& call) {
        ASSERT_EQ(windowThread.executor()->postAndWait(call, 10000), NO_ERROR);
    }

    void makeSession() {
        onWindow(
            [this] { session = std::make_unique<ServiceSession>(context, &pageWindow, kTiming); });
    }

    /// Waits (at most a minute) until no command is queued or running.
    bool idle() {
        for (int i = 0; i < 3000; ++i) {
            bool done = false;
            onWindow([&] { done = !session || session->pending() == 0; });
            if (done)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    /// Until the simulator's session has ended after the session object went (at most a minute).
    void waitForLine() {
        EXPECT_TRUE(JoinJobThreads(60000));
        windowThread.settle();
        EXPECT_TRUE(JoinJobThreads(60000));
    }

    std::string status() { return sim->command("status"); }

    /// Records each completion as "command/parameter=result", in the order they arrive.
    ServiceSession::Done record() {
        return [this](const ServiceResult& r) {
            results.push_back(std::to_string(r.command) + "/" + std::to_string(r.parameter) + "=" +
                              std::to_string(r.result));
        };
    }

    std::unique_ptr<ServiceSession> session;
    std::vector<std::string> results;
};

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// On a slow line each command waits for the one before it: the S0 sequence arrives as 255, 1, 0
// (the port ends on function 0), and every off command is carried out before the disconnect, so
// the exchange is left with no call, no tone and no S0 test.
TEST_F(ServiceSessionTest, CommandsKeepTheirOrderOnASlowLineAndTheLastLeaveDisconnects) {
    ASSERT_TRUE(startSimulator()) << "vizivuv-sim is not built or did not start";
    ASSERT_EQ(sim->command("fault trickle always 15").rfind("ok", 0), 0u);
    makeSession();
    onWindow([this] {
        for (int window = 0; window < 3; ++window)
            session->join(record());
        for (const auto& [kind, selection] :
             {std::pair{ServiceKind::Calls, 3u}, std::pair{ServiceKind::Tones, 2u},
              std::pair{ServiceKind::S0Port2, 1u}}) {
            for (const ServiceStep& step : ServiceSelectionSteps(kind, selection, 0))
                session->send(step, record());
        }
    });
    ASSERT_TRUE(idle());
    const std::string on = status();
    EXPECT_TRUE(has(on, "call=83 tone=2 s0=ff,00,ff")) << on;
    onWindow([this] {
        EXPECT_EQ(session->users(), 3u);
        EXPECT_EQ(session->state(), ServiceSession::State::Open);
        for (const ServiceKind kind :
             {ServiceKind::Calls, ServiceKind::Tones, ServiceKind::S0Port2})
            session->leave(ServiceOffStep(kind), record());
    });
    ASSERT_TRUE(idle());
    const std::string off = status();
    EXPECT_TRUE(has(off, "session=none")) << off;
    EXPECT_TRUE(has(off, "refused=0")) << off;
    EXPECT_TRUE(has(off, "call=80 tone=0 s0=ff,ff,ff")) << off;
    const std::vector<std::string> expected = {"16/0=0", "16/0=0", "16/0=0", "68/131=0",
                                               "69/2=0", "1/1=0",  "0/1=0",  "68/128=0",
                                               "69/0=0", "255/1=0"};
    EXPECT_EQ(results, expected);
    onWindow([this] {
        EXPECT_EQ(session->state(), ServiceSession::State::Closed);
        EXPECT_EQ(session->users(), 0u);
    });
    EXPECT_FALSE(context.startFlags.test(SF_PORT_OPEN));
    EXPECT_TRUE(dialogs.texts().empty()) << ::testing::PrintToString(dialogs.texts());
}

// A window closed while its connect still runs hears nothing; the connect's session is
// disconnected when it completes, unless another window waits for it.
TEST_F(ServiceSessionTest, WindowClosedWhileConnectingLeavesNoOpenPort) {
    ASSERT_TRUE(startSimulator()) << "vizivuv-sim is not built or did not start";
    ASSERT_EQ(sim->command("fault trickle 1 15").rfind("ok", 0), 0u);
    makeSession();
    onWindow([this] {
        const std::uint64_t ticket = session->join(record());
        EXPECT_EQ(session->state(), ServiceSession::State::Connecting);
        session->abandon(ticket);
    });
    ASSERT_TRUE(idle());
    EXPECT_TRUE(results.empty());
    EXPECT_TRUE(has(status(), "session=none")) << status();
    EXPECT_FALSE(context.startFlags.test(SF_PORT_OPEN));
    onWindow([this] { EXPECT_EQ(session->state(), ServiceSession::State::Closed); });

    // Two windows connect; the first goes before the connect has completed.
    onWindow([this] {
        const std::uint64_t first = session->join(record());
        session->join(record());
        session->abandon(first);
    });
    ASSERT_TRUE(idle());
    EXPECT_EQ(results, std::vector<std::string>{"16/0=0"});
    EXPECT_TRUE(has(status(), "session=read")) << status();
    onWindow([this] {
        EXPECT_EQ(session->users(), 1u);
        // A window that comes while the session is open shares it at once.
        session->join(record());
        EXPECT_EQ(session->users(), 2u);
    });
    EXPECT_EQ(results.size(), 2u);
}

// An owner that goes with its session open disconnects it behind what was queued.
TEST_F(ServiceSessionTest, SessionThatGoesOpenDisconnects) {
    ASSERT_TRUE(startSimulator()) << "vizivuv-sim is not built or did not start";
    makeSession();
    onWindow([this] { session->join(record()); });
    ASSERT_TRUE(idle());
    onWindow([this] {
        session->send({SERVICE_TONE, 4}, record());
        session.reset();
    });
    waitForLine();
    const std::string after = status();
    EXPECT_TRUE(has(after, "session=none")) << after;
    EXPECT_TRUE(has(after, "tone=4")) << after;
    EXPECT_EQ(results, std::vector<std::string>{"16/0=0"}) << "no completion after the owner went";
    EXPECT_FALSE(context.startFlags.test(SF_PORT_OPEN));
}

TEST(ServiceSelection, StepsPerKindAndSelection) {
    using Steps = std::vector<ServiceStep>;
    struct Case {
        ServiceKind kind;
        std::uint32_t selection;
        std::uint32_t last;
        Steps steps;
    };
    const Case cases[] = {
        {ServiceKind::Calls, 0, 0, {}},
        {ServiceKind::Calls, 3, 0, {{SERVICE_CALL, 0x83}}},
        {ServiceKind::Calls, 0, 9, {{SERVICE_CALL, 0x80}}},
        {ServiceKind::Tones, 10, 2, {{SERVICE_TONE, 10}}},
        {ServiceKind::Tones, 0, 0, {}},
        {ServiceKind::S0Port1, 0, 0, {{SERVICE_S0_OFF, 0}}},
        {ServiceKind::S0Port2, 1, 0, {{1, 1}, {0, 1}}},
        {ServiceKind::S0Port3, 2, 0, {{1, 2}}},
        {ServiceKind::S0Port3, 3, 2, {{SERVICE_S0_OFF, 2}, {2, 2}}},
        {ServiceKind::S0Port1, 0, 3, {{SERVICE_S0_OFF, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << static_cast<int>(c.kind) << " " << c.selection << " after " << c.last);
        EXPECT_EQ(ServiceSelectionSteps(c.kind, c.selection, c.last), c.steps);
    }
    EXPECT_EQ(ServiceOffStep(ServiceKind::Calls), (ServiceStep{SERVICE_CALL, 0x80}));
    EXPECT_EQ(ServiceOffStep(ServiceKind::S0Port3), (ServiceStep{SERVICE_S0_OFF, 2}));
    EXPECT_EQ(ServiceSelectionCount(ServiceKind::Calls), 10u);
    EXPECT_EQ(ServiceSelectionCount(ServiceKind::Tones), 11u);
    EXPECT_EQ(ServiceSelectionCount(ServiceKind::S0Port2), 4u);
}

class ServicePasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        context.frame.profile = std::make_unique<Profile>(dir.file("Orvel.ini"));
    }

    std::string profileText() const {
        std::ifstream in(dir.file("Orvel.ini"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    test::TempDir dir{"service-password"};
    AppContext context;
};

TEST_F(ServicePasswordTest, FactoryPasswordUntilOneIsSetAndOnlyItsHashIsKept) {
    EXPECT_TRUE(CheckServicePassword(context, kDefaultServicePassword));
    EXPECT_FALSE(CheckServicePassword(context, "1234"));
    EXPECT_FALSE(CheckServicePassword(context, ""));

    ASSERT_EQ(SetServicePassword(context, "Ke1n-Pw!"), NO_ERROR);
    EXPECT_TRUE(CheckServicePassword(context, "Ke1n-Pw!"));
    EXPECT_FALSE(CheckServicePassword(context, kDefaultServicePassword));
    EXPECT_FALSE(CheckServicePassword(context, "ke1n-pw!")) << "compared exactly";
    const std::string profile = profileText();
    EXPECT_EQ(profile.find("Ke1n-Pw!"), std::string::npos) << profile;
    EXPECT_NE(profile.find(kServicePasswordKey), std::string::npos) << profile;

    // The same password hashed twice differs: the salt is new each time.
    EXPECT_NE(HashServicePassword("abc"), HashServicePassword("abc"));
    EXPECT_TRUE(MatchesServicePasswordHash("abc", HashServicePassword("abc")));
    EXPECT_FALSE(MatchesServicePasswordHash("abc", "kein Hash"));

    ASSERT_EQ(ResetServicePassword(context), NO_ERROR);
    EXPECT_TRUE(CheckServicePassword(context, kDefaultServicePassword));
}

TEST_F(ServicePasswordTest, PasswordsTheFieldCannotTakeAreRefusedAndChangeNothing) {
    ASSERT_EQ(SetServicePassword(context, "alt"), NO_ERROR);
    for (const char* wrong : {"", "0123456789", "mit leer", "\t12"}) {
        SCOPED_TRACE(wrong);
        EXPECT_TRUE(ServicePasswordProblem(wrong).has_value());
        EXPECT_EQ(SetServicePassword(context, wrong), ERROR_INVALID_PARAMETER);
        EXPECT_TRUE(CheckServicePassword(context, "alt"));
    }
    EXPECT_FALSE(ServicePasswordProblem("123456789").has_value()) << "nine characters fit";
}

TEST_F(ServicePasswordTest, FourthWrongEntryEndsTheWindow) {
    ServicePasswordGate gate;
    using Result = ServicePasswordGate::Result;
    EXPECT_EQ(gate.check(context, "x"), Result::Wrong);
    EXPECT_EQ(gate.check(context, "y"), Result::Wrong);
    EXPECT_EQ(gate.check(context, kDefaultServicePassword), Result::Accepted);
    EXPECT_EQ(gate.check(context, "z"), Result::Wrong);
    EXPECT_EQ(gate.check(context, "w"), Result::Exhausted);
}

} // namespace
} // namespace orvel
