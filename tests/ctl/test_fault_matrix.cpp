// Every way the simulated exchange can misbehave, against every job orvelctl runs over the
// configuration line: each cell starts its own exchange, arms the fault (on the first request only,
// or on every request), runs the job and then looks at what is left behind — the message and exit
// code, the target file, the exchange's memory and stores, the line settings of the port — and
// whether the next job on the same line succeeds. The cells wait mostly on the program's time-outs,
// so they run side by side.

#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "support/ToolRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvel {
namespace {

using test::contains;
using test::ToolRun;

enum class Target { kRead, kWrite, kStore, kStoreDelete, kReply };

struct Job {
    const char* name; // row of the summary
    Target target;
    std::vector<std::string> args;     // "@" stands for the cell's target file
    std::vector<std::string> failures; // the last line orvelctl may end a failed run with
    const char* input = "";            // for writes: the file of the fixture that is written
};

/// How a transfer ends that failed before or after it began.
std::vector<std::string> transferFailures(const std::string& title) {
    return {"orvelctl: " + title +
                " nicht begonnen: Die Version der Anlage wurde nicht gelesen, ihre Familie "
                "(VIZIVUV oder DEVUZI) ist unbekannt.",
            "orvelctl: " + title + " nicht abgeschlossen"};
}

const std::string kStoreNotRead = "orvelctl: die Anlage wurde nicht vollständig gelesen";

const std::vector<Job>& jobs() {
    static const std::vector<Job> all = {
        {"read cfg",
         Target::kRead,
         {"read", "cfg", "-o", "@"},
         transferFailures("Konfiguration lesen")},
        {"read kwz", Target::kRead, {"read", "kwz", "-o", "@"}, transferFailures("Kurzwahl lesen")},
        {"read tln",
         Target::kRead,
         {"read", "tln", "-o", "@", "--config", "factory.cfg"},
         transferFailures("Teilnehmerdaten lesen")},
        {"write cfg",
         Target::kWrite,
         {"--yes", "write", "cfg", "new.cfg"},
         transferFailures("Konfiguration schreiben"),
         "new.cfg"},
        {"write kwz",
         Target::kWrite,
         {"write", "kwz", "new.kwz"},
         transferFailures("Kurzwahl schreiben"),
         "new.kwz"},
        {"write tln",
         Target::kWrite,
         {"write", "tln", "new.tln", "--config", "factory.cfg"},
         transferFailures("Teilnehmerdaten schreiben"),
         "new.tln"},
        {"charges", Target::kStore, {"charges", "@"}, {kStoreNotRead}},
        {"charges -d",
         Target::kStoreDelete,
         {"charges", "@", "--delete"},
         {kStoreNotRead + "; sie wurde nicht geleert"}},
        {"incoming", Target::kStore, {"incoming", "@"}, {kStoreNotRead}},
        {"incoming -d",
         Target::kStoreDelete,
         {"incoming", "@", "--delete"},
         {kStoreNotRead + "; sie wurde nicht geleert"}},
        {"version", Target::kReply, {"version"}, {"orvelctl: Die Version wurde nicht gelesen"}},
        {"crc", Target::kReply, {"crc"}, {"orvelctl: Die Prüfsumme des EPROM wurde nicht gelesen"}},
        {"protocol", Target::kReply, {"protocol"}, {"orvelctl: Das Protokoll wurde nicht gelesen"}},
    };
    return all;
}

struct Fault {
    const char* name;
    const char* command; // after "fault ", before the count
    /// The messages of the line, one of which a failed run shows ("Vizivuv - Konfig: " ...);
    /// a write shows none for a status, as a refused acknowledgement is silent.
    std::vector<std::string> reasons;
    const char* always = "always";
};

const std::vector<Fault>& faults() {
    const std::string length = "falsche Datenlänge beim Daten lesen";
    static const std::vector<Fault> all = {
        {"checksum", "checksum", {"CRC-Fehler beim Daten lesen", "Anlage meldet Kommandofehler"}},
        {"st 69", "status 69", {"Anlage meldet CRC-Fehler"}},
        {"st 6a", "status 6a", {"Anlage meldet Kommandofehler"}},
        {"st 6b", "status 6b", {"Anlage meldet PRIO_CHANGED"}},
        {"st 6c", "status 6c", {"Anlage meldet V24-Fehler"}},
        {"st 6d", "status 6d", {"Anlage meldet Anlagendaten??"}},
        {"length", "length", {length}},
        {"silence", "silence", {"Anlage antwortet nicht"}},
        // On every request slower than a frame's five read rounds even for a status reply; at
        // the default pace a write would only stretch over many minutes.
        {"trickle", "trickle", {length}, "always 3000"},
        {"garbage", "garbage", {length}},
        {"no-conn", "ignore-connect", {}},
    };
    return all;
}

struct Cell {
    std::size_t job = 0;
    std::size_t fault = 0;
    bool always = false;
    ToolRun run;
    std::vector<std::string> problems; // what the cell found wrong; empty when it is sound
};

/// The line settings of a pseudo-terminal as the next opener finds them.
std::optional<termios> lineSettings(const std::string& device) {
    const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    termios settings{};
    const bool read = ::tcgetattr(fd, &settings) == 0;
    ::close(fd);
    return read ? std::optional<termios>(settings) : std::nullopt;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && ::cfgetispeed(&a) == ::cfgetispeed(&b) &&
           ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

/// The last line of a text without its line break.
std::string lastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n')
        trimmed.pop_back();
    const auto cut = trimmed.rfind('\n');
    return cut == std::string::npos ? trimmed : trimmed.substr(cut + 1);
}

using Memory = std::map<std::string, std::vector<std::uint8_t>>;

/// What a clean exchange gives and holds, taken once before the cells run: the files they write,
/// the exchange's memory before and after each clean write, each clean read and each reply.
struct Reference {
    test::TempDir dir{"faultmatrix"};
    Memory factory;
    std::map<std::string, Memory> afterWrite; // by the written file
    std::map<std::string, std::string> read;  // by job name: the file's bytes
    std::map<std::string, std::string> reply; // by job name: standard output
    std::string setupError;
};

/// orvelctl on sim's line with the files of dir; "@" in args is target.
ToolRun runJob(const std::vector<std::string>& args, const test::TempDir& files,
               const test::TempDir& own, test::SimProcess& sim, const std::string& target) {
    std::vector<std::string> all{"--ini", own.file("Orvel.ini"), "--device", sim.config(),
                                 "--quiet"};
    for (const std::string& arg : args) {
        if (arg == "@")
            all.push_back(target);
        else if (arg.find('.') != std::string::npos && arg[0] != '-')
            all.push_back(files.file(arg));
        else
            all.push_back(arg);
    }
    return test::runTool(all);
}

/// Fills ref; its setupError says what went wrong.
void makeReference(Reference& ref) {
    test::SimProcess sim;
    if (!sim.running()) {
        ref.setupError = "vizivuv-sim did not start";
        return;
    }
    const auto tool = [&](std::vector<std::string> args) {
        std::vector<std::string> all{"--ini", ref.dir.file("Orvel.ini"), "--device", sim.config(),
                                     "--quiet"};
        all.insert(all.end(), args.begin(), args.end());
        return test::runTool(all);
    };
    for (const auto& [args, what] : std::vector<std::pair<std::vector<std::string>, const char*>>{
             {{"read", "cfg", "-o", ref.dir.file("factory.cfg")}, "read cfg"},
             {{"new", "cfg", "-o", ref.dir.file("new.cfg")}, "new cfg"},
             {{"new", "kwz", "-o", ref.dir.file("new.kwz")}, "new kwz"},
             {{"new", "tln", "-o", ref.dir.file("new.tln"), "--config",
               ref.dir.file("factory.cfg")},
              "new tln"}}) {
        const ToolRun run = tool(args);
        if (run.exitCode != 0) {
            ref.setupError = std::string(what) + " failed: " + run.err;
            return;
        }
    }
    ref.factory = sim.state(ref.dir.file("factory.state"));
    // A clean run of each job on a fresh exchange: what a sound cell must give or leave.
    for (const Job& job : jobs()) {
        test::SimProcess clean;
        test::TempDir own("faultref");
        const std::string target = own.file("target");
        const ToolRun run = runJob(job.args, ref.dir, own, clean, target);
        if (run.exitCode != 0) {
            ref.setupError = std::string(job.name) + " failed on a sound exchange: " + run.err;
            return;
        }
        if (job.target == Target::kWrite)
            ref.afterWrite[job.input] = clean.state(own.file("after.state"));
        if (job.target == Target::kRead || job.target == Target::kStore ||
            job.target == Target::kStoreDelete)
            ref.read[job.name] = own.read("target");
        if (job.target == Target::kReply)
            ref.reply[job.name] = run.out;
    }
}

/// Runs one cell on an exchange of its own and notes everything it leaves that is not sound.
void runCell(Cell& cell, const Reference& ref) {
    const Job& job = jobs()[cell.job];
    const Fault& fault = faults()[cell.fault];
    auto& problems = cell.problems;
    // Many exchanges start at once, slowly under the sanitizers: one that is not up within the
    // simulator's ten seconds gets a second chance before the cell counts as broken.
    auto started = std::make_unique<test::SimProcess>();
    if (!started->running())
        started = std::make_unique<test::SimProcess>();
    if (!started->running()) {
        problems.push_back("vizivuv-sim did not start");
        return;
    }
    test::SimProcess& sim = *started;
    test::TempDir own("faultcell");
    const std::string target = own.file("target");
    const std::optional<termios> before = lineSettings(sim.config());
    const std::string armed =
        sim.command(std::string("fault ") + fault.command + (cell.always ? " " : "") +
                    (cell.always ? fault.always : ""));
    if (armed.rfind("ok", 0) != 0)
        problems.push_back("fault not armed: " + armed);

    cell.run = runJob(job.args, ref.dir, own, sim, target);
    // A reply still trickling in belongs to the run that has ended; the exchange drops it once
    // it sees the line closed, which it looks at between two of its bytes.
    if (std::string(fault.command) == "trickle")
        std::this_thread::sleep_for(std::chrono::milliseconds(4000));
    sim.command("fault clear");
    const bool done = cell.run.exitCode == 0;
    if (!done && cell.run.exitCode != 1)
        problems.push_back("exit code " + std::to_string(cell.run.exitCode));
    if (!done) {
        const std::string last = lastLine(cell.run.err);
        if (std::find(job.failures.begin(), job.failures.end(), last) == job.failures.end())
            problems.push_back("unexpected last line: " + last);
        const bool silent =
            job.target == Target::kWrite && std::string(fault.command).starts_with("status");
        const bool told =
            std::any_of(fault.reasons.begin(), fault.reasons.end(), [&](const std::string& reason) {
                return contains(cell.run.err, "Vizivuv - Konfig: " + reason);
            });
        if (!silent && !told)
            problems.push_back("the line's message is missing");
    }

    const std::optional<termios> after = lineSettings(sim.config());
    if (!before || !after || !sameSettings(*before, *after))
        problems.push_back("line settings not restored");

    switch (job.target) {
    case Target::kRead:
        if (done ? own.read("target") != ref.read.at(job.name) : std::filesystem::exists(target))
            problems.push_back(done ? "file differs from a clean read" : "a file was left");
        break;
    case Target::kWrite: {
        const Memory memory = sim.state(own.file("state"));
        const Memory& expected = done ? ref.afterWrite.at(job.input) : ref.factory;
        for (const auto& [block, bytes] : expected) {
            // The stores' calls are dated from the exchange's start; no write touches them.
            if (block == "charge" || block == "incoming")
                continue;
            const auto found = memory.find(block);
            if (found == memory.end() || found->second != bytes)
                problems.push_back((done ? "exchange differs from a clean write: "
                                         : "exchange changed by a failed write: ") +
                                   block);
        }
        break;
    }
    case Target::kStore:
    case Target::kStoreDelete: {
        // The stores' calls are dated from the exchange's start: the same count, every time.
        const std::size_t size = own.read("target").size();
        if (done ? size != ref.read.at(job.name).size() : size != 0)
            problems.push_back("the file holds " + std::to_string(size) + " bytes");
        // The store is emptied only by a complete read that asked for it.
        std::vector<std::string> again = job.args;
        std::erase(again, std::string("--delete"));
        const ToolRun next = runJob(again, ref.dir, own, sim, own.file("again"));
        const bool emptied = own.read("again").empty();
        if (emptied != (done && job.target == Target::kStoreDelete))
            problems.push_back(emptied ? "store emptied" : "store not emptied");
        if (next.exitCode != 0)
            problems.push_back("the next read failed: " + lastLine(next.err));
        break;
    }
    case Target::kReply:
        if (done && cell.run.out != ref.reply.at(job.name))
            problems.push_back("reply differs: " + cell.run.out);
        break;
    }

    // The line is free and sound for whatever comes next.
    const ToolRun next = runJob({"version"}, ref.dir, own, sim, target);
    if (next.exitCode != 0 || next.out != ref.reply.at("version"))
        problems.push_back("the next job failed: " + lastLine(next.err));
}

/// The cells side by side on a few workers; each cell waits on its own exchange.
void runCells(std::vector<Cell>& cells, const Reference& ref, unsigned workers) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> pool;
    for (unsigned i = 0; i < workers; ++i)
        pool.emplace_back([&] {
            for (std::size_t index; (index = next++) < cells.size();)
                runCell(cells[index], ref);
        });
}

/// One mark per cell: "ok" done, "F" failed cleanly, "!" something wrong.
std::string summary(const std::vector<Cell>& cells, bool always) {
    std::ostringstream text;
    text << (always ? "faults on every request\n" : "a fault on the first request\n");
    text << "            ";
    for (const Fault& fault : faults())
        text << std::string(fault.name).append(9, ' ').substr(0, 9);
    text << '\n';
    for (std::size_t j = 0; j < jobs().size(); ++j) {
        text << std::string(jobs()[j].name).append(12, ' ').substr(0, 12);
        for (const Cell& cell : cells) {
            if (cell.job != j || cell.always != always)
                continue;
            const char* mark = !cell.problems.empty() ? "!" : cell.run.exitCode == 0 ? "ok" : "F";
            text << std::string(mark).append(9, ' ').substr(0, 9);
        }
        text << '\n';
    }
    return text.str();
}

TEST(FaultMatrixTest, EveryJobSurvivesEveryFaultOfTheExchange) {
    ASSERT_TRUE(std::filesystem::exists(test::orvelctlProgram()) &&
                std::filesystem::exists(test::simulatorProgram()))
        << "orvelctl or vizivuv-sim is not built";
    Reference ref;
    makeReference(ref);
    ASSERT_EQ(ref.setupError, "");

    std::vector<Cell> cells;
    for (const bool always : {false, true})
        for (std::size_t j = 0; j < jobs().size(); ++j)
            for (std::size_t f = 0; f < faults().size(); ++f)
                cells.push_back(Cell{j, f, always, {}, {}});
    runCells(cells, ref, 32);

    std::printf("%s\n%s", summary(cells, false).c_str(), summary(cells, true).c_str());
    for (const Cell& cell : cells) {
        const std::string where = std::string(jobs()[cell.job].name) + " × " +
                                  faults()[cell.fault].command +
                                  (cell.always ? " always" : " once");
        for (const std::string& problem : cell.problems)
            ADD_FAILURE() << where << ": " << problem << "\n" << cell.run.err;
    }
}

} // namespace
} // namespace orvel
