// The desktop program ended by the system: the real orvel, started off screen with a profile of
// its own, gets SIGTERM, SIGHUP or SIGINT, and ends with status 0 having written its settings;
// while it reads the configuration from the simulated exchange, the read is cancelled and the
// serial line gets back the settings it had before.

#include "support/Eventually.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

#include <QTest>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace orvel;
using namespace std::chrono_literals;

namespace {

std::string orvelProgram() {
    return (test::buildRoot() / "src" / "orvel").string();
}

/// orvel as a child process in a directory of the test's, ended with the test at the latest.
class OrvelProcess {
public:
    OrvelProcess(const test::TempDir& dir, const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& environment) {
        std::vector<std::string> words{orvelProgram()};
        words.insert(words.end(), args.begin(), args.end());
        const std::string errors = dir.file("orvel.err");
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.path().c_str()) != 0)
                ::_exit(126);
            const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(err, STDERR_FILENO);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::unsetenv("ORVEL_LOGO_TIME");
            for (int n = 1; n <= 9; ++n)
                ::setenv(("ORVEL_COM" + std::to_string(n)).c_str(), "/nonexistent/tty", 1);
            for (const auto& [name, value] : environment)
                ::setenv(name.c_str(), value.c_str(), 1);
            std::vector<char*> argv;
            for (std::string& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~OrvelProcess() {
        if (pid_ > 0 && !ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    OrvelProcess(const OrvelProcess&) = delete;
    OrvelProcess& operator=(const OrvelProcess&) = delete;

    /// The program has put its handler for sig in place (the kernel lists it as caught). Until
    /// the child has become orvel, the handlers it shows are the test's own.
    bool catches(int sig) const {
        std::error_code error;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error);
        if (error || exe != std::filesystem::canonical(orvelProgram()))
            return false;
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("SigCgt:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1) != 0;
        }
        return false;
    }
    void signal(int sig) const { ::kill(pid_, sig); }

    /// Waits for the end; the exit status, or 128 plus the signal that ended it, or -1 when
    /// it did not end within limit.
    int wait(std::chrono::seconds limit) {
        int status = 0;
        const bool ended =
            test::Eventually([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (!ended)
            return -1;
        ended_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    bool ended_ = false;
};

/// The profile's value of key, "" when it is not there.
std::string profileValue(const test::TempDir& dir, const std::string& key) {
    std::ifstream in(dir.file("Orvel.ini"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + " = ", 0) == 0)
            return line.substr(key.size() + 3);
    }
    return {};
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

termios lineSettings(int fd) {
    termios settings{};
    ::tcgetattr(fd, &settings);
    return settings;
}

constexpr auto kStartLimit = 60s;
constexpr auto kEndLimit = 60s;

} // namespace

class OrvelSignalsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(std::filesystem::exists(orvelProgram()), "orvel is not built");
        QVERIFY2(std::filesystem::exists(test::simulatorProgram()), "vizivuv-sim is not built");
    }

    void endSignalSavesAndEndsWithZero_data() {
        QTest::addColumn<int>("sig");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGHUP") << SIGHUP;
        QTest::newRow("SIGINT") << SIGINT;
    }

    void endSignalSavesAndEndsWithZero() {
        QFETCH(int, sig);
        test::TempDir dir("signals");
        OrvelProcess orvel(dir, {"/ini:" + dir.file("Orvel.ini")}, {});
        QVERIFY(test::Eventually([&] { return orvel.catches(sig); }, kStartLimit));

        orvel.signal(sig);
        QCOMPARE(orvel.wait(kEndLimit), 0);
        // What only the end writes: the frame's position and the notebook's style.
        QVERIFY2(profileValue(dir, "Main.Frame").rfind("hex:", 0) == 0,
                 dir.read("Orvel.ini").c_str());
        QCOMPARE(profileValue(dir, "NoteBookStyle"), std::string("hex:11950080"));
    }

    void endSignalCancelsARunningReadAndRestoresThePort() {
        test::SimProcess sim;
        QVERIFY(sim.running());
        // Replies too slow for any read to finish: the read runs until it is cancelled.
        QVERIFY(sim.command("fault trickle always 3000").rfind("ok", 0) == 0);

        // Line settings of someone else's, unlike anything the link sets up.
        const int line = ::open(sim.config().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(line >= 0);
        termios found = lineSettings(line);
        cfsetispeed(&found, B38400);
        cfsetospeed(&found, B38400);
        found.c_cflag |= CSTOPB;
        found.c_lflag |= ECHO | ICANON;
        QCOMPARE(::tcsetattr(line, TCSANOW, &found), 0);
        const termios before = lineSettings(line);

        test::TempDir dir("signals");
        OrvelProcess orvel(dir, {"/ini:" + dir.file("Orvel.ini"), "/RCfg"},
                           {{"ORVEL_COM1", sim.config()}});
        // The read has opened the port once the line is set up its way.
        const bool opened = test::Eventually(
            [&] { return !sameSettings(lineSettings(line), before); }, kStartLimit);
        if (!opened)
            ::close(line);
        QVERIFY(opened);

        orvel.signal(SIGTERM);
        const int status = orvel.wait(kEndLimit);
        const termios after = lineSettings(line);
        ::close(line);
        QCOMPARE(status, 0);
        QVERIFY(sameSettings(after, before));
        QCOMPARE(profileValue(dir, "NoteBookStyle"), std::string("hex:11950080"));
        QVERIFY(profileValue(dir, "Main.Frame").rfind("hex:", 0) == 0);
    }
};

QTEST_GUILESS_MAIN(OrvelSignalsTest)
#include "tst_orvel_signals.moc"
