// The state file, the command line and the line pacing of the simulated exchange.

#include "CallRecords.h"
#include "SimOptions.h"
#include "SimPacer.h"
#include "SimTestSupport.h"
#include "StateFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvel::sim::test {
namespace {

namespace fs = std::filesystem;

const SimDateTime kNow{1997, 4, 3, 10, 15, 0};

// Owns a fresh directory for one test and removes it with everything in it at the end of the
// scope, so nothing in it can be used after that.
class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six X in place with the name it chose, so it needs a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "vizivuv-sim-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Reads in binary mode so that the comparison covers the exact bytes. A file that cannot be opened
// gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Moves settings, blocks, version text and charge store away from what FactoryState({}, kNow)
// gives, so that a part lost in saving or loading shows up as a difference. Index 29 is the last
// subscriber, as 30 is refused below.
ExchangeMemory ChangedState() {
    FactorySettings settings;
    settings.family = Family::Devuzi;
    settings.modelA = 181;
    settings.cascade = true;
    ExchangeMemory memory = FactoryState(settings, kNow);
    memory.signalling[111] = 0xEE;
    memory.b.subscribers[29][0] = 0x42;
    // The length is given because a plain literal would end at the NUL after the D.
    memory.versionText = std::string("D\0x y", 5); // any byte survives, blanks and NUL too
    FillChargeStore(memory, 30, kNow);
    return memory;
}

// Loads into a memory with default settings, so the changed values can come only from the text.
// Comparing the two texts covers all that is written; the direct comparisons after it would also
// notice a part that SerializeState itself leaves out.
TEST(SimStateFile, RoundTripsEveryPartOfTheMemory) {
    const ExchangeMemory saved = ChangedState();
    const std::string text = SerializeState(saved);

    ExchangeMemory loaded = FactoryState({}, kNow);
    std::string error;
    ASSERT_TRUE(ParseState(text, loaded, error)) << error;
    EXPECT_EQ(SerializeState(loaded), text);
    EXPECT_EQ(loaded.versionText, saved.versionText);
    EXPECT_EQ(loaded.a.portCount, 2);
    EXPECT_TRUE(loaded.networked());
    EXPECT_EQ(loaded.chargeStore, saved.chargeStore);
    EXPECT_EQ(loaded.incomingStore, saved.incomingStore);
    EXPECT_EQ(loaded.b.subscribers, saved.b.subscribers);
    EXPECT_EQ(loaded.eepromChecksum(), saved.eepromChecksum());
}

// Starts from one good text and damages it in one place per case. Parsing must either take over
// the whole text or nothing, so the memory is written out before and after and must give the same
// text.
TEST(SimStateFile, DamagedTextIsRefusedAndLeavesTheMemoryAlone) {
    const std::string good = SerializeState(ChangedState());
    // Reports the text it looked for when the format no longer contains it, since the case would
    // otherwise not test what its name says.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Some cases work by what they push in. The 00 ahead of the signalling bytes makes that block
    // one byte too long, a single 0 makes the count of hex digits odd, and 504 digits are 252
    // bytes, which with the five bytes already there make a version text of 257.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"empty", ""},
        {"another file", "[Orvel]\nCom=0958\n"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"no end line", replaced("\nend\n", "\n")},
        {"text after the end", good + "charge 00\n"},
        {"short block", replaced("signalling ", "signalling 00")},
        {"odd hex digits", replaced("barred ", "barred 0")},
        {"no hex", replaced("protocol-log ", "protocol-log zz")},
        {"port out of range", replaced("a.port 2 ", "a.port 3 ")},
        {"subscriber out of range", replaced("b.subscriber 29 ", "b.subscriber 30 ")},
        {"port count 0", replaced("a.port-count 2", "a.port-count 0")},
        {"unknown key", replaced("signalling ", "signal ")},
        {"version too long", replaced("version-text ", "version-text " + std::string(504, 'a'))},
    };
    for (const auto& [name, text] : cases) {
        ExchangeMemory memory = FactoryState({}, kNow);
        const std::string before = SerializeState(memory);
        std::string error;
        EXPECT_FALSE(ParseState(text, memory, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(SerializeState(memory), before) << name;
    }
}

// Saves twice to the same path, so the second save has to replace an existing file completely.
// Then it makes saving fail in two ways and checks that the good file and the directory are as
// before.
TEST(SimStateFile, SavesWholeOrNotAtAll) {
    TempDir dir;
    const fs::path file = dir.path() / "exchange.state";
    const ExchangeMemory first = FactoryState({}, kNow);
    const ExchangeMemory second = ChangedState();
    std::string error;

    ASSERT_TRUE(SaveStateFile(file.string(), first, error)) << error;
    ASSERT_TRUE(SaveStateFile(file.string(), second, error)) << error;
    EXPECT_EQ(ReadFile(file), SerializeState(second));
    ExchangeMemory loaded = FactoryState({}, kNow);
    ASSERT_TRUE(LoadStateFile(file.string(), loaded, error)) << error;
    EXPECT_EQ(SerializeState(loaded), SerializeState(second));

    // A directory where the file should be: the rename fails, nothing is left behind, and a
    // path below a regular file cannot even take the temporary file.
    const fs::path blocked = dir.path() / "blocked";
    fs::create_directory(blocked);
    fs::create_directory(blocked / "inside");
    EXPECT_FALSE(SaveStateFile(blocked.string(), second, error));
    EXPECT_FALSE(SaveStateFile((file / "below").string(), second, error));
    EXPECT_NE(error.find("below"), std::string::npos);
    // Only the two expected names may be left, so a temporary file forgotten after the failed
    // rename would show here. The names are sorted because a directory is listed in no fixed
    // order.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blocked", "exchange.state"}));
    EXPECT_EQ(ReadFile(file), SerializeState(second));

    // Neither a directory nor a missing file can be loaded, and the memory keeps what the last
    // good load gave it.
    EXPECT_FALSE(LoadStateFile(blocked.string(), loaded, error));
    EXPECT_FALSE(LoadStateFile((dir.path() / "missing").string(), loaded, error));
    EXPECT_EQ(SerializeState(loaded), SerializeState(second));
}

// The first call gives a set of valid options together. The wrong ones cover unknown names,
// missing or empty values and values outside the accepted set. --save-on-exit is refused alone but
// accepted above, where --state names a file.
TEST(SimOptions, CommandLine) {
    SimOptions options;
    std::string error;
    ASSERT_TRUE(ParseOptions({"--link-config", "/tmp/a", "--baud", "4800", "--model", "180",
                              "--model-b", "181", "--family", "devuzi", "--cascade", "--trace",
                              "--state", "s", "--save-on-exit"},
                             options, error))
        << error;
    EXPECT_EQ(options.linkConfig, "/tmp/a");
    EXPECT_EQ(options.baud, 4800U);
    EXPECT_EQ(options.modelA, 180);
    EXPECT_EQ(options.modelB, 181);
    EXPECT_EQ(options.family, Family::Devuzi);
    EXPECT_TRUE(options.cascade && options.trace && options.saveOnExit);

    const std::vector<std::vector<std::string>> wrong = {
        {"--model", "183"}, {"--model"},         {"--baud", "0"},    {"--baud", "fast"},
        {"--family", "x"},  {"--state"},         {"--save-on-exit"}, {"--link-config", ""},
        {"--bogus"},        {"--model-b", "18"},
    };
    for (const auto& args : wrong) {
        SimOptions rejected;
        EXPECT_FALSE(ParseOptions(args, rejected, error)) << args[0];
        EXPECT_FALSE(error.empty());
    }
}

// Sends bytes as fast as the pacer allows and returns the microseconds it took.
std::int64_t PacedDuration(unsigned baud, std::size_t bytes) {
    // Runs on a made-up clock: when the pacer allows nothing, time jumps to the moment it names
    // next, so no real waiting takes place. This relies on nextUs moving past now; otherwise the
    // loop would not end. The result is nextUs after the last send, so the time of the final bytes
    // counts too.
    SimPacer pacer(baud);
    std::int64_t now = 0;
    std::size_t sent = 0;
    while (sent < bytes) {
        const std::size_t n = std::min(bytes - sent, pacer.allowance(now));
        if (n == 0) {
            now = pacer.nextUs();
            continue;
        }
        pacer.sent(n, now);
        sent += n;
    }
    return pacer.nextUs();
}

// At 1200 bit/s a byte takes about 8333 microseconds, so the tolerance of 10000 is little more
// than one byte. At 9600 it is between nine and ten bytes.
TEST(SimPacer, SendsATenthOfTheBitRateInBytesPerSecond) {
    // 1200 bit/s carry 120 bytes a second, 9600 bit/s 960.
    EXPECT_NEAR(static_cast<double>(PacedDuration(1200, 120)), 1e6, 1e4);
    EXPECT_NEAR(static_cast<double>(PacedDuration(9600, 960)), 1e6, 1e4);
    // A rate of 0 means no pacing: a large amount may go at once, even at time 0.
    SimPacer unpaced(0);
    EXPECT_GE(unpaced.allowance(0), 100000U);
}

} // namespace
} // namespace orvel::sim::test
