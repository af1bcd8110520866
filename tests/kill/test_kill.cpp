// SIGKILL at random moments while the program replaces or extends a file. Afterwards the file is
// the whole old content or the whole new one (a record file: its old records unchanged and whole
// records behind them), and the next run that writes the file leaves no temporary file behind.
// The moments come from a fixed seed, as fractions of how long an undisturbed run takes on this
// machine, so a failure names its seed, run and fraction and can be repeated.

#include "KillRuns.h"

#include "platform/File.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace orvel {
namespace {

using test::ProcessRun;
using test::TempDir;

constexpr std::uint32_t kSeed = 30;
constexpr int kRuns = 24;

/// The kill moments of one target: a repeatable sequence for the seed and the target's name.
class KillMoments {
public:
    explicit KillMoments(std::string_view target)
        : random_(kSeed + static_cast<std::uint32_t>(std::hash<std::string_view>{}(target))) {}

    /// The next moment, as a fraction of an undisturbed run; a few fall after its end.
    double next() { return std::uniform_real_distribution<double>(0.0, 1.15)(random_); }

    static std::chrono::microseconds after(std::chrono::steady_clock::duration run,
                                           double fraction) {
        return std::chrono::microseconds(static_cast<std::int64_t>(
            fraction * std::chrono::duration<double, std::micro>(run).count()));
    }

private:
    std::mt19937 random_;
};

/// How the runs of one target ended, printed so that a reader sees where the kills fell.
struct Tally {
    int killed = 0;
    int oldOnes = 0;
    int between = 0; // a record file with part of the new records
    int newOnes = 0;
    int leftovers = 0; // runs that left a temporary file for the next one to remove

    void print(std::string_view target) const {
        std::printf("%.*s: %d runs, %d killed; the old file %d times, the new one %d times, "
                    "in between %d times; a temporary file left %d times\n",
                    static_cast<int>(target.size()), target.data(), kRuns, killed, oldOnes, newOnes,
                    between, leftovers);
    }
};

std::string traceOf(int run, double fraction, const ProcessRun& killed) {
    return "seed " + std::to_string(kSeed) + ", run " + std::to_string(run) + ", kill at " +
           std::to_string(fraction) + (killed.killed ? " (killed)" : " (ended before)");
}

/// A file that one run of a program replaces as a whole.
struct Replaced {
    std::string what;
    const TempDir& dir;
    std::string name; // in dir, alone there
    std::string oldBytes;
    /// Whether the bytes are the whole new file.
    std::function<bool(const std::string&)> isNew;
    /// One run; killed after the time given, when one is given; eachRound as for runProcess.
    std::function<ProcessRun(std::optional<std::chrono::microseconds>,
                             const std::function<void()>&)>
        run;
};

/// Kills runs that replace the file at random moments: the file is always the whole old or the
/// whole new one, and the next complete run leaves the file alone in its directory. The moments
/// fall from a little before an undisturbed run was seen to start on the file (a temporary file
/// beside it, or its bytes changed) to its end; short runs are seen whole.
void killWhileReplacing(const Replaced& file) {
    SCOPED_TRACE(file.what);
    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> alone{file.name};
    ASSERT_FALSE(file.isNew(file.oldBytes)) << "the test cannot tell the two files apart";
    file.dir.write(file.name, file.oldBytes);
    const auto start = Clock::now();
    std::optional<Clock::duration> touched;
    const ProcessRun clean = file.run(std::nullopt, [&] {
        if (!touched && (file.dir.entries() != alone || file.dir.read(file.name) != file.oldBytes))
            touched = Clock::now() - start;
    });
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    ASSERT_TRUE(file.isNew(file.dir.read(file.name)));
    constexpr auto kMargin = std::chrono::milliseconds(30);
    const Clock::duration from =
        touched && *touched > kMargin ? *touched - kMargin : Clock::duration{};

    KillMoments moments(file.what);
    Tally tally;
    for (int run = 0; run < kRuns; ++run) {
        const bool leftover = file.dir.entries() != alone;
        tally.leftovers += leftover;
        file.dir.write(file.name, file.oldBytes);
        const double fraction = moments.next();
        const ProcessRun killed =
            file.run(std::chrono::duration_cast<std::chrono::microseconds>(from) +
                         KillMoments::after(clean.took - from, fraction),
                     {});
        SCOPED_TRACE(traceOf(run, fraction, killed));
        const std::string now = file.dir.read(file.name);
        const bool isNew = file.isNew(now);
        EXPECT_TRUE(now == file.oldBytes || isNew) << now.size() << " bytes";
        tally.killed += killed.killed;
        tally.oldOnes += now == file.oldBytes;
        tally.newOnes += isNew;
        if (!killed.killed) {
            EXPECT_EQ(killed.exitCode, 0) << killed.err;
        }
    }
    tally.leftovers += file.dir.entries() != alone;
    tally.print(file.what);
    const ProcessRun next = file.run(std::nullopt, {});
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(file.isNew(file.dir.read(file.name)));
    EXPECT_EQ(file.dir.entries(), alone);
}

/// orvelctl with args, as Replaced::run.
auto orvelctlRun(std::vector<std::string> args, std::string input = {}) {
    return [args = std::move(args),
            input = std::move(input)](std::optional<std::chrono::microseconds> killAfter,
                                      const std::function<void()>& eachRound) {
        return test::runOrvelctl(args, killAfter, input, eachRound);
    };
}

auto equalTo(std::string bytes) {
    return [bytes = std::move(bytes)](const std::string& now) { return now == bytes; };
}

TEST(KillTest, DataFileSavedOverAnExistingFileIsTheOldOrTheNewOne) {
    test::SimProcess sim;
    ASSERT_TRUE(sim.running()) << "vizivuv-sim did not start";
    TempDir setup("kill-setup");
    TempDir dir("kill-save");
    const std::string ini = setup.file("Orvel.ini");
    const std::vector<std::string> line{"--ini", ini, "--device", sim.config(), "--quiet"};
    const auto with = [&](std::vector<std::string> args) {
        std::vector<std::string> all = line;
        all.insert(all.end(), args.begin(), args.end());
        return all;
    };
    ASSERT_EQ(test::runOrvelctl(with({"new", "cfg", "-o", setup.file("new.cfg")})).exitCode, 0);
    ASSERT_EQ(test::runOrvelctl(with({"read", "cfg", "-o", setup.file("read.cfg")})).exitCode, 0);
    const std::string made = setup.read("new.cfg");
    const std::string read = setup.read("read.cfg");

    const std::string target = dir.file("target.cfg");
    killWhileReplacing({"new cfg", dir, "target.cfg", read, equalTo(made),
                        orvelctlRun(with({"--yes", "new", "cfg", "-o", target}))});
    killWhileReplacing({"read cfg", dir, "target.cfg", made, equalTo(read),
                        orvelctlRun(with({"--yes", "read", "cfg", "-o", target}))});
}

/// The profile's lines without the service password's, which is salted anew by every write.
std::string withoutPassword(const std::string& profile) {
    std::string rest;
    std::size_t at = 0;
    while (at < profile.size()) {
        std::size_t end = profile.find('\n', at);
        end = end == std::string::npos ? profile.size() : end + 1;
        const std::string line = profile.substr(at, end - at);
        if (line.rfind("ServicePassword", 0) != 0)
            rest += line;
        at = end;
    }
    return rest;
}

TEST(KillTest, ProfileIsTheOldOrTheNewOne) {
    TempDir dir("kill-profile");
    const std::vector<std::string> args{"--ini", dir.file("Orvel.ini"), "service-password"};
    ASSERT_EQ(test::runOrvelctl(args, std::nullopt, "Erstes1\n").exitCode, 0);
    const std::string oldProfile = dir.read("Orvel.ini");
    ASSERT_NE(withoutPassword(oldProfile), oldProfile) << "no password line in\n" << oldProfile;
    // The new one: the same lines, one other password line of the same length, nothing cut off.
    const auto isNew = [&](const std::string& now) {
        return now != oldProfile && now.size() == oldProfile.size() &&
               withoutPassword(now) == withoutPassword(oldProfile);
    };
    killWhileReplacing(
        {"profile", dir, "Orvel.ini", oldProfile, isNew, orvelctlRun(args, "Zweites2\n")});
}

/// What deleting every third record makes of a record file.
std::string everyThirdDeleted(const std::string& records) {
    std::string kept;
    for (std::size_t at = 0, number = 0; at < records.size();
         at += kChargeFileRecordSize, ++number) {
        if (number % 3 != 0)
            kept += records.substr(at, kChargeFileRecordSize);
    }
    return kept;
}

TEST(KillTest, RecordFileDeleteLeavesTheOldOrTheNewRecords) {
    TempDir dir("kill-delete");
    const std::string oldRecords = test::oldChargeFile(80'000);
    const std::vector<std::string> args{test::killWriterProgram(), "delete",
                                        dir.file("charges.geb")};
    killWhileReplacing({"record delete", dir, "charges.geb", oldRecords,
                        equalTo(everyThirdDeleted(oldRecords)),
                        [&](std::optional<std::chrono::microseconds> killAfter,
                            const std::function<void()>& eachRound) {
                            return test::runProcess(args, killAfter, {}, eachRound);
                        }});
}

TEST(KillTest, WholeFileReplacementsInARowLeaveOneWholeFile) {
    // The driver saves again and again, by the replacement of whole files and by the data-file
    // layer in turns, so every moment of the kill falls into some save.
    constexpr std::size_t kSize = 256 * 1024;
    TempDir dir("kill-replace");
    const std::string name = dir.file("data.kwz");
    const std::string oldBytes = "old";
    dir.write("data.kwz", oldBytes);
    const ProcessRun clean =
        test::runProcess({test::killWriterProgram(), "save", name, std::to_string(kSize)});
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    ASSERT_EQ(dir.read("data.kwz"), std::string(kSize, 'a'));

    KillMoments moments("replacements");
    for (int run = 0; run < kRuns; ++run) {
        dir.write("data.kwz", oldBytes);
        // Ten saves' time: most kills fall into the later ones.
        const double fraction = 10 * moments.next();
        const ProcessRun killed = test::runProcess(
            {test::killWriterProgram(), "save", name, std::to_string(kSize), "--loop"},
            KillMoments::after(clean.took, fraction));
        SCOPED_TRACE(traceOf(run, fraction, killed));
        EXPECT_TRUE(killed.killed) << killed.err;
        const std::string now = dir.read("data.kwz");
        const bool whole = now == oldBytes || (now.size() == kSize &&
                                               now.find_first_not_of(now[0]) == std::string::npos);
        EXPECT_TRUE(whole) << now.size() << " bytes";
    }
    EXPECT_EQ(
        test::runProcess({test::killWriterProgram(), "save", name, std::to_string(kSize)}).exitCode,
        0);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"data.kwz"});
}

TEST(KillTest, StoreReadMergedIntoALargeRecordFileKeepsTheOldRecordsAndWholeNewOnes) {
    constexpr long kStored = 1000; // the whole store
    constexpr std::size_t kRecord = kChargeFileRecordSize;
    test::SimProcess sim;
    ASSERT_TRUE(sim.running()) << "vizivuv-sim did not start";
    TempDir setup("kill-merge-ini");
    TempDir dir("kill-merge");
    const std::string name = dir.file("charges.geb");
    const std::string oldRecords = test::oldChargeFile(40'000);
    const auto fill = [&] {
        sim.command("clear charge");
        return sim.command("fill charge " + std::to_string(kStored));
    };
    const auto args = [&](bool empty) {
        std::vector<std::string> all{
            "--ini", setup.file("Orvel.ini"), "--device", sim.config(), "--quiet", "charges", name};
        if (empty)
            all.push_back("--delete");
        return all;
    };
    ASSERT_EQ(fill().rfind("ok", 0), 0U);
    ASSERT_EQ(test::chargeStoreSize(sim), kStored);
    const std::size_t complete = oldRecords.size() + kStored * kRecord;
    // The file grows only at the end of the read: an undisturbed run shows when.
    dir.write("charges.geb", oldRecords);
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::duration> growing;
    std::optional<std::chrono::steady_clock::duration> full;
    const ProcessRun clean = test::runOrvelctl(args(false), std::nullopt, {}, [&] {
        std::uint64_t size = 0;
        if (!growing && fileSize(name, size) == NO_ERROR && size > oldRecords.size())
            growing = std::chrono::steady_clock::now() - start;
        if (!full && fileSize(name, size) == NO_ERROR && size == complete)
            full = std::chrono::steady_clock::now() - start;
    });
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    ASSERT_EQ(dir.read("charges.geb").size(), complete);
    // The merge itself is short: most kills fall from a little before the file was seen growing
    // to a little after it was complete; those of the runs that empty the store go on to the end
    // of the run, which the delete lies in.
    using Clock = std::chrono::steady_clock;
    constexpr auto kMargin = std::chrono::milliseconds(15);
    ASSERT_TRUE(growing && full) << "the file was not seen growing";
    const Clock::duration from = *growing > kMargin ? *growing - kMargin : Clock::duration{};
    const Clock::duration mergeSpan = *full + kMargin - from;
    const Clock::duration restSpan = clean.took - from;

    KillMoments moments("store merge");
    Tally tally;
    for (int run = 0; run < kRuns; ++run) {
        dir.write("charges.geb", oldRecords);
        const bool empty = run % 2 == 1;
        const double fraction = moments.next();
        const auto moment = std::chrono::duration_cast<std::chrono::microseconds>(from) +
                            KillMoments::after(empty ? restSpan : mergeSpan, fraction);
        const ProcessRun killed = test::runOrvelctl(args(empty), moment);
        SCOPED_TRACE(traceOf(run, fraction, killed) + (empty ? ", with --delete" : ""));
        const std::string now = dir.read("charges.geb");
        EXPECT_EQ(now.size() % kRecord, 0U) << "a broken record at the end";
        EXPECT_EQ(now.compare(0, oldRecords.size(), oldRecords), 0) << "old records changed";
        tally.killed += killed.killed;
        tally.oldOnes += now == oldRecords;
        tally.newOnes += now.size() == complete;
        tally.between += now != oldRecords && now.size() != complete;
        // The store is emptied only once the file holds all it gave.
        const long left = test::chargeStoreSize(sim);
        if (left == 0) {
            EXPECT_EQ(now.size(), complete);
        } else {
            EXPECT_EQ(left, kStored);
        }
        // The next read adds what is missing, and nothing twice.
        const ProcessRun next = test::runOrvelctl(args(false));
        EXPECT_EQ(next.exitCode, 0) << next.err;
        const std::string after = dir.read("charges.geb");
        EXPECT_EQ(after.size(), complete);
        EXPECT_EQ(after.compare(0, now.size(), now), 0) << "records of the killed run changed";
        if (left != kStored) {
            ASSERT_EQ(fill().rfind("ok", 0), 0U);
        }
    }
    tally.print("store merge");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"charges.geb"});
}

} // namespace
} // namespace orvel
