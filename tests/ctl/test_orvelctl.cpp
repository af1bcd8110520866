// orvelctl as a user runs it: each command once against the simulated exchange, and the ways it
// fails (no such device, an exchange that stops answering, a file of the wrong size, wrong usage,
// Ctrl-C), with its exit codes and the write markers it leaves for the next run.

#include "calls/CallRecords.h"
#include "ctl/CtlCommand.h"
#include "ctl/CtlShow.h"
#include "data/TlnImage.h"
#include "data/ValueRules.h"
#include "platform/SerialLock.h"
#include "support/Eventually.h"
#include "support/Processes.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <thread>

#include <chrono>
#include <csignal>
#include <functional>
#include <ios>
#include <optional>
#include <poll.h>
#include <random>
#include <regex>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvel {
namespace {

using namespace std::chrono_literals;

using test::contains;
using test::orvelctlProgram;
using test::runTool;
using test::ToolRun;

// Runs the built tool as a separate process for each command, so a test sees only what a user
// would: exit code, both output streams and the files left behind. Each test has its own temporary
// directory and, if it asks for one, its own simulator. The commands of one test share the profile
// Orvel.ini in that directory, which is how a write marker or a password left by one command
// reaches the next.
class OrvelctlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing program gives
        // this one message instead of a series of confusing failures.
        ASSERT_TRUE(std::filesystem::exists(orvelctlProgram()) &&
                    std::filesystem::exists(test::simulatorProgram()))
            << "orvelctl or vizivuv-sim is not built";
    }

    // The new simulator is built before the assignment destroys the old one, so for a moment both
    // exist. A test that restarts it and wants the first one gone beforehand must reset `sim`
    // itself. The result is meant for ASSERT_TRUE, since the commands that follow need the line.
    bool startSimulator(const std::vector<std::string>& options = {}) {
        sim = std::make_unique<test::SimProcess>(options);
        return sim->running();
    }

    /// orvelctl on the simulator's line with this test's profile.
    ToolRun tool(std::vector<std::string> args,
                 const std::function<void(const ToolRun&, pid_t)>& watch = {},
                 const std::optional<std::string>& input = std::nullopt) {
        // Options that hold for the whole run come first, then the caller's arguments, so a caller
        // can still put --yes or --quiet ahead of the command. Without a simulator no --device is
        // passed, which lets the tests of pure file commands use the same helper.
        std::vector<std::string> all{"--ini", dir.file("Orvel.ini")};
        if (sim)
            all.insert(all.end(), {"--device", sim->config()});
        all.insert(all.end(), args.begin(), args.end());
        return runTool(all, watch, input);
    }

    // Only builds a path in the test's directory; the file need not exist, and several tests rely
    // on that.
    std::string file(const char* name) const { return dir.file(name); }
    // The whole profile as text, so that a marker can be looked for by its key and two states can
    // be compared byte for byte.
    std::string profile() const { return dir.read("Orvel.ini"); }

    // Declared before `sim` and therefore destroyed after it: the simulator is gone before its
    // directory is removed.
    test::TempDir dir{"orvelctl"};
    std::unique_ptr<test::SimProcess> sim;
};

TEST_F(OrvelctlTest, ReadsTheThreeDataSetsAndShowsThem) {
    ASSERT_TRUE(startSimulator());

    ToolRun run = tool({"read", "cfg", "-o", file("a.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "Konfiguration lesen\n  Port geöffnet\n"));
    EXPECT_EQ(dir.read("a.cfg").size(), 2135u);
    // rfind with position 0 can only match at the very start, so a result of 0 means the file
    // begins with this header. The same idiom is used for every prefix check below.
    EXPECT_EQ(dir.read("a.cfg").rfind("Daten Konfigurator VIZIVUV 18x V1.4", 0), 0u)
        << "the family came from the version text";

    run = tool({"read", "kwz", "-o", file("a.kwz")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Without --config the configuration is read first.
    run = tool({"read", "tln", "-o", file("a.tln")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Both headings in one run prove that the configuration was fetched first, as no --config was
    // given.
    EXPECT_TRUE(contains(run.err, "Konfiguration lesen") &&
                contains(run.err, "Teilnehmerdaten lesen"));
    EXPECT_EQ(dir.read("a.tln").size(), 7440u);
    // Kept to compare with the next read: the subscriber data must come out the same whether the
    // configuration is read from the exchange or taken from a file.
    const std::string subscribers = dir.read("a.tln");
    run = tool({"--quiet", "read", "tln", "-o", file("b.tln"), "--config", file("a.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // With --quiet even the progress lines are gone, so a successful run writes nothing at all to
    // the error stream.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("b.tln"), subscribers);

    // Names come back from an older file to the numbers the exchange still has.
    std::string named = dir.read("a.kwz");
    // Five bytes replace five, so the file keeps its length and every later field its offset. The
    // name set here is the one shown further down beside number 100.
    named.replace(5020, 5, "Alpha");
    dir.write("named.kwz", named);
    run = tool({"read", "kwz", "-o", file("b.kwz"), "--names", file("named.kwz")});
    EXPECT_EQ(run.exitCode, 0) << run.err;

    run = tool({"show", file("a.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Betriebsart: Einzelanlage")) << run.out;
    EXPECT_TRUE(contains(run.out, "Anlage A: VIZIVUV 182")) << run.out;
    EXPECT_TRUE(contains(run.out, "MSN 0: 4711001 -> 11 12")) << run.out;
    run = tool({"show", file("b.kwz")});
    EXPECT_TRUE(contains(run.out, "100  0301234567  Alpha")) << run.out;
    EXPECT_TRUE(contains(run.out, "Sperrnummern: 0190 00")) << run.out;
    // The subscriber file is shown together with the configuration it was read with, which is what
    // tells show that there is only exchange A.
    run = tool({"show", file("a.tln"), "--config", file("a.cfg")});
    EXPECT_TRUE(contains(run.out, "Tln 11  a/b 1  Telefon")) << run.out;
    EXPECT_FALSE(contains(run.out, "Anlage B")) << "a single exchange has no B subscribers";
}

TEST_F(OrvelctlTest, WritesBackAndAsksBeforeAResetWithoutYes) {
    ASSERT_TRUE(startSimulator());
    ASSERT_EQ(tool({"read", "cfg", "-o", file("a.cfg")}).exitCode, 0);
    ASSERT_EQ(tool({"read", "kwz", "-o", file("a.kwz")}).exitCode, 0);
    ASSERT_EQ(tool({"read", "tln", "-o", file("a.tln"), "--config", file("a.cfg")}).exitCode, 0);

    // Without --yes the question is printed and answered with its cancelling choice. The command
    // then fails with 1 before any transfer step is reported and before a marker is written.
    ToolRun run = tool({"write", "cfg", file("a.cfg")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "Konfiguration senden: Bei Änderung der Anlagenbetriebsart"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "[Abbruch] (mit --yes: OK)")) << run.err;
    EXPECT_FALSE(contains(run.err, "Betriebsart 1"));
    EXPECT_FALSE(contains(profile(), "WriteCfg"));

    run = tool({"--yes", "write", "cfg", file("a.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "[OK]"));
    // The last block's progress line is followed directly by the end of the connection, so the
    // write ran through to its end.
    EXPECT_TRUE(contains(run.err, "Steuerkontakte\n  Verbindung beendet"));
    run = tool({"write", "kwz", file("a.kwz")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    run = tool({"write", "tln", file("a.tln"), "--config", file("a.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "Teilnehmerdaten schreiben"));
    // The bare prefix covers the markers of all three writes, WriteCfg and WriteKwz among them, so
    // one check after the last write is enough.
    EXPECT_FALSE(contains(profile(), "Write")) << "finished writes leave no marker";
}

TEST_F(OrvelctlTest, WriteRefusesInvalidValuesUnlessForced) {
    // A networked pair is used so that the value rules for exchange B are exercised as well; a
    // single exchange would leave them untested.
    ASSERT_TRUE(startSimulator({"--cascade", "--model-b", "182"}));
    // What the exchange itself delivers keeps every rule, exchange B's blocks included.
    ASSERT_EQ(tool({"read", "cfg", "-o", file("a.cfg")}).exitCode, 0);
    ASSERT_EQ(tool({"read", "kwz", "-o", file("a.kwz")}).exitCode, 0);
    ASSERT_EQ(tool({"read", "tln", "-o", file("a.tln"), "--config", file("a.cfg")}).exitCode, 0);
    // The value checks take unsigned bytes while the directory helper returns text, so the file is
    // copied byte by byte into a vector.
    auto bytes = [this](const char* name) {
        const std::string text = dir.read(name);
        return std::vector<std::uint8_t>(text.begin(), text.end());
    };
    // Fatal on purpose: if the file did not describe a networked pair, the three checks below
    // could pass without having looked at exchange B's blocks.
    ASSERT_EQ(bytes("a.cfg")[1307], 4) << "networked";
    EXPECT_EQ(ValueProblemsText(CheckConfigurationValues(bytes("a.cfg"))), "");
    EXPECT_EQ(ValueProblemsText(CheckSpeedDialValues(bytes("a.kwz"))), "");
    EXPECT_EQ(ValueProblemsText(CheckSubscriberValues(bytes("a.tln"), bytes("a.cfg"))), "");

    // The fixed seed gives the same noise on each run, because the standard fixes the sequence of
    // mt19937. The length is that of a real configuration, so the file passes the size check and
    // is refused for its values alone.
    std::mt19937 random(2135);
    std::string noise(2135, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    dir.write("noise.cfg", noise);
    const auto problems = CheckConfigurationValues(bytes("noise.cfg"));
    // The message lists five problems and counts the rest, so more than five are needed. It also
    // guards the code below: problems[4] must exist and size() - 5 must stay above zero. With 8
    // problems the text ends in "… und 3 weitere".
    ASSERT_GT(problems.size(), 5u);

    // --yes answers questions but does not stand in for --force: invalid values still end the
    // command.
    ToolRun run = tool({"--yes", "write", "cfg", file("noise.cfg")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "orvelctl: '" + file("noise.cfg") +
                                      "' enthält ungültige Werte:\n" + problems[0].text() + "\n"))
        << run.err;
    // The fifth problem must be followed at once by the count of the remaining ones, which pins
    // the limit of five listed problems.
    EXPECT_TRUE(contains(run.err, problems[4].text() + "\n… und " +
                                      std::to_string(problems.size() - 5) + " weitere\n"))
        << run.err;
    EXPECT_TRUE(contains(run.err, "--force")) << run.err;
    EXPECT_FALSE(contains(run.err, "Konfiguration schreiben")) << "the port was not touched";
    EXPECT_FALSE(contains(profile(), "WriteCfg"));

    run = tool({"--yes", "--force", "write", "cfg", file("noise.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The position is kept because the next checks compare places in the output: first the warning
    // about the values, then its automatic answer, and only then the question about sending. A
    // missing "[Ja]" would give npos, the largest value, and fail the second comparison.
    const auto warning =
        run.err.find("Ungültige Werte: Die Konfiguration enthält ungültige Werte:");
    ASSERT_NE(warning, std::string::npos) << run.err;
    EXPECT_LT(warning, run.err.find("[Ja]"));
    EXPECT_LT(run.err.find("[Ja]"), run.err.find("Konfiguration senden: Bei Änderung")) << run.err;
    EXPECT_TRUE(contains(run.err, "Steuerkontakte\n")) << run.err;

    EXPECT_TRUE(contains(runTool({"--help"}).out, "--force")) << "listed with the options";
}

TEST_F(OrvelctlTest, NewFilesAndServiceItems) {
    // Another family than the default one, so that the version command below has something to tell
    // apart.
    ASSERT_TRUE(startSimulator({"--family", "devuzi"}));
    EXPECT_EQ(tool({"new", "cfg", "-o", file("n.cfg")}).exitCode, 0);
    EXPECT_EQ(tool({"new", "kwz", "-o", file("n.kwz")}).exitCode, 0);
    EXPECT_EQ(tool({"new", "tln", "-o", file("n.tln"), "--config", file("n.cfg")}).exitCode, 0);
    // The sizes are those of the files read from an exchange, so new files can be used wherever
    // read ones can.
    EXPECT_EQ(dir.read("n.cfg").size(), 2135u);
    EXPECT_EQ(dir.read("n.kwz").size(), 13060u);
    EXPECT_EQ(dir.read("n.tln").size(), 7440u);
    EXPECT_TRUE(contains(tool({"show", file("n.cfg")}).out, "Anlage A: VIZIVUV 182"));

    ToolRun run = tool({"version"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "Anlagenfamilie: DEVUZI\n")) << run.out;
    run = tool({"crc"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Both checksums must appear; their values are left open.
    EXPECT_TRUE(contains(run.out, "EPROM: CRC = ") && contains(run.out, "EEPROM: CRC = "))
        << run.out;
    run = tool({"protocol", "-o", file("log.txt")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("log.txt").rfind("Task ; Fnkt ; Error; Line\n", 0), 0u);
    EXPECT_TRUE(contains(run.err, "Protokolleinträge gelesen"));
}

// The log holds 16 entries; a count above that is not believed, and the message says how many
// were listed.
TEST_F(OrvelctlTest, ProtocolListsAtMostTheSixteenEntriesTheLogHolds) {
    ASSERT_TRUE(startSimulator());
    // The simulator has no command here for an overlong log, so its state is saved, edited as text
    // and loaded into a second simulator.
    const std::string state = file("sim.state");
    ASSERT_EQ(sim->command("save " + state).rfind("ok", 0), 0u);
    std::string text = dir.read("sim.state");
    const auto log = text.find("protocol-log ");
    ASSERT_NE(log, std::string::npos) << text;
    // "protocol-log " is 13 characters long, so the four hex digits replaced are the first two
    // bytes of the log. The bytes 14 00 read low byte first are 0x0014, which is 20, four more
    // than the log can hold.
    text.replace(log + 13, 4, "1400"); // 20 entries, little-endian
    dir.write("sim.state", text);
    // The first simulator is ended before the second one starts from the edited state, so that
    // only one exchange is running.
    sim.reset();
    ASSERT_TRUE(startSimulator({"--state", state}));
    const ToolRun run = tool({"protocol"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::size_t lines =
        static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
    // One heading and 16 entries make 17 lines; believing the count of 20 would give 21.
    EXPECT_EQ(lines, 17u) << run.out << "a heading and 16 entries";
    EXPECT_TRUE(contains(run.err, "16 Protokolleinträge gelesen")) << run.err;
}

TEST_F(OrvelctlTest, ServicePasswordKeepsOnlyAHashAndRefusesWhatTheFieldCannotTake) {
    // No simulator is started: the password concerns only the profile. It is passed on standard
    // input with its line end, as if typed.
    ToolRun run = tool({"service-password"}, {}, std::string("Ne1n!\n"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "Das Service-Passwort wurde geändert.")) << run.err;
    EXPECT_TRUE(contains(profile(), "ServicePassword")) << profile();
    EXPECT_FALSE(contains(profile(), "Ne1n!")) << profile();
    // The complete profile after the successful change; each refused input must leave exactly this
    // text, not merely some password entry.
    const std::string hashed = profile();

    struct Case {
        std::string input;
        std::string message;
    };
    // The first input has 10 characters, one over the limit. A lone line end is an empty password,
    // while an empty input ends before any line was entered, and the two get different messages.
    const Case cases[] = {
        {"0123456789\n", "Das Service-Passwort hat höchstens 9 Zeichen."},
        {"\n", "Das Service-Passwort darf nicht leer sein."},
        {"", "Kein Passwort eingegeben."},
    };
    for (const Case& c : cases) {
        // Adds the input to any failure message, since the checks in the loop look the same for
        // every case.
        SCOPED_TRACE(c.input);
        run = tool({"service-password"}, {}, c.input);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_TRUE(contains(run.err, "Das Service-Passwort bleibt unverändert.")) << run.err;
        EXPECT_EQ(profile(), hashed);
    }

    // A reset removes the entry altogether instead of storing an empty password.
    run = tool({"service-password", "--reset"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(contains(profile(), "ServicePassword")) << profile();
}

TEST_F(OrvelctlTest, FailuresAndUsageErrors) {
    // 100 bytes instead of 2135, a length that fits none of the data files.
    dir.write("short.cfg", std::string(100, '\0'));
    // Not a serial line: it must come out of every command as it went in.
    const std::string notATty = dir.write("kein-tty.cfg", std::string(300, 'x'));
    // The exit code tells the two groups apart: 1 when a well-formed command fails in its work, 2
    // when the command line itself is wrong.
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;
    };
    // The first two cases run the same command to check two parts of its message. The file for the
    // write on the non-tty has the full 13060 bytes, so the failure comes from the device and not
    // from the size. The last case names a file that was never written, yet expects 2: the missing
    // option is reported ahead of the missing file.
    const Case cases[] = {
        {{"--device", file("no-such-tty"), "version"}, 1, "In der Funktion 'open'"},
        {{"--device", file("no-such-tty"), "version"},
         1,
         "Das Gerät " + file("no-such-tty") + " existiert nicht."},
        {{"--device", dir.path().string(), "version"}, 1, "ist ein Verzeichnis"},
        {{"--device", notATty, "read", "cfg", "-o", file("x.cfg")},
         1,
         notATty + " ist keine serielle Schnittstelle"},
        {{"--device", notATty, "write", "kwz", dir.write("n.kwz", std::string(13060, '\0'))},
         1,
         notATty + " ist keine serielle Schnittstelle"},
        {{"write", "cfg", file("short.cfg")}, 1, "möglicherweise in einem falschen Format"},
        {{"show", file("short.cfg")}, 1, "hat eine unbekannte Länge"},
        {{"show", dir.path().string()}, 1, "ist keine Datei"},
        {{"show", file("fehlt.cfg")}, 1, "kann nicht gelesen werden: Die Datei wurde nicht"},
        {{}, 2, "kein Befehl"},
        {{"fetch"}, 2, "unbekannter Befehl"},
        {{"read", "cfg"}, 2, "fehlt -o"},
        {{"--com", "0", "version"}, 2, "--com"},
        {{"write", "tln", file("a.tln")}, 2, "fehlt --config"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"--ini", dir.file("Orvel.ini")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
    }
    // One read and one write were tried on this file; neither may have put a request into it or
    // cut it short.
    EXPECT_EQ(dir.read("kein-tty.cfg"), std::string(300, 'x'));
}

// The family decides the header the file is saved with: it is never guessed from a reply that
// tells none. One such reply is asked for again; two end the read with the reason.
TEST_F(OrvelctlTest, VersionThatTellsNoFamilyIsNeverTakenForADevuzi) {
    ASSERT_TRUE(startSimulator());

    // A single faulty reply: the repeated question gets a good one, so the read succeeds and the
    // header names the right family.
    sim->command("fault status 6a");
    ToolRun run = tool({"read", "cfg", "-o", file("a.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("a.cfg").rfind("Daten Konfigurator VIZIVUV 18x V1.4", 0), 0u);

    // Two faulty replies in a row use up the repetition as well, so the read must end before it
    // has created an output file.
    sim->command("fault status 6a 2");
    run = tool({"read", "cfg", "-o", file("b.cfg")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "Anlage meldet Kommandofehler")) << run.err;
    EXPECT_TRUE(contains(run.err, "Konfiguration lesen nicht begonnen: Die Version der Anlage "
                                  "wurde nicht gelesen"))
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(file("b.cfg")));
}

TEST_F(OrvelctlTest, ReplacesAnExistingOutputFileOnlyWithYes) {
    // Three bytes that no command would write, so any overwriting shows at once.
    dir.write("n.cfg", "alt");
    ToolRun run = tool({"new", "cfg", "-o", file("n.cfg")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "' existiert bereits.\nSoll die Datei überschrieben werden "
                                  "werden?\n[Nein] (mit --yes: Ja)\n"))
        << run.err;
    // The refusal must come before the file is opened for writing, as opening it would already
    // have emptied it.
    EXPECT_EQ(dir.read("n.cfg"), "alt");

    run = tool({"--yes", "new", "cfg", "-o", file("n.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("n.cfg").size(), 2135u);
}

TEST_F(OrvelctlTest, SubscriberDataWithoutTheirConfigurationComeWithAWarning) {
    ASSERT_EQ(tool({"new", "cfg", "-o", file("n.cfg")}).exitCode, 0);
    ASSERT_EQ(tool({"new", "tln", "-o", file("n.tln"), "--config", file("n.cfg")}).exitCode, 0);
    // A missing configuration is not an error: the records are shown and the exit code is 0, but
    // the warning says that something is unknown. With the configuration the error stream stays
    // empty.
    ToolRun run = tool({"show", file("n.tln")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.err, "Ohne --config DATEI.cfg ist nicht bekannt")) << run.err;
    EXPECT_TRUE(contains(run.out, "Tln 11  a/b 1")) << run.out;
    run = tool({"show", file("n.tln"), "--config", file("n.cfg")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

TEST_F(OrvelctlTest, HelpTellsExitCodesAndAppendingAndVersionNamesTheTool) {
    ToolRun run = runTool({"--version"});
    EXPECT_EQ(run.exitCode, 0);
    // regex_match must cover the whole output, so nothing may stand before or after the one line.
    // The number needs at least two parts: "1.2" fits, "1" does not. The part in brackets may be
    // absent.
    EXPECT_TRUE(std::regex_match(
        run.out, std::regex("orvelctl [0-9]+(\\.[0-9]+)+( \\(git [0-9A-Za-z._+-]+\\))?\n")))
        << run.out;
    run = runTool({"--help"});
    EXPECT_EQ(run.exitCode, 0);
    // Searched as pieces rather than compared as a whole, so the rest of the help text may change
    // freely.
    for (const char* part : {"--version", "export -o und protocol -o hängen an", "Exit-Status:",
                             "  2    falscher Aufruf", "  130  mit Strg+C abgebrochen"})
        EXPECT_TRUE(contains(run.out, part)) << part;
}

TEST_F(OrvelctlTest, ExchangeThatStopsAnsweringLeavesTheMarkerAndTheNextRunWarns) {
    ASSERT_TRUE(startSimulator());
    ASSERT_EQ(tool({"new", "kwz", "-o", file("n.kwz")}).exitCode, 0);
    // Unhurried replies, so that the write is still going when the exchange falls silent.
    ASSERT_EQ(sim->command("fault trickle always 40").rfind("ok", 0), 0u);
    // The watch sees the output collected so far, which goes on containing the trigger text once
    // it has appeared. The flag makes sure that the fault is set only once.
    bool armed = false;
    const ToolRun run = tool({"write", "kwz", file("n.kwz")}, [&](const ToolRun& sofar, pid_t) {
        // Waiting for list 8 means that the transfer is well under way, so the silence hits a
        // write that has begun and not the opening of the connection.
        if (!armed && contains(sofar.err, "Kurzwahlliste 8")) {
            sim->command("fault silence always");
            armed = true;
        }
    });
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(contains(run.err, "Anlage antwortet nicht")) << run.err;
    EXPECT_TRUE(contains(run.err, "orvelctl: Kurzwahl schreiben nicht abgeschlossen")) << run.err;
    // The marker stays because the write did not finish, and the next run reads it from the same
    // profile.
    EXPECT_TRUE(contains(profile(), "WriteKwz"));

    // Showing a file needs nothing from the exchange, which is still silent here. The warning
    // depends on the marker alone and does not change the exit code.
    const ToolRun next = tool({"show", file("n.kwz")});
    EXPECT_EQ(next.exitCode, 0);
    EXPECT_TRUE(contains(next.err, "Übertragungsfehler: Achtung! Die letzte Datenübertragung"))
        << next.err;
    EXPECT_TRUE(contains(next.err, "daß die Kurzwahl mit Nah- und Sperrnummern in der Anlage"));
}

TEST_F(OrvelctlTest, CtrlCCancelsTheWriteClosesThePortAndKeepsTheMarker) {
    ASSERT_TRUE(startSimulator());
    ASSERT_EQ(tool({"new", "kwz", "-o", file("n.kwz")}).exitCode, 0);
    // Unhurried replies, so that the write is still going when Ctrl-C comes.
    ASSERT_EQ(sim->command("fault trickle always 40").rfind("ok", 0), 0u);
    // Keeps the signal to a single one, since the watch is called again while the tool is closing
    // down and its output still contains the trigger.
    bool sent = false;
    const ToolRun run = tool({"write", "kwz", file("n.kwz")}, [&](const ToolRun& sofar, pid_t pid) {
        if (!sent && contains(sofar.err, "Kurzwahlliste 8")) {
            ::kill(pid, SIGINT);
            sent = true;
        }
    });
    // 130 is 128 plus 2, the number of SIGINT, the usual shell convention for a program ended by
    // Ctrl-C.
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_TRUE(contains(run.err, "Port geschlossen")) << run.err;
    // This later progress line must be missing, which shows that the write was broken off and not
    // merely reported as cancelled after running to its end.
    EXPECT_FALSE(contains(run.err, "Kurzwahlliste 192")) << run.err;
    EXPECT_TRUE(contains(profile(), "WriteKwz"));
    // The slowed replies are switched off again so that only the state of the port decides whether
    // the next command succeeds.
    sim->command("fault clear");
    EXPECT_EQ(tool({"version"}).exitCode, 0) << "the port was given back";
}

TEST_F(OrvelctlTest, ReadsTheStoresAndExportsTheirRecords) {
    ASSERT_TRUE(startSimulator());
    ToolRun run = tool({"charges", file("geb1000.dat")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Es wurden 6 neue Datensätze gelesen.\n");
    // Six records of 25 bytes make 150 bytes.
    EXPECT_EQ(dir.read("geb1000.dat").size(), 6 * 25u);

    // The same six records are offered again and recognised as already in the file, and only then
    // is the store emptied. The following run confirms both: nothing new is found and the file
    // still has 150 bytes.
    run = tool({"charges", file("geb1000.dat"), "--delete"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(contains(run.out, "6 Datensätze waren bereits vorhanden.")) << run.out;
    run = tool({"charges", file("geb1000.dat")});
    EXPECT_EQ(run.out, "Es sind keine neuen Datensätze vorhanden.\n") << "the store was emptied";
    EXPECT_EQ(dir.read("geb1000.dat").size(), 6 * 25u);

    run = tool({"incoming", file("geb75.dat")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(dir.read("geb75.dat").size(), 4 * 19u);

    // The kind comes from the file's length; two exports append two tables.
    run = tool({"export", file("geb1000.dat")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind(" Tln     Rufnummer   Datum      Zeit      Dauer     Kosten\n", 0), 0u)
        << run.out;
    // One heading and six records. At 150 bytes the file is a whole multiple of 25 but not of 19,
    // and the 76 bytes of geb75.dat are the other way round, so the two lengths cannot be
    // confused.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 7);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(tool({"export", file("geb75.dat"), "-o", file("kommend.txt")}).exitCode, 0);
    const std::string text = dir.read("kommend.txt");
    // The first heading must stand at the very start; the search from position 1 then finds the
    // second one, which proves that the second export was appended and did not replace the first.
    EXPECT_EQ(text.find("Tln     Rufnummer   Datum       Zeit\n"), 0u) << text;
    EXPECT_NE(text.find("Tln     Rufnummer   Datum       Zeit\n", 1), std::string::npos) << text;

    // One byte short of a record. The length says nothing about the kind here, so --kind names it,
    // and the export consists of the heading alone.
    dir.write("kurz.dat", std::string(24, '\0'));
    run = tool({"export", file("kurz.dat"), "--kind", "1000"});
    EXPECT_EQ(run.exitCode, 0) << "a 24-byte charge file has no whole record: " << run.err;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
    EXPECT_EQ(tool({"export", file("fehlt.dat")}).exitCode, 1);
    // An unknown kind ends with 1, like a failed command, and not with the 2 for wrong usage.
    EXPECT_EQ(tool({"export", file("kurz.dat"), "--kind", "99"}).exitCode, 1);
}

TEST_F(OrvelctlTest, ABrokenRecordFileIsNotReadIntoAndTheStoreKeepsItsRecords) {
    ASSERT_TRUE(startSimulator());
    ASSERT_EQ(tool({"charges", file("geb1000.dat")}).exitCode, 0);
    // The six records of the factory store and a stray byte.
    const std::string broken = dir.read("geb1000.dat") + "x";
    dir.write("kaputt.dat", broken);

    // --delete makes this the dangerous case: if the file were judged only after reading, the
    // records would be gone from the store and saved nowhere. The read into a fresh file below
    // proves that the store still has all six.
    ToolRun run = tool({"charges", file("kaputt.dat"), "--delete"});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_TRUE(contains(run.err, "liegt in einem falschen Format vor")) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(dir.read("kaputt.dat"), broken);
    run = tool({"charges", file("neu.dat")});
    EXPECT_EQ(run.out, "Es wurden 6 neue Datensätze gelesen.\n") << "the store was not emptied";
}

TEST_F(OrvelctlTest, CaptureIntoAFileThatCannotBeWrittenDoesNotStart) {
    ASSERT_TRUE(startSimulator());
    // Capturing listens on the charge line, so the arguments are put together by hand; the helper
    // would pass the configuration line. The output file is the test's directory, which cannot be
    // opened for writing.
    const std::vector<std::string> args = {"--ini",       file("Orvel.ini"), "--device",
                                           sim->charge(), "capture",         dir.path().string()};
    // An old tool would listen on; it is stopped once it says so.
    const ToolRun run = runTool(args, [](const ToolRun& sofar, pid_t pid) {
        if (contains(sofar.err, "Ende mit Strg+C"))
            ::kill(pid, SIGINT);
    });
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(contains(run.err, "kann nicht geschrieben werden")) << run.err;
    EXPECT_FALSE(contains(run.err, "Gespräche werden aufgezeichnet")) << run.err;
    EXPECT_EQ(run.out, "");
}

TEST_F(OrvelctlTest, CapturesPlacedCallsUntilInterrupted) {
    ASSERT_TRUE(startSimulator());
    // Calls are placed until the capture shows them: a printout sent before the capture has
    // opened its port is lost on the line, as with a real exchange.
    std::atomic<int> shown{0};
    std::atomic<bool> stop{false};
    std::thread caller([&] {
        for (const char* call : {"call 12 0301234567 3", "call 13 privat 2"}) {
            const int before = shown;
            // Each round places the call and then waits up to 10 times 50 ms for a new line, so a
            // call is tried for about 50 seconds at most. A call may therefore be printed more
            // than once, which is why the checks below use the counted lines and no fixed number.
            for (int tries = 0; tries < 100 && shown == before && !stop; ++tries) {
                sim->command(call);
                for (int wait = 0; wait < 10 && shown == before && !stop; ++wait)
                    std::this_thread::sleep_for(50ms);
            }
        }
    });
    bool interrupted = false;
    const std::vector<std::string> args = {
        "--ini", file("Orvel.ini"), "--device", sim->charge(), "capture", file("gespraeche.dat")};
    const ToolRun run = runTool(args, [&](const ToolRun& sofar, pid_t pid) {
        shown = static_cast<int>(std::count(sofar.out.begin(), sofar.out.end(), '\n'));
        // The private call is placed only after the first one has been shown, so its appearance
        // means that both are through and the capture can be interrupted.
        if (!interrupted && contains(sofar.out, "Privat")) {
            ::kill(pid, SIGINT);
            interrupted = true;
        }
    });
    // Set before the join: if the tool ended early, the thread would otherwise go on through all
    // its remaining tries.
    stop = true;
    caller.join();
    EXPECT_EQ(run.exitCode, 130) << run.err;
    EXPECT_TRUE(contains(run.out, " G   12    0301234567  ")) << run.out;
    EXPECT_TRUE(contains(run.out, "    - Privat -  ")) << run.out;
    const auto lines = static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n'));
    // The file size is compared with the lines shown, 46 bytes for each, so neither a missing nor
    // a surplus record goes unnoticed.
    EXPECT_EQ(dir.read("gespraeche.dat").size(), lines * 46) << "every call shown is stored";
    EXPECT_TRUE(contains(run.err, std::to_string(lines) + " Gespräche aufgezeichnet")) << run.err;
}

/// The unattended capture: orvelctl on the simulator's charge line by its symlink, as a service
/// runs it, with the lock files in a directory of the test's own.
class OrvelctlCaptureTest : public OrvelctlTest {
protected:
    // The lock directory has to exist and be named in the environment before a tool is started,
    // because a child process inherits the variables as they are at its start.
    void SetUp() override {
        OrvelctlTest::SetUp();
        std::filesystem::create_directory(locks);
        ::setenv("ORVEL_LOCK_DIR", locks.c_str(), 1);
    }
    // The variable belongs to the whole test process, so it is removed lest later tests look for
    // locks in a directory that no longer exists.
    void TearDown() override { ::unsetenv("ORVEL_LOCK_DIR"); }

    // The device is named by its symlink rather than by sim->charge(), since the link is the name
    // that stays the same when the device behind it goes away.
    std::vector<std::string> captureArgs() const {
        return {"--ini", file("Orvel.ini"), "--device", link, "capture", file("gespraeche.dat")};
    }
    /// The capture has its port open: its lock file is there.
    bool portHeld() const { return !std::filesystem::is_empty(locks); }
    /// The calls of the record file, each by its number; fails the test on a broken file.
    std::vector<std::string> storedNumbers() const {
        // The size check only records a failure and goes on; the loop then takes whole records
        // alone, so a broken tail is reported but never read past its end.
        const std::string bytes = dir.read("gespraeche.dat");
        EXPECT_EQ(bytes.size() % kCallEntrySize, 0u) << "a broken record at the end";
        std::vector<std::string> numbers;
        for (std::size_t at = 0; at + kCallEntrySize <= bytes.size(); at += kCallEntrySize) {
            // The bytes are copied into an array of exactly one record, the form in which they are
            // handed to fromBytes.
            std::array<std::uint8_t, kCallEntrySize> record{};
            std::memcpy(record.data(), bytes.data() + at, kCallEntrySize);
            numbers.emplace_back(CallEntry::fromBytes(record).numberText());
        }
        return numbers;
    }

    // Both paths are built with file() and so need the directory, which exists by then because the
    // base class is constructed first.
    std::string link = file("com2");
    std::string locks = file("locks");
};

TEST_F(OrvelctlCaptureTest, KilledDuringABurstLeavesWholeRecordsWithEveryCallItHadShown) {
    // --report-printed is what gives the test a count of the lines really sent, the upper bound
    // for what the file may hold.
    ASSERT_TRUE(startSimulator({"--link-charge", link, "--baud", "115200", "--report-printed"}));
    std::atomic<bool> held{false};
    // The burst waits in its own thread, because runTool does not return until the tool has ended.
    // The lock file is the sign to begin; without it the thread gives up after 20 seconds and
    // `held` stays false.
    std::thread burst([&] {
        if (test::Eventually([&] { return portHeld(); }, 20s)) {
            held = true;
            sim->command("burst 3000");
        }
    });
    std::uint64_t lastShown = 0;
    bool killed = false;
    const ToolRun run = runTool(captureArgs(), [&](const ToolRun& sofar, pid_t pid) {
        // The numbers run 1, 2, 3, ...: the last line shown names the last call synced.
        const auto lines =
            static_cast<std::size_t>(std::count(sofar.out.begin(), sofar.out.end(), '\n'));
        if (killed || lines < 300)
            return;
        // The last whole line; a chunk may end inside the next one.
        const std::string whole = sofar.out.substr(0, sofar.out.rfind('\n'));
        const std::string last = whole.substr(whole.rfind('\n') + 1);
        // If the line does not have the expected form, `lastShown` stays 0 and the check for at
        // least 300 fails after the run.
        std::smatch number;
        if (std::regex_search(last, number, std::regex(R"(^ G +11 +(\d+) )")))
            lastShown = std::stoull(number[1]);
        ::kill(pid, SIGKILL);
        killed = true;
    });
    burst.join();
    ASSERT_TRUE(held) << run.err;
    ASSERT_TRUE(killed) << run.err;
    // SIGKILL cannot be caught, so the tool had no chance to tidy up or flush; whatever the file
    // holds was written before.
    EXPECT_EQ(run.exitCode, 128 + SIGKILL);
    ASSERT_GE(lastShown, 300u) << run.out;
    const std::uint64_t printed = sim->printed(500);
    const std::vector<std::string> stored = storedNumbers();
    ASSERT_FALSE(stored.empty());
    // Lines printed before the port was set up are lost on the line, as with a real exchange;
    // from the first line stored on, the file holds the calls as they came, whole and in order.
    const std::uint64_t first = std::stoull(stored.front());
    for (std::size_t i = 0; i < stored.size(); ++i)
        ASSERT_EQ(stored[i], std::to_string(first + i)) << "record " << i;
    EXPECT_TRUE(contains(run.out, " " + stored.front() + "  "))
        << "the first call stored was shown";
    // Everything shown had been synced when it was shown, so it survived the kill.
    const std::uint64_t lastStored = first + stored.size() - 1;
    EXPECT_GE(lastStored, lastShown);
    EXPECT_LE(lastStored, printed) << "only what the simulator reported printed";
    EXPECT_GE(printed, lastShown) << "every call shown was printed first";
}

TEST_F(OrvelctlCaptureTest, GoesOnWhenTheDeviceGoesAwayAndComesBackAndEndsCleanlyOnSigterm) {
    ASSERT_TRUE(startSimulator({"--link-charge", link}));
    // The stages tie two threads together: the watch moves to the next stage when the tool's
    // output shows the awaited text, and the exchange thread acts on the simulator when it sees
    // the new stage.
    enum class Step { Before, Unplugged, Replugged, After, Stopped };
    std::atomic<Step> step{Step::Before};
    // Calls are placed until the capture shows them, the device is pulled once one has been,
    // and put back once the capture has said it waits.
    std::atomic<bool> done{false};
    std::thread exchange([&] {
        // Repeats the call until the watch has reached the given stage, waiting up to half a
        // second after each try; after 100 tries or once the tool has ended it gives up.
        const auto placeUntilShown = [&](const char* call, Step next) {
            for (int tries = 0; tries < 100 && step != next && !done; ++tries) {
                sim->command(call);
                test::Eventually([&] { return step == next || done; }, 500ms);
            }
        };
        placeUntilShown("call 12 111 1", Step::Unplugged);
        // If the first call was never shown, the rest of the script makes no sense, and the thread
        // ends without touching the device.
        if (step != Step::Unplugged)
            return;
        sim->command("unplug charge");
        test::Eventually([&] { return step == Step::Replugged || done; }, 20s);
        // A few rounds of looking for it, which must stay silent.
        std::this_thread::sleep_for(2500ms);
        sim->command("replug charge");
        test::Eventually([&] { return step == Step::After || done; }, 20s);
        placeUntilShown("call 13 222 1", Step::Stopped);
    });
    const ToolRun run = runTool(captureArgs(), [&](const ToolRun& sofar, pid_t pid) {
        // One stage at a time, each with its own text: the texts stay in the collected output, so
        // without the check of the stage an old message could trigger a later step.
        if (step == Step::Before && contains(sofar.out, " 111 "))
            step = Step::Unplugged;
        else if (step == Step::Unplugged && contains(sofar.err, "nicht mehr erreichbar"))
            step = Step::Replugged;
        else if (step == Step::Replugged && contains(sofar.err, "ist wieder geöffnet"))
            step = Step::After;
        else if (step == Step::After && contains(sofar.out, " 222 ")) {
            // The stage is set before the signal is sent, so a further call of the watch cannot
            // send a second one and the exchange thread stops placing calls.
            step = Step::Stopped;
            ::kill(pid, SIGTERM);
        }
    });
    // Frees the exchange thread from its waits if the tool ended before the last stage; the join
    // would otherwise last until they had all run out.
    done = true;
    exchange.join();
    EXPECT_EQ(step, Step::Stopped) << run.err;
    EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
    // Counts every place where the part begins, as the test needs to know that a message came
    // exactly once and not just that it came.
    const auto count = [&](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    // The device was away for more than two seconds while the tool kept looking for it, so a
    // message for each attempt would push this count above one.
    EXPECT_EQ(count(run.err, "nicht mehr erreichbar"), 1u) << "reported once: " << run.err;
    EXPECT_EQ(count(run.err, "ist wieder geöffnet"), 1u) << run.err;
    const std::vector<std::string> stored = storedNumbers();
    EXPECT_EQ(stored.size(),
              static_cast<std::size_t>(std::count(run.out.begin(), run.out.end(), '\n')))
        << "every call shown is stored";
    // One call from before the gap and one from after it: the reopened capture goes on in the same
    // file and keeps what was there.
    EXPECT_NE(std::find(stored.begin(), stored.end(), "111"), stored.end());
    EXPECT_NE(std::find(stored.begin(), stored.end(), "222"), stored.end());
    EXPECT_TRUE(std::filesystem::is_empty(locks)) << "the lock file went with the port";
}

TEST_F(OrvelctlCaptureTest, PortsTellsWhoHoldsADeviceWithoutOpeningIt) {
    // An empty ordinary file serves as the device. Opening it as a serial port would fail, so the
    // expected answers can only come from looking at the file and its lock.
    const std::string device = dir.write("ttyS7", "");
    // The lock's name is derived from the device path by the program's own function, so the files
    // written below are the very ones the tool looks for.
    const std::string lock = (std::filesystem::path(locks) / SerialLockName(device)).string();
    // A real process that lives until the end of the test, so its number belongs to a running
    // holder throughout the loop.
    test::RunningProcess holder;
    // Without a process number the case runs with no lock file at all; otherwise the file names
    // that process as the holder.
    struct Case {
        std::optional<pid_t> lockOf;
        std::string says;
    };
    // The number of a process that has already ended, which turns the lock file naming it into an
    // orphaned one.
    const pid_t stale = test::endedProcessId();
    const Case cases[] = {
        {std::nullopt, device + ": Zugriff erlaubt, frei\n"},
        {holder.pid(), device + ": Zugriff erlaubt. Belegt vom Prozess " +
                           std::to_string(holder.pid()) + " (Sperrdatei " + lock + ").\n"},
        {stale, device + ": Zugriff erlaubt. Verwaiste Sperrdatei " + lock + " (der Prozess " +
                    std::to_string(stale) +
                    " läuft nicht mehr); sie wird beim Öffnen übernommen.\n"},
    };
    for (const Case& c : cases) {
        // Each case starts without a lock. Removing a file that does not exist is no error, so the
        // first case needs no exception.
        std::filesystem::remove(lock);
        if (c.lockOf)
            dir.write("locks/" + SerialLockName(device), std::to_string(*c.lockOf) + "\n");
        const ToolRun run = runTool({"--ini", file("Orvel.ini"), "--device", device, "ports"});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // Compared as a whole, so a second line or an extra remark would fail as well.
        EXPECT_EQ(run.out, c.says);
    }
    const ToolRun missing =
        runTool({"--ini", file("Orvel.ini"), "--device", file("fehlt"), "ports"});
    EXPECT_EQ(missing.out, file("fehlt") + ": nicht vorhanden, frei\n");
}

TEST(OrvelctlGuardTest, AnExceptionEndsTheCommandWithAMessageAndExitCode1) {
    test::TempDir dir{"orvelctl"};
    CtlRegistry registry;
    // A command that does nothing but throw, registered in a registry of its own, so that the
    // guard around the handlers is tested without having to provoke a real fault.
    registry.add({{"kaputt"}, "kaputt", {}, {}, 0, [](CtlSession&, const CtlArguments&) -> int {
                      throw std::ios_base::failure("basic_filebuf::underflow");
                  }});
    const std::vector<std::string> args{"--ini", dir.file("Orvel.ini"), "kaputt"};
    // The command line is run inside the test process here, so its error stream has to be
    // captured. The capture is ended before the checks, or their own messages could be lost in it.
    testing::internal::CaptureStderr();
    const int code = RunCtlCommandLine(registry, args, "0");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, CTL_EXIT_FAILED);
    // The text is compared only up to the thrown message, because what() of ios_base::failure may
    // add a description of its error code behind it.
    EXPECT_TRUE(contains(err, "orvelctl: Der Befehl wurde wegen eines unerwarteten Fehlers "
                              "abgebrochen (basic_filebuf::underflow"))
        << err;
}

// A damaged file may hold any byte in a number field; show prints it as its code page 850
// character, so that its text stays UTF-8 like every other text of the tool.
TEST(OrvelctlShowTest, DamagedNumberFieldsAreShownAsUtf8) {
    std::vector<std::uint8_t> bytes(kTlnImageSize, 0);
    const TlnImage tln(bytes);
    // The record gives access to the image's bytes: the values set through it have to arrive in
    // `bytes`, which is what is described below.
    const SubscriberRecord record = tln.record(Exchange::A, 0);
    record.setSlotKind(1);
    record.setNumber(11);
    // The literal is split because a hex escape takes in every hex digit that follows: in one
    // piece, the digits 1 and 2 would belong to the escape. Byte 0x80 is Ç in code page 850, which
    // is U+00C7, so "Ç12" is expected.
    record.setForwardBusy("\x80"
                          "12");
    const std::optional<std::string> text = DescribeDataFile(bytes);
    // The result is empty for data that cannot be described, so it is checked before it is
    // dereferenced.
    ASSERT_TRUE(text);
    EXPECT_TRUE(contains(*text, "Umleitung bei besetzt: \u00c712\n")) << *text;
}

} // namespace
} // namespace orvel
