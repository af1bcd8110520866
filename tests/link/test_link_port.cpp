// The serial port on a pseudo-terminal: the device mapping, the line set-up a PortConfig makes,
// the read rounds, the restored settings, the hand-over with the main window and the open errors.

#include "context/AppContext.h"
#include "context/Settings.h"
#include "link/LinkFrames.h"
#include "link/LinkJob.h"
#include "link/LinkPort.h"
#include "platform/File.h"
#include "platform/SerialLock.h"
#include "platform/SerialPort.h"
#include "support/Processes.h"
#include "support/ScriptedDialogs.h"
#include "support/TempDir.h"

#include "LinkTestPeer.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace orvel {
namespace {

using test::Bytes;
using test::PtyPair;
using test::ScopedEnv;
using test::ScriptedPeer;

// A round of 100 ms keeps the time-out tests short: a read of 5 rounds gives up after about half a
// second instead of 5 seconds.
constexpr PortTiming kTiming{.roundMs = 100, .lineSettleMs = 0};

/// A path that exists nowhere, for COM ports that must not open.
std::string nowhere(std::uint32_t comNumber) {
    // An open of such a path fails because its directory is missing, so a real serial port of the
    // machine running the tests is left out of play.
    return "/nonexistent-orvel-test/COM" + std::to_string(comNumber);
}

/// Points COM1 to COM9 at paths that do not exist, except those given.
class ComPorts {
public:
    explicit ComPorts(const std::map<std::uint32_t, std::string>& devices = {}) {
        // The range runs to 10 because the tests map COM10 too. Without an entry for a number, the
        // lookup would go on to the profile and then to the machine's own serial device.
        for (std::uint32_t n = 1; n <= 10; ++n) {
            const auto it = devices.find(n);
            env_.push_back(std::make_unique<ScopedEnv>(
                "ORVEL_COM" + std::to_string(n), it != devices.end() ? it->second : nowhere(n)));
        }
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

/// Records the hand-over steps; posts the port event unless told to hold the port back.
class RecordingMainWindow final : public PortHandover {
public:
    explicit RecordingMainWindow(AppContext& context)
        : context_(context) {}
    void FaxPortHandover(PortHandoverStep step, std::size_t, const std::string&) override {
        {
            // The lock ends with this block. wantedCount() below takes the same non-recursive
            // mutex, so calling it with the lock still held would deadlock.
            std::lock_guard lock(mutex_);
            steps_.push_back(step);
            calledOn_ = std::this_thread::get_id();
        }
        // The callback gets the count including the present request, so the first request passes
        // 1. It runs before the event is posted, so what it releases is free by the time the
        // opener goes on.
        if (onWanted && step == PortHandoverStep::Wanted)
            onWanted(wantedCount());
        // The event is posted for both steps, Wanted and Released. With holdBack set the opener
        // gets no answer and has to end its wait in another way.
        if (!holdBack)
            context_.portEvent.post();
    }
    std::vector<PortHandoverStep> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }
    std::thread::id calledOn() const {
        std::lock_guard lock(mutex_);
        return calledOn_;
    }
    int wantedCount() const {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(steps_.begin(), steps_.end(), PortHandoverStep::Wanted));
    }

    // This and onWanted are read without the lock, so a test sets them before an open or after the
    // window thread has settled, not during a hand-over.
    bool holdBack = false;
    std::function<void(int)> onWanted;

private:
    AppContext& context_;
    // Mutable, because the const getters have to lock it as well.
    mutable std::mutex mutex_;
    std::vector<PortHandoverStep> steps_;
    std::thread::id calledOn_;
};

// Compares member by member, since a memcmp of the whole structure would also compare padding
// bytes. The control characters are a plain array and can be compared as memory.
bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// Members are destroyed in reverse order: the context goes first, then the environment variables,
// then the pseudo-terminal they name. A port from open() has to go back through LinkClosePort
// while the context is alive.
class LinkPortTest : public ::testing::Test {
protected:
    // Maps the given COM number to the pseudo-terminal and the other numbers to missing paths,
    // then opens the configuration port. The number must match the one coded in config, or the
    // open meets a missing path. The result is null when the open fails.
    std::unique_ptr<LinkPort> open(std::array<std::uint8_t, 2> config, std::uint32_t comNumber,
                                   std::uint32_t readSeconds = 5) {
        // A plain assignment would build the new object first and destroy the old one afterwards,
        // which would overwrite the new values with the saved ones.
        ports.reset(); // put the variables back before they are set anew
        ports = std::make_unique<ComPorts>(
            std::map<std::uint32_t, std::string>{{comNumber, pty.slavePath()}});
        context.ports[kConfigPort].store(PortConfig{config});
        return LinkOpenPort(context, kConfigPort, readSeconds, kTiming);
    }

    test::ScriptedDialogs dialogs;
    PtyPair pty;
    std::unique_ptr<ComPorts> ports;
    AppContext context;
};

TEST(ComDevicePathTest, EnvironmentThenProfileThenSerialDevice) {
    // The process id in the name keeps test runs going on at the same time out of each other's
    // profile.
    const auto dir =
        std::filesystem::temp_directory_path() / ("orvel-link-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    AppContext context;
    context.frame.profile = std::make_unique<Profile>((dir / "Orvel.ini").string());
    ASSERT_EQ(context.frame.profile->writeText("OrvelPM", "ComDevice2", "/dev/ttyUSB0"), NO_ERROR);
    // COM3 gets a profile entry and, below, a variable as well, so the expected /dev/pts/77 proves
    // that the variable wins.
    ASSERT_EQ(context.frame.profile->writeText("OrvelPM", "ComDevice3", "/dev/ttyUSB1"), NO_ERROR);
    ::unsetenv("ORVEL_COM2");
    ::unsetenv("ORVEL_COM4");
    ScopedEnv com3("ORVEL_COM3", "/dev/pts/77");

    EXPECT_EQ(ComDevicePath(context, 2), "/dev/ttyUSB0");
    EXPECT_EQ(ComDevicePath(context, 3), "/dev/pts/77");
    // COM4 has neither variable nor profile entry. The serial devices count from 0, so COM4
    // becomes ttyS3.
    EXPECT_EQ(ComDevicePath(context, 4), "/dev/ttyS3");
    std::filesystem::remove_all(dir);
}

// What each PortConfig puts on the line, read back from the other end of the pseudo-terminal.
TEST_F(LinkPortTest, PortConfigSetsUpTheLine) {
    struct Row {
        std::array<std::uint8_t, 2> config;
        std::uint32_t comNumber;
        std::uint32_t rate;
        tcflag_t parityFlags;
        bool twoStopBits;
        bool dtr;
    };
    // The first byte holds the port number less one, with 0x80 for DTR: 0x09 is COM10, 0x80 is
    // COM1 with DTR. The second byte of these rows splits into stop bits, rate and parity: 0xCA
    // has the top bit set (two stop bits), 9 in bits 3 to 6 (4800 bit/s) and 2 in the low three
    // bits (even parity).
    const Row rows[] = {
        {{0x09, 0x58}, 10, 9600, 0, false, false},
        {{0x80, 0xCA}, 1, 4800, PARENB, true, true},
        {{0x00, 0x61}, 1, 19200, PARENB | PARODD, false, false},
        {{0x00, 0x03}, 1, 110, PARENB | PARODD | CMSPAR, false, false}, // mark
        {{0x00, 0x24}, 1, 1200, PARENB | CMSPAR, false, false},         // space
        {{0x00, 0x50}, 1, 7200, 0, false, false},  // a rate without a standard constant
        {{0x00, 0x78}, 1, 38400, 0, false, false}, // rate 0 would hang up: the line keeps its own
    };
    for (const Row& row : rows) {
        // The trace number joins both values: COM10 with 0x58, which is 88, shows as 10088.
        SCOPED_TRACE(row.comNumber * 1000 + row.config[1]);
        const PortConfig config{row.config};
        EXPECT_EQ(config.comNumber(), row.comNumber);
        // DTR is checked on the decoded configuration, since the termios read back below has no
        // field for it.
        EXPECT_EQ(config.dtr(), row.dtr);

        auto port = open(row.config, row.comNumber);
        ASSERT_TRUE(port);
        const termios line = pty.settings();
        // The rate is queried as a number because 7200 bit/s has no B constant that cfgetospeed
        // could return.
        EXPECT_EQ(queryBitRate(pty.master()), row.rate);
        EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        // A pseudo-terminal drops the parity-enable bit; the kind of parity stays.
        EXPECT_EQ(line.c_cflag & (PARODD | CMSPAR), row.parityFlags & (PARODD | CMSPAR));
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, row.twoStopBits);
        // Raw bytes: nothing echoed, edited or translated.
        EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(line.c_iflag & (ICRNL | IXON), 0u);
        EXPECT_EQ(line.c_oflag & OPOST, 0u);
        EXPECT_TRUE(context.startFlags.test(SF_PORT_OPEN));
        // The close also puts the line's own settings back. The last row relies on this: it
        // expects 38400 bit/s, not the 7200 of the row before it.
        LinkClosePort(context, std::move(port));
        EXPECT_FALSE(context.startFlags.test(SF_PORT_OPEN));
    }
}

// The parity and framing flags in full, as a real serial port takes them.
TEST(LineControlFlagsTest, ParityDataAndStopBits) {
    struct Row {
        std::uint8_t dataBits;
        SerialParity parity;
        std::uint8_t stopBits;
        bool accepted;
        tcflag_t flags;
    };
    const Row rows[] = {
        {8, SerialParity::None, 1, true, CS8},
        {8, SerialParity::Odd, 1, true, CS8 | PARENB | PARODD},
        {8, SerialParity::Even, 2, true, CS8 | PARENB | CSTOPB},
        {8, SerialParity::Mark, 1, true, CS8 | PARENB | PARODD | CMSPAR},
        {7, SerialParity::Space, 1, true, CS7 | PARENB | CMSPAR},
        {8, static_cast<SerialParity>(5), 1, false, 0},
        {9, SerialParity::None, 1, false, 0},
        {8, SerialParity::None, 3, false, 0},
    };
    // Masks the bits that the call is in charge of; CREAD is left out and checked on its own.
    constexpr tcflag_t kLineFlags = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    for (const Row& row : rows) {
        // The digits of the trace number are data bits, parity and stop bits: 8 data bits with
        // mark parity and 1 stop bit give 831.
        SCOPED_TRACE(row.dataBits * 100 + static_cast<int>(row.parity) * 10 + row.stopBits);
        termios settings{};
        // Start from the opposite of everything, so that stale bits would show.
        settings.c_cflag = CS5 | PARENB | PARODD | CMSPAR | CSTOPB | CREAD;
        EXPECT_EQ(setLineControlFlags(settings, row.dataBits, row.parity, row.stopBits),
                  row.accepted);
        // A refused combination must leave the flags as they were, so the expected value is then
        // the starting value and not a half-made change.
        const tcflag_t expected =
            row.accepted ? row.flags : (CS5 | PARENB | PARODD | CMSPAR | CSTOPB);
        EXPECT_EQ(settings.c_cflag & kLineFlags, expected);
        // CREAD enables the receiver. It has to survive, which means the call changes its own bits
        // instead of assigning the whole field.
        EXPECT_NE(settings.c_cflag & CREAD, 0u);
    }
}

TEST_F(LinkPortTest, CloseRestoresTheSettingsFoundAtOpen) {
    {
        // Settings of someone else's, different from what the link sets up.
        termios before = pty.settings();
        cfsetispeed(&before, B38400);
        cfsetospeed(&before, B38400);
        before.c_cflag |= CSTOPB;
        before.c_lflag |= ECHO | ICANON;
        ASSERT_EQ(::tcsetattr(pty.master(), TCSANOW, &before), 0);
    }
    // Read back instead of reusing the values asked for, because a terminal driver may drop bits
    // it does not support, and the comparison after the close would then fail for no good reason.
    const termios before = pty.settings();
    auto port = open({0x00, 0x48}, 1); // 4800 bit/s
    ASSERT_TRUE(port);
    // Makes sure that the open changed something; otherwise the last check would pass even if the
    // close restored nothing.
    ASSERT_FALSE(sameSettings(pty.settings(), before));
    LinkClosePort(context, std::move(port));
    EXPECT_TRUE(sameSettings(pty.settings(), before));
}

TEST_F(LinkPortTest, ReadRoundsComeFromTheReadTimeOut) {
    auto port = open({0x00, 0x58}, 1, 5);
    ASSERT_TRUE(port);
    LinkJob job;
    job.context = &context;
    job.port = std::move(port);

    // A frame that comes at once arrives whole; the first read turns 5 seconds into 5 rounds.
    const Bytes frame = test::dataFrame(0x03, {1, 2, 3, 4, 5, 6});
    {
        // The empty first part means that the peer waits for no request and sends the frame at
        // once. The block scope ends this peer before the next one uses the terminal.
        ScriptedPeer peer(pty, {{{}, frame}});
        Bytes buffer(frame.size());
        std::size_t received = 0;
        EXPECT_EQ(LinkRead(job, buffer, received), NO_ERROR);
        EXPECT_EQ(received, frame.size());
        EXPECT_EQ(buffer, frame);
        EXPECT_EQ(job.readRounds, 5u);
    }
    // One byte every two rounds: five rounds cannot collect ten bytes.
    {
        // At 200 ms between bytes and 5 rounds of 100 ms, the read ends after a few of the ten
        // bytes.
        ScriptedPeer peer(pty, {{{}, frame, 2 * static_cast<int>(kTiming.roundMs)}});
        Bytes buffer(frame.size());
        std::size_t received = 0;
        // Running out of rounds is no error for LinkRead. The caller learns of a short read from
        // received alone, which is why both limits are checked.
        EXPECT_EQ(LinkRead(job, buffer, received), NO_ERROR);
        EXPECT_GT(received, 0u);
        EXPECT_LT(received, frame.size());
    }
    // A job that sets its own rounds keeps them on later reads.
    pty.flush();
    // Bytes left over from the slow frame were flushed just before, as they would otherwise come
    // first in the next read. Being non-zero, this count is not replaced by the 5 seconds given at
    // the open.
    job.readRounds = 60;
    {
        ScriptedPeer peer(pty, {{{}, frame}});
        Bytes buffer(frame.size());
        std::size_t received = 0;
        EXPECT_EQ(LinkRead(job, buffer, received), NO_ERROR);
        EXPECT_EQ(received, frame.size());
        EXPECT_EQ(job.readRounds, 60u);
    }
    LinkClosePort(context, std::move(job.port));
}

TEST_F(LinkPortTest, CancelledReadReturnsWhatHasArrived) {
    auto port = open({0x00, 0x58}, 1, 600); // 600 rounds
    ASSERT_TRUE(port);
    LinkJob job;
    job.context = &context;
    job.port = std::move(port);
    // The job kind named here has to match the cancel bit that the second thread sets.
    LinkBeginJob(job, LINK_JOB_READ_SPEED_DIAL);

    ScriptedPeer peer(pty, {{{}, {0x0C, 0x09}}});
    // The delay lets the two bytes arrive and leaves the read waiting for the other ten, so the
    // cancel meets a read in progress.
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        context.linkState.set(linkCancelBit(LINK_JOB_READ_SPEED_DIAL));
    });
    Bytes buffer(12);
    std::size_t received = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LinkRead(job, buffer, received), NO_ERROR);
    const auto took = std::chrono::steady_clock::now() - start;
    // Joined before the checks, since destroying a thread that is still joinable ends the program.
    canceller.join();
    EXPECT_EQ(received, 2u);
    EXPECT_LT(took, std::chrono::seconds(10)); // the rounds alone would take a minute
    LinkClosePort(context, std::move(job.port));
}

TEST_F(LinkPortTest, HandOverRunsOnTheWindowThreadAndEndsEarlyOnCancel) {
    test::TestWindowThread windowThread;
    RecordingMainWindow mainWindow(context);
    // With an executor set, the hand-over has to run on its thread; calledOn() is compared with
    // that thread's id below.
    context.linkWindows.windowThread = windowThread.executor();
    context.linkWindows.mainWindow = &mainWindow;

    auto port = open({0x00, 0x58}, 1);
    ASSERT_TRUE(port);
    LinkClosePort(context, std::move(port));
    // The steps are read after the window thread has worked off its queue, so a Released call
    // still waiting there is not missed.
    windowThread.settle();
    EXPECT_EQ(mainWindow.steps(),
              (std::vector{PortHandoverStep::Wanted, PortHandoverStep::Released}));
    EXPECT_EQ(mainWindow.calledOn(), windowThread.id());

    // A main window that never hands the port over: any job's cancel ends the wait, and the
    // open goes ahead.
    mainWindow.holdBack = true;
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // No job of this kind was begun here: the wait for the port ends on a cancel bit of a kind
        // unrelated to the open.
        context.linkState.set(linkCancelBit(LINK_JOB_READ_CHARGES));
    });
    const auto start = std::chrono::steady_clock::now();
    port = open({0x00, 0x58}, 1);
    canceller.join();
    EXPECT_TRUE(port);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    LinkClosePort(context, std::move(port));
    windowThread.settle();
    // The context belongs to the fixture and outlives both local objects, so its pointers to them
    // are cleared before they go.
    context.linkWindows.mainWindow = nullptr;
    context.linkWindows.windowThread = nullptr;
}

TEST_F(LinkPortTest, BusyPortIsRetriedOnceWhenTheFaxCanBeSwitchedOff) {
    RecordingMainWindow mainWindow(context);
    context.linkWindows.mainWindow = &mainWindow;
    // Another program holds the device; the fax program lets go on the second request.
    auto holder = std::make_unique<File>();
    ASSERT_EQ(holder->open(pty.slavePath(), {.access = FileAccess::ReadWrite,
                                             .action = FileAction::OpenExisting,
                                             .share = FileShare::DenyReadWrite}),
              NO_ERROR);
    mainWindow.onWanted = [&](int wanted) {
        // The first open asks once, as it makes no second try. The second open asks twice, so
        // request 3 is its retry, and the device comes free just in time for it.
        if (wanted == 3)
            holder.reset();
    };

    // Without a valid reception-off message there is no second try.
    EXPECT_FALSE(open({0x00, 0x58}, 1));
    // The fax program gets its port back even though the open failed: Released follows Wanted here
    // too.
    EXPECT_EQ(mainWindow.steps(),
              (std::vector{PortHandoverStep::Wanted, PortHandoverStep::Released}));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].helpId, 4900);
    EXPECT_EQ(dialogs.boxes()[0].returnCode, ERROR_SHARING_VIOLATION);
    EXPECT_NE(dialogs.boxes()[0].text.find("In der Funktion 'open'"), std::string::npos);
    EXPECT_NE(dialogs.boxes()[0].text.find("COM1 (" + pty.slavePath() + ")"), std::string::npos);
    EXPECT_NE(dialogs.boxes()[0].text.find("Das Gerät " + pty.slavePath() +
                                           " wird von einem anderen Programm benutzt."),
              std::string::npos);

    dialogs.clear();
    // This bit marks the reception-off message as valid, which is the condition for the second
    // try.
    context.fax.bytes[FaxSettings::kValidBits] = FaxSettings::kOffMsgValid;
    auto port = open({0x00, 0x58}, 1);
    EXPECT_TRUE(port);
    EXPECT_EQ(mainWindow.wantedCount(), 3);
    // The failure of the first try stays silent when the retry succeeds.
    EXPECT_TRUE(dialogs.boxes().empty());
    LinkClosePort(context, std::move(port));
    context.linkWindows.mainWindow = nullptr;
}

TEST_F(LinkPortTest, DeviceLockedByAnotherProgramNamesItsProcessAndStaysItsOwn) {
    const test::TempDir locks("linkport-locks");
    const ScopedEnv lockDir("ORVEL_LOCK_DIR", locks.path().string());
    // The lock has to name a process that is running, so a real one is kept alive until the test
    // ends.
    const test::RunningProcess holder;
    // The file holds the process id after five blanks, with a line end. Its name comes from
    // SerialLockName, so that the open looks for the same file.
    const std::string lock =
        locks.write(SerialLockName(pty.slavePath()), "     " + std::to_string(holder.pid()) + "\n");
    EXPECT_FALSE(open({0x00, 0x58}, 1));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].returnCode, ERROR_SHARING_VIOLATION);
    EXPECT_NE(dialogs.boxes()[0].text.find("Das Gerät " + pty.slavePath() + " wird vom Prozess " +
                                           std::to_string(holder.pid()) + " benutzt (Sperrdatei " +
                                           lock + ")."),
              std::string::npos)
        << dialogs.boxes()[0].text;
    // The refused open must neither delete nor rewrite a lock that belongs to the other process.
    EXPECT_EQ(locks.read(SerialLockName(pty.slavePath())),
              "     " + std::to_string(holder.pid()) + "\n");
}

TEST_F(LinkPortTest, DeviceThisUserMayNotOpenNamesItsGroup) {
    // The refusal is injected for one open of this path, so the result does not depend on the
    // rights of the user running the tests.
    injectFileFault({.op = FileOp::Open, .err = EACCES, .count = 1, .pathSuffix = pty.slavePath()});
    EXPECT_FALSE(open({0x00, 0x58}, 1));
    clearFileFaults();

    const auto group = deviceGroupName(pty.slavePath());
    // A group id may have no name on the system; the test stops here then, since the text below
    // needs one.
    ASSERT_TRUE(group);
    const std::vector<MessageBoxRequest> boxes = dialogs.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    const MessageBoxRequest& box = boxes[0];
    EXPECT_EQ(box.helpId, 4900);
    EXPECT_EQ(box.returnCode, ERROR_ACCESS_DENIED);
    EXPECT_NE(box.text.find("In der Funktion 'open'"), std::string::npos);
    EXPECT_NE(box.text.find("Gruppe '" + *group + "'"), std::string::npos);
    EXPECT_NE(box.text.find("unter Debian: dialout"), std::string::npos);

    // A device that is not there gets no group hint.
    dialogs.clear();
    ports.reset();
    ports = std::make_unique<ComPorts>();
    // Called directly because open() would map COM1 to the pseudo-terminal again. The
    // configuration stored by the earlier open() still names COM1, which now leads to a missing
    // path.
    EXPECT_FALSE(LinkOpenPort(context, kConfigPort, 5, kTiming));
    ASSERT_EQ(dialogs.boxes().size(), 1u);
    EXPECT_EQ(dialogs.boxes()[0].text.find("Gruppe"), std::string::npos);
}

// A configured device that cannot be the exchange's line: the box names it and the likely
// cause, and nothing is written into it (a regular file used to get the fill and the frames).
TEST_F(LinkPortTest, DeviceThatIsNoSerialLineIsNamedWithItsCauseAndLeftAlone) {
    const test::TempDir dir("linkport");
    const std::string file = dir.write("Anlage.cfg", "Daten, die bleiben");
    const std::string pipe = dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string folder = dir.path().string();
    // Only the name is made; no file is created, so this row stands for an adapter that is not
    // plugged in.
    const std::string missing = dir.file("ttyUSB9");
    struct Row {
        std::string path;
        std::string cause;
    };
    const Row rows[] = {
        {file, file + " ist keine serielle Schnittstelle"},
        {pipe, pipe + " ist keine serielle Schnittstelle"},
        {folder, folder + " ist ein Verzeichnis und keine serielle Schnittstelle."},
        {missing, "Das Gerät " + missing + " existiert nicht."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        // Cleared for each row so that the count of exactly one box below belongs to this open.
        dialogs.clear();
        ports.reset();
        ports = std::make_unique<ComPorts>(std::map<std::uint32_t, std::string>{{1, row.path}});
        auto port = LinkOpenPort(context, kConfigPort, 5, kTiming);
        EXPECT_FALSE(port);
        // The port is null here, so this also checks that closing after a failed open is accepted.
        LinkClosePort(context, std::move(port));
        const std::vector<MessageBoxRequest> boxes = dialogs.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].helpId, 4900);
        EXPECT_NE(boxes[0].text.find("In der Funktion 'open'"), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("COM1 (" + row.path + ")"), std::string::npos);
        EXPECT_NE(boxes[0].text.find(row.cause), std::string::npos) << boxes[0].text;
    }
    EXPECT_EQ(dir.read("Anlage.cfg"), "Daten, die bleiben");
}

TEST_F(LinkPortTest, FirstStartTakesTheFirstPortThatOpens) {
    struct Row {
        std::map<std::uint32_t, std::string> devices;
        std::uint8_t portByte;
    };
    const test::TempDir dir("firststart");
    // Port bytes count from 0. With COM3 and COM5 both usable the lower one wins, giving 0x02.
    // When nothing usable is found the result is 0x00, the same as for COM1.
    const Row rows[] = {
        {{}, 0x00},                                            // none opens: COM1
        {{{3, pty.slavePath()}, {5, pty.slavePath()}}, 0x02},  // COM3
        {{{1, std::filesystem::temp_directory_path()}}, 0x00}, // a directory is no port
        {{{2, dir.write("COM2", "")}}, 0x00},                  // nor is a file
        {{{10, pty.slavePath()}}, 0x00},                       // only COM1 to COM9 count
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.portByte));
        ComPorts devices(row.devices);
        // Emptied before each row, so a result left from the row before cannot pass for a new one.
        for (SharedPortConfig& port : context.ports)
            port.store({});
        SetDefaultPorts(context, MissingPortSettings{.config = true, .charge = true});
        EXPECT_EQ(context.ports[kConfigPort].load().bytes,
                  (std::array<std::uint8_t, 2>{row.portByte, 0x48}));
        // Both keys get the same port but their own line settings: 0x48 is 4800 bit/s with one
        // stop bit, 0xD8 is 9600 bit/s with two.
        EXPECT_EQ(context.ports[kChargePort].load().bytes,
                  (std::array<std::uint8_t, 2>{row.portByte, 0xD8}));
    }
    // The probe leaves the port free.
    ComPorts devices({{1, pty.slavePath()}});
    File again;
    // This open asks for sole use, so it would fail with a sharing violation if the probe still
    // held the device.
    EXPECT_EQ(again.open(pty.slavePath(), {.access = FileAccess::ReadWrite,
                                           .action = FileAction::OpenExisting,
                                           .share = FileShare::DenyReadWrite}),
              NO_ERROR);
    // A key the profile held is left alone.
    context.ports[kChargePort].store({0x04, 0x10});
    // With charge false the stored 0x04, 0x10 must stay, although the configuration key is filled
    // in by the same call.
    SetDefaultPorts(context, MissingPortSettings{.config = true, .charge = false});
    EXPECT_EQ(context.ports[kChargePort].load().bytes, (std::array<std::uint8_t, 2>{0x04, 0x10}));
}

} // namespace
} // namespace orvel
