// Calls the simulated exchange makes: printout lines, store records, and the console commands
// that place them.

#include "CallRecords.h"
#include "SimCommands.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvel::sim::test {
namespace {

// Every expected line and record in these tests is worked out from this moment: 3 April 1997,
// 10:15. The lines a Console prints show the same date, so its clock has to agree with it.
const SimDateTime kWhen{1997, 4, 3, 10, 15, 0};

// Builds the expected side of a comparison field by field. The length defaults to 0 seconds
// because the printout line does not show it; tests of store records pass it explicitly.
PlacedCall Call(char type, unsigned subscriber, std::string number, bool isPrivate,
                std::uint32_t units, std::uint32_t amount, std::uint16_t seconds = 0) {
    PlacedCall call;
    call.type = type;
    call.subscriber = subscriber;
    call.when = kWhen;
    call.number = std::move(number);
    call.isPrivate = isPrivate;
    call.units = units;
    call.amount = amount;
    call.seconds = seconds;
    return call;
}

// Compares each whole line first and then looks up the single columns by their distance from the
// first bar, so a failure tells whether only the text or also the positions moved. In the line for
// subscriber 12 the bar is at index 6, the date at 8 and the number at 25. The 20-digit number
// overruns its field and pushes the units and the second bar to the right, yet one blank still
// parts it from the units.
TEST(SimPrintout, LinesKeepTheColumnsTheCaptureReads) {
    struct Case {
        PlacedCall call;
        const char* line;
        const char* number; // what stands at the number's place
    };
    const std::vector<Case> cases = {
        {Call('G', 12, "0301234567", false, 3, 36),
         "G  12 | 03.04.97, 10:15  0301234567         3 | 0,36 DM\r\n", "0301234567"},
        {Call('V', 7, "", true, 12, 144),
         "V   7 | 03.04.97, 10:15  - Privat -        12 | 1,44 DM\r\n", "- Privat -"},
        {Call('K', kNoSubscriber, "110", false, 0, 0),
         "K     | 03.04.97, 10:15  110                0 | 0,00 DM\r\n", "110"},
        {Call('G', 99, "01234567890123456789", false, 1234, 14808),
         "G  99 | 03.04.97, 10:15  01234567890123456789 1234 | 148,08 DM\r\n",
         "01234567890123456789"},
    };
    for (const Case& c : cases) {
        const std::string line = FormatChargeLine(c.call);
        EXPECT_EQ(line, c.line);
        // The type six places before the first bar, the date two places behind it, the number
        // 17 places behind the start of the date, and a blank between number and units.
        const std::size_t bar = line.find('|');
        // The subtraction below is unsigned, so a bar nearer to the start than six places would
        // wrap to a huge index. ASSERT leaves the test before that happens.
        ASSERT_GE(bar, 6U);
        EXPECT_EQ(line[bar - 6], c.call.type);
        EXPECT_EQ(line.substr(bar + 2, 15), "03.04.97, 10:15");
        const std::string number = c.number;
        EXPECT_EQ(line.substr(bar + 2 + 17, number.size()), number);
        EXPECT_EQ(line[bar + 2 + 17 + number.size()], ' ');
    }
}

TEST(SimRecords, StoreRecordsPackTheCall) {
    // The record has 23 bytes: the amount in four bytes, low byte first (36 is 0x24), the seconds
    // in two (180 is 0xB4), the subscriber as two decimal digits (12 is 0x12), then month, day,
    // hour and minute as plain binary numbers. The number follows from index 11 with two digits to
    // a byte, and 0xFF fills the rest. Type, units and year do not appear in it.
    const Bytes example = [] {
        const ChargeRecord r = MakeChargeRecord(Call('G', 12, "0301234567", false, 3, 36, 180));
        return Bytes(r.begin(), r.end());
    }();
    EXPECT_EQ(example, (Bytes{0x24, 0,    0,    0,    0xB4, 0,    0x12, 4,    3,    10,   15,  0x03,
                              0x01, 0x23, 0x45, 0x67, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));

    // The amount and the seconds have different values in each byte, so a swapped byte order
    // shows. A missing subscriber is stored as 0xAA, and a private number starts with 0xBB where
    // its first two digits would stand.
    const ChargeRecord hidden =
        MakeChargeRecord(Call('G', kNoSubscriber, "", true, 70000, 0x01020304, 0x0102));
    EXPECT_EQ(Bytes(hidden.begin(), hidden.begin() + 7), (Bytes{4, 3, 2, 1, 2, 1, 0xAA}));
    EXPECT_EQ(hidden[11], 0xBB);

    // An incoming record starts with the subscriber and has neither amount nor length, so its
    // number begins at index 5. An odd count of digits leaves the low half of the last byte to the
    // end nibble: "110" becomes 0x11, 0x0F. The twelve number bytes hold 24 nibbles, one of them
    // needed for the end, which is why 23 digits fit and 24 are refused.
    const IncomingRecord incoming = MakeIncomingRecord(7, kWhen, "110", false);
    EXPECT_EQ(Bytes(incoming.begin(), incoming.end()),
              (Bytes{0x07, 4, 3, 10, 15, 0x11, 0x0F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF}));
    // 23 digits fill the field up to the final end nibble.
    const IncomingRecord full = MakeIncomingRecord(0, kWhen, "12345678901234567890123", false);
    EXPECT_EQ(full[5 + 11], 0x3F);
    EXPECT_FALSE(IsStorableNumber("123456789012345678901234"));
}

// Adds five records more than the store holds, each numbered in its first two bytes, since an
// index may pass 255. Records 0 to 4 must be gone, which leaves number 5 at the front; the newest
// record stands at the back.
TEST(SimRecords, FullStoresDropTheOldestRecord) {
    ExchangeMemory memory;
    for (std::size_t i = 0; i < kChargeStoreCapacity + 5; ++i) {
        ChargeRecord record{};
        record[0] = static_cast<std::uint8_t>(i);
        record[1] = static_cast<std::uint8_t>(i >> 8);
        memory.addChargeRecord(record);
    }
    ASSERT_EQ(memory.chargeStore.size(), kChargeStoreCapacity);
    EXPECT_EQ(memory.chargeStore.front()[0], 5);

    // 80 records are asked for and 75 stay. Bytes 3 and 4 of an incoming record are its hour and
    // minute, so the oldest one kept reads 09:01 and the newest 10:15.
    FillIncomingStore(memory, 80, kWhen);
    ASSERT_EQ(memory.incomingStore.size(), kIncomingStoreCapacity);
    // Generated records run one minute apart and end now.
    EXPECT_EQ(memory.incomingStore.back()[4], 15);
    EXPECT_EQ(memory.incomingStore.front()[3], 9); // 74 minutes before 10:15
    EXPECT_EQ(memory.incomingStore.front()[4], 1);
}

// A console without a window or a line: commands act on a memory and an engine of its own, and
// what they would print or unplug is collected in vectors. The order of the members matters,
// because they are initialised as declared: memory reads clock.date, engine takes memory and
// clock, and context takes all three. The callbacks hold this, so a Console must stay where it was
// built and not be copied.
struct Console {
    Console()
        : memory(FactoryState({}, clock.date)) {}

    CommandResult run(const std::string& line) { return RunCommand(line, context); }

    FakeClock clock;
    ExchangeMemory memory;
    ProtocolEngine engine{memory, clock};
    /// The printout; a pause shows as a line "pause MS".
    std::vector<std::string> printed;
    /// What unplug and replug asked of the lines ("-charge", "+charge").
    std::vector<std::string> plugged;
    // A pause is noted down and not waited for, which lets a stream with long quiet stretches
    // finish at once. The last callback answers a fixed 7, the number that status must report as
    // printout-held.
    CommandContext context{
        memory,
        engine,
        clock,
        [this](const std::string& line) { printed.push_back(line); },
        "",
        [this](const std::string& line, bool present, std::string&) {
            plugged.push_back((present ? "+" : "-") + line);
            return line;
        },
        [this](long long ms) { printed.push_back("pause " + std::to_string(ms)); },
        [] { return std::size_t{7}; }};
};

// Checks that the printed line and the stored record describe one call. Left out, the type becomes
// G and the length 180 seconds for the 3 units; the second command names both, V and 95. A dash
// stands for no subscriber and "privat" for a withheld number. Each unit costs 12, hence 0,36 and
// 0,24 DM. Positions count from the size before the commands, so records already in the store do
// not matter.
TEST(SimCommands, CallPrintsItsLineAndStoresTheSameCall) {
    Console console;
    const std::size_t before = console.memory.chargeStore.size();

    EXPECT_TRUE(console.run("call 12 0301234567 3").ok);
    EXPECT_TRUE(console.run("call - privat 2 V 95").ok);

    ASSERT_EQ(console.printed.size(), 2U);
    EXPECT_EQ(console.printed[0], "G  12 | 03.04.97, 10:15  0301234567         3 | 0,36 DM\r\n");
    EXPECT_EQ(console.printed[1], "V     | 03.04.97, 10:15  - Privat -         2 | 0,24 DM\r\n");
    ASSERT_EQ(console.memory.chargeStore.size(), before + 2);
    EXPECT_EQ(console.memory.chargeStore[before],
              MakeChargeRecord(Call('G', 12, "0301234567", false, 3, 36, 180)));
    EXPECT_EQ(console.memory.chargeStore[before + 1],
              MakeChargeRecord(Call('V', kNoSubscriber, "", true, 2, 24, 95)));

    EXPECT_TRUE(console.run("incoming 21 0891234567").ok);
    EXPECT_EQ(console.memory.incomingStore.back(),
              MakeIncomingRecord(21, kWhen, "0891234567", false));
}

// Burst lines are made for subscriber 11 with one unit each, and the number called is the running
// number: three lines from 98 give 98, 99 and 100. Without a first number the count starts at 1.
// The store must keep its size throughout.
TEST(SimCommands, BurstAndStreamPrintNumberedLinesWithoutStoringThemAndPlugReachesTheLine) {
    Console console;
    const std::size_t before = console.memory.chargeStore.size();
    EXPECT_EQ(console.run("burst 3 98").message, "ok burst 3");
    ASSERT_EQ(console.printed.size(), 3U);
    EXPECT_EQ(console.printed[0], "G  11 | 03.04.97, 10:15  98                 1 | 0,12 DM\r\n");
    EXPECT_EQ(console.printed[2], "G  11 | 03.04.97, 10:15  100                1 | 0,12 DM\r\n");
    EXPECT_EQ(console.memory.chargeStore.size(), before);
    EXPECT_TRUE(console.run("burst 2").ok);
    // The lines of the first burst are still in printed, so index 3 is the first line of the
    // second. The 30 characters take in the number and the blanks after it, which tells 1 from 10
    // or 100.
    EXPECT_EQ(console.printed[3].substr(0, 30), "G  11 | 03.04.97, 10:15  1    ");

    // A stream: bursts of two with a quiet stretch after each, numbered on from FIRST.
    console.printed.clear();
    // Five lines in bursts of two from number 7 come out as 7, 8, pause, 9, 10, pause, 11. That
    // makes seven entries with the pauses at 2 and 5, and no pause follows the last, incomplete
    // burst.
    EXPECT_EQ(console.run("stream 5 2 3000 7").message, "ok stream 5");
    ASSERT_EQ(console.printed.size(), 7U);
    EXPECT_EQ(console.printed[2], "pause 3000");
    EXPECT_EQ(console.printed[5], "pause 3000");
    EXPECT_EQ(console.printed[6].substr(0, 30), "G  11 | 03.04.97, 10:15  11   ");
    EXPECT_NE(console.run("status").message.find(" printout-held=7"), std::string::npos);

    EXPECT_EQ(console.run("unplug charge").message, "ok unplug charge");
    EXPECT_EQ(console.run("replug config").message, "ok replug config");
    EXPECT_EQ(console.plugged, (std::vector<std::string>{"-charge", "+config"}));
}

// Each line has one thing wrong, such as a missing argument, one too many, a value out of range or
// trailing letters. The status text taken beforehand, together with the printout, plug and fault
// lists, would betray a command that did part of its work before it refused.
TEST(SimCommands, MistypedCommandsChangeNothing) {
    Console console;
    const std::string state = console.run("status").message;
    for (const char* line : {"call 100 123 3",
                             "call 12 12a 3",
                             "call 12 123",
                             "call 12 123 3 GG",
                             "call 12 123 3 G x",
                             "incoming 12",
                             "fill charge",
                             "fill tape 3",
                             "fill charge 100001",
                             "fault status 60",
                             "fault status 6bx",
                             "fault bogus",
                             "fault silence 0",
                             "fault trickle 1 70000",
                             "cascade maybe",
                             "save",
                             "frobnicate",
                             "burst",
                             "burst 0",
                             "burst x",
                             "burst 1000001",
                             "burst 3 1x",
                             "burst 3 1 2",
                             "stream 10 5",
                             "stream 10 0 3000",
                             "stream 0 5 3000",
                             "stream 10 5 600001",
                             "stream 10 5 3000 1 2",
                             "unplug",
                             "unplug tape",
                             "replug charge config"}) {
        const CommandResult result = console.run(line);
        EXPECT_FALSE(result.ok) << line;
        // Searching backwards from position 0 can match only at the very start, so this asks
        // whether the message begins with the prefix.
        EXPECT_EQ(result.message.rfind("error: ", 0), 0U) << line;
    }
    EXPECT_TRUE(console.printed.empty());
    EXPECT_TRUE(console.plugged.empty());
    EXPECT_TRUE(console.engine.faults().empty());
    EXPECT_EQ(console.run("status").message, state);
}

// The command takes the block in hex, the offset in decimal and the new value in hex: "alter 0a 40
// 39" puts 0x39 at index 40. It acts on write 0x2A, the one for block 0a, and is used up by it.
TEST(SimCommands, AlterKeepsAnotherByteAfterTheNextWriteOfItsBlockOnly) {
    Console console;
    // Among these are a missing value, a block that is not hex and 1ff, which does not fit a byte.
    // None of them may leave an alteration armed.
    for (const char* wrong : {"alter", "alter 0a 40", "alter zz 40 39", "alter 0a 40 1ff",
                              "alter 0a x 39", "alter 40 0 39"}) {
        EXPECT_FALSE(console.run(wrong).ok) << wrong;
    }
    EXPECT_FALSE(console.engine.alteration().has_value());
    ASSERT_TRUE(console.run("alter 0a 40 39").ok);
    // Takes the engine's answer out and drops it, since these checks look only at what reached the
    // memory.
    auto send = [&console](const Bytes& request) {
        console.engine.receive(request);
        console.engine.takeOutput();
    };
    auto signalling = [&console] {
        return Bytes(console.memory.signalling.begin(), console.memory.signalling.end());
    };
    send(kConnectWrite);
    // Another block's write leaves it armed.
    const Bytes permissions = Pattern(kPermissionsSize, 3);
    send(WriteFrame(0x23, {}, permissions));
    EXPECT_EQ(Bytes(console.memory.a.permissions.begin(), console.memory.a.permissions.end()),
              permissions);
    const Bytes data = Pattern(kSignallingSize, 7);
    send(WriteFrame(0x2A, {}, data));
    Bytes altered = data;
    altered[40] = 0x39;
    EXPECT_EQ(signalling(), altered);
    send(WriteFrame(0x2A, {}, data));
    EXPECT_EQ(signalling(), data) << "only the next write";
}

// Runs the commands in an order that later checks build on: the charge store is emptied before 9
// records are filled in, so the final status can name exactly 9, beside the 75 that remain of 80
// incoming ones.
TEST(SimCommands, StoresFaultsCascadeAndQuit) {
    Console console;
    EXPECT_TRUE(console.run("fill incoming 80").ok);
    EXPECT_EQ(console.memory.incomingStore.size(), kIncomingStoreCapacity);
    EXPECT_TRUE(console.run("clear charge").ok);
    EXPECT_TRUE(console.memory.chargeStore.empty());
    EXPECT_TRUE(console.run("fill charge 9").ok);
    EXPECT_EQ(console.memory.chargeStore.size(), 9U);

    // The status is read as hex and the count as decimal. "always" is kept as a count of -1.
    // Faults stay in the order in which they were given, so index 0 is the status fault and index
    // 1 the trickle.
    EXPECT_TRUE(console.run("fault status 6b 2").ok);
    EXPECT_TRUE(console.run("fault trickle always 200").ok);
    ASSERT_EQ(console.engine.faults().size(), 2U);
    EXPECT_EQ(console.engine.faults()[0].kind, FaultKind::StatusReply);
    EXPECT_EQ(console.engine.faults()[0].status, 0x6B);
    EXPECT_EQ(console.engine.faults()[0].count, 2);
    EXPECT_EQ(console.engine.faults()[1].count, -1);
    EXPECT_EQ(console.engine.faults()[1].trickleMs, 200);
    EXPECT_TRUE(console.run("fault clear").ok);
    EXPECT_TRUE(console.engine.faults().empty());

    EXPECT_FALSE(console.memory.networked());
    EXPECT_TRUE(console.run("cascade on").ok);
    EXPECT_TRUE(console.memory.networked());

    EXPECT_NE(console.run("status").message.find("charge=9 incoming=75"), std::string::npos);
    EXPECT_TRUE(console.run("quit").quit);
}

} // namespace
} // namespace orvel::sim::test
