// The writers on a full disk: a small tmpfs filled to the last block where the test may mount
// one (as root), else the file layer's fault injection makes every write and reservation fail
// with ENOSPC (orvelctl then runs in a child of the test, with the faults armed). Every failure is
// reported and ends with a non-zero exit code, the old file stays as it was, no temporary file is
// left, and nothing is deleted from the exchange.

#include "KillRuns.h"

#include "ctl/CtlCommand.h"
#include "platform/File.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <sys/mount.h>
#include <vector>

namespace orvel {
namespace {

using test::contains;
using test::ProcessRun;

class DiskFullTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(disk_);
        mounted_ = ::mount("tmpfs", disk_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                           "size=1m,mode=0755") == 0;
        std::printf("full disk: %s\n", mounted_ ? "a small tmpfs" : "injected ENOSPC");
    }
    void TearDown() override {
        if (mounted_)
            ::umount2(disk_.c_str(), MNT_DETACH);
    }

    std::string file(const std::string& name) const { return disk_ + "/" + name; }
    void put(const std::string& name, const std::string& bytes) const {
        ASSERT_EQ(writeFileAtomically(
                      file(name),
                      std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
                  NO_ERROR);
    }
    std::string read(const std::string& name) const { return dir_.read("disk/" + name); }
    /// The files on the disk besides the one that fills it.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(disk_)) {
            if (entry.path().filename() != "filler")
                names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    /// Takes the last free block of the tmpfs.
    void fill() const {
        if (!mounted_)
            return;
        std::FILE* filler = std::fopen(file("filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::vector<char> block(4096, 'x');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        // One byte at a time for what a block no longer fits into.
        while (std::fputc('x', filler) != EOF && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
        std::FILE* probe = std::fopen(file("probe").c_str(), "wb");
        ASSERT_NE(probe, nullptr);
        EXPECT_TRUE(std::fputc('x', probe) == EOF || std::fflush(probe) != 0) << "disk not full";
        std::fclose(probe);
        std::remove(file("probe").c_str());
    }

    ProcessRun orvelctl(const std::vector<std::string>& args, const std::string& input = {}) const {
        if (mounted_)
            return test::runOrvelctl(args, std::nullopt, input);
        return test::runChild(
            [&] {
                injectFullDisk();
                return RunOrvelctl(args, "test");
            },
            std::nullopt, input);
    }

    ProcessRun writer(std::vector<std::string> args) const {
        args.insert(args.begin(), test::killWriterProgram());
        if (!mounted_)
            args.push_back("--full");
        return test::runProcess(args);
    }

    static void injectFullDisk() {
        injectFileFault({.op = FileOp::Write, .err = ENOSPC, .count = 1 << 30});
        injectFileFault({.op = FileOp::Reserve, .err = ENOSPC, .count = 1 << 30});
    }

    test::TempDir dir_{"diskfull"};
    std::string disk_ = dir_.file("disk");
    bool mounted_ = false;
};

TEST_F(DiskFullTest, DataFilesAndTheProfileStayAsTheyWere) {
    test::SimProcess sim;
    ASSERT_TRUE(sim.running()) << "vizivuv-sim did not start";
    const std::string ini = dir_.file("Orvel.ini");
    const std::string oldData(2135, '\x5a');
    put("anlage.cfg", oldData);
    // A profile with a password already set, so that the failed write has something to keep.
    ASSERT_EQ(test::runOrvelctl({"--ini", file("Orvel.ini"), "service-password"}, std::nullopt,
                                "Altes1\n")
                  .exitCode,
              0);
    const std::string oldProfile = read("Orvel.ini");
    fill();

    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        std::string target;
        std::string message; // a part of the last words on standard error
    };
    const Case cases[] = {
        {"new cfg",
         {"--ini", ini, "--yes", "new", "cfg", "-o", file("anlage.cfg")},
         "",
         "anlage.cfg",
         "anlage.cfg"},
        {"read cfg",
         {"--ini", ini, "--device", sim.config(), "--quiet", "--yes", "read", "cfg", "-o",
          file("anlage.cfg")},
         "",
         "anlage.cfg",
         "anlage.cfg"},
        {"service-password",
         {"--ini", file("Orvel.ini"), "service-password"},
         "Neues2\n",
         "Orvel.ini",
         "Das Service-Passwort wurde nicht gespeichert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = read(c.target);
        const ProcessRun run = orvelctl(c.args, c.input);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(read(c.target), before);
        EXPECT_EQ(entries(), (std::vector<std::string>{"Orvel.ini", "anlage.cfg"}));
    }
    EXPECT_EQ(read("anlage.cfg"), oldData);
    EXPECT_EQ(read("Orvel.ini"), oldProfile);
}

TEST_F(DiskFullTest, StoreReadsThatWouldEmptyTheStoreKeepTheFileAndTheStore) {
    test::SimProcess sim;
    ASSERT_TRUE(sim.running()) << "vizivuv-sim did not start";
    ASSERT_EQ(sim.command("fill charge 200").rfind("ok", 0), 0U);
    ASSERT_EQ(sim.command("fill incoming 40").rfind("ok", 0), 0U);
    const long charges = test::storeSize(sim, "charge");
    const long incoming = test::storeSize(sim, "incoming");
    const std::string oldRecords = test::oldChargeFile(100);
    put("charges.geb", oldRecords);
    put("incoming.geb", "");
    fill();

    const std::string ini = dir_.file("Orvel.ini");
    for (const std::string store : {"charges", "incoming"}) {
        SCOPED_TRACE(store);
        const std::string before = read(store + ".geb");
        const ProcessRun run = orvelctl({"--ini", ini, "--device", sim.config(), "--quiet", store,
                                         file(store + ".geb"), "--delete"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(contains(run.err, store + ".geb")) << run.err;
        EXPECT_TRUE(contains(run.err, "die Anlage wurde nicht geleert")) << run.err;
        // What still fitted into the file's last block may have been appended, in whole records;
        // the old ones are as they were.
        const std::string now = read(store + ".geb");
        EXPECT_EQ(now.compare(0, before.size(), before), 0) << "the old records changed";
        EXPECT_EQ((now.size() - before.size()) % FileRecordSize(store == "charges"
                                                                    ? CallListKind::CALLS_1000
                                                                    : CallListKind::CALLS_75),
                  0U);
    }
    EXPECT_EQ(test::storeSize(sim, "charge"), charges);
    EXPECT_EQ(test::storeSize(sim, "incoming"), incoming);
    EXPECT_EQ(entries(), (std::vector<std::string>{"charges.geb", "incoming.geb"}));
}

TEST_F(DiskFullTest, CoreWritersKeepTheOldFile) {
    const std::string oldRecords = test::oldChargeFile(3000);
    put("charges.geb", oldRecords);
    put("data.kwz", "old");
    fill();
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string target;
    };
    const Case cases[] = {
        {"record delete", {"delete", file("charges.geb")}, "charges.geb"},
        {"whole-file replacement", {"save", file("data.kwz"), "65536"}, "data.kwz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string before = read(c.target);
        const ProcessRun run = writer(c.args);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(read(c.target), before);
        EXPECT_EQ(entries(), (std::vector<std::string>{"charges.geb", "data.kwz"}));
    }
    // The record delete tells the user; the bare replacement reports through its return code.
    const ProcessRun deleted = writer({"delete", file("charges.geb")});
    EXPECT_TRUE(contains(deleted.err, "nicht genügend Speicherplatz")) << deleted.err;
}

} // namespace
} // namespace orvel
