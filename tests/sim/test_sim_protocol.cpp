// The exchange's side of the configuration line, driven byte by byte with requests built from the
// line's tables.

#include "CallRecords.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace orvel::sim::test {
namespace {

// Settings for the networked mode, in which the exchange also answers for the blocks of exchange
// B, types 0x10 to 0x1B.
FactorySettings Cascade() {
    FactorySettings settings;
    settings.cascade = true;
    return settings;
}

// Takes a by value and appends to that copy, so the caller's first operand stays as it was.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(SimChecksum, RotatesThenAdds) {
    // Worked through from 0: adding 0x61 gives 0x0061; rotated right by one bit that is 0x8030,
    // plus 0x62 makes 0x8092; rotated again it is 0x4049, plus 0x63 makes 0x40AC.
    const Bytes abc{0x61, 0x62, 0x63};
    EXPECT_EQ(FrameChecksum(abc), 0x40AC);
    // With no bytes there is no rotation either, and the initial value comes back unchanged.
    EXPECT_EQ(FrameChecksum({}, 0x1234), 0x1234);
    // A zero byte still rotates: 1 becomes 0x8000.
    EXPECT_EQ(FrameChecksum(Bytes{0x00}, 0x0001), 0x8000);
    // Continuing from an initial value is the same as checksumming the whole run.
    EXPECT_EQ(FrameChecksum(Bytes{0x63}, FrameChecksum(Bytes{0x61, 0x62})), 0x40AC);
}

// One request and the complete reply it must cause, compared byte for byte.
struct Step {
    Bytes request;
    Bytes reply;
};

// Steps run in order on one exchange, because the session opened by one step decides how the next
// is answered.
struct Conversation {
    const char* name;
    std::vector<Step> steps;
};

// Flips the lowest bit of the checksum's low byte, which is sure to make it wrong while length,
// type and data stay valid. The frame needs at least three bytes.
Bytes CorruptChecksum(Bytes frame) {
    frame[2] ^= 0x01;
    return frame;
}

// Pins the status replies: 0x60 for a request carried out, 0x69 for a wrong checksum, 0x6A for a
// request refused for its session, type, length, address or index.
TEST(SimSession, StatusRepliesFollowTheSessionRules) {
    // 112 bytes is the right size for this block, so each write below fails only for the one thing
    // its conversation spoils. WriteFrame computes a matching checksum even for a wrong length or
    // a needless address, which is why those rows expect 0x6A and not 0x69.
    const Bytes signalling = Pattern(112, 1);
    const Bytes refused = Status(0x6A);
    const std::vector<Conversation> conversations = {
        {"connect for reading, disconnect", {{kConnectRead, kOk}, {kDisconnect, kOk}}},
        {"fill before the connect is skipped", {{Concat(Bytes(255, 0), kConnectWrite), kOk}}},
        {"requests outside a session", {{Request(0x02), refused}, {kDisconnect, refused}}},
        {"write in a read session",
         {{kConnectRead, kOk}, {WriteFrame(0x2A, {}, signalling), refused}}},
        {"write with a wrong checksum",
         {{kConnectWrite, kOk}, {CorruptChecksum(WriteFrame(0x2A, {}, signalling)), Status(0x69)}}},
        {"write of a wrong length",
         {{kConnectWrite, kOk}, {WriteFrame(0x2A, {}, Pattern(111, 1)), refused}}},
        {"write with an address where the block has none",
         {{kConnectWrite, kOk}, {WriteFrame(0x2A, 0, signalling), refused}}},
        {"unknown commands",
         {{kConnectRead, kOk},
          {Request(0x0C), refused},
          {Request(0x17), refused},
          {Request(0x70), refused},
          {WriteFrame(0x2C, 0, Pattern(20, 3)), refused}}},
        {"connect without its last byte", {{Request(0x62, 0x00), refused}}},
        {"recovery connect with no connect before", {{kRecoveryConnect, refused}}},
        {"a plain request carries no checksum",
         {{kConnectRead, kOk}, {Bytes{5, 0x02, 1, 0, 0}, refused}}},
        {"indexes out of range",
         {{kConnectRead, kOk},
          {Request(0x00, 3), refused},
          {Request(0x01, 3), refused},
          {Request(0x09, 3), refused},
          {Request(0x09, 200), refused},
          {Request(0x0B, 30), refused},
          {Request(0x02, 1), refused}}},
        {"a subscriber without internal number",
         {{kConnectRead, kOk}, {Request(0x0B, 15), refused}}},
        {"stores take the 2-byte index, other blocks the 1-byte one",
         {{kConnectRead, kOk}, {Request(0x0D, 0), refused}, {WideRequest(0x02, 0), refused}}},
        {"exchange B outside the networked mode",
         {{kConnectRead, kOk}, {Request(0x12), refused}, {Request(0x1B, 0), refused}}},
    };
    for (const Conversation& conversation : conversations) {
        SCOPED_TRACE(conversation.name);
        // A fresh exchange for each conversation, so no session or written block carries over.
        SimExchange exchange;
        for (std::size_t i = 0; i < conversation.steps.size(); ++i) {
            // EXPECT and not ASSERT: the remaining steps and conversations still run after a
            // mismatch.
            EXPECT_EQ(exchange.send(conversation.steps[i].request), conversation.steps[i].reply)
                << "step " << i;
        }
    }
}

// Each configuration block written with its write length reads back with its read length.
struct BlockCase {
    const char* name;
    // Types 0x00 to 0x06 and 0x0B belong to exchange A, the same with 0x10 added to exchange B,
    // and 0x07 to 0x0A exist once. The write type is the read type plus 0x20 in each row.
    std::uint8_t readType;
    std::uint8_t index;
    // Data bytes only, without the reply's four leading bytes.
    std::size_t readSize;
    std::uint8_t writeType;
    // Left empty for a block that takes no address; the frame then has no address byte at all,
    // which is not the same as address 0.
    std::optional<std::uint8_t> address;
    std::size_t writeSize;
    // 1 where the reply begins with a byte that the write does not carry, otherwise 0.
    std::size_t readOffset; // where the written bytes start in the read data
    std::size_t compared;   // how many written bytes come back
};

// True for the blocks that both exchanges have. The mask lets through types up to 0x1F, and the
// low four bits pick the block: 0x1B passes with base 0x0B, while 0x09, the speed-dial list, fails
// because there is only one.
bool IsExchangeBlock(std::uint8_t readType) {
    const std::uint8_t base = readType & 0x0F;
    return (readType & 0xE0) == 0 && (base <= 6 || base == 0x0B);
}

// Takes each block through three sessions: read the old state, write a pattern, read again. The
// second read must show the pattern where it was written, the old bytes everywhere else, and the
// other exchange's block unchanged.
TEST(SimBlocks, WhatIsWrittenReadsBackAndLeavesTheOtherExchangeAlone) {
    const std::vector<BlockCase> cases = {
        {"connection A", 0x00, 1, 116, 0x20, 1, 186, 1, 115},
        {"MSN assignment A", 0x01, 2, 80, 0x21, 2, 79, 0, 79},
        {"number plan A", 0x02, 0, 100, 0x22, {}, 100, 0, 100},
        {"permissions A", 0x03, 0, 50, 0x23, {}, 50, 0, 50},
        {"distribution A", 0x04, 0, 50, 0x24, {}, 50, 0, 50},
        {"charge settings A", 0x05, 0, 88, 0x25, {}, 88, 0, 88},
        {"control contacts A", 0x06, 0, 119, 0x26, {}, 119, 0, 119},
        {"local-area numbers", 0x07, 0, 120, 0x27, {}, 120, 0, 120},
        {"barred numbers", 0x08, 0, 120, 0x28, {}, 120, 0, 120},
        {"speed-dial list 192", 0x09, 192, 200, 0x29, 192, 200, 0, 200},
        {"signalling", 0x0A, 0, 112, 0x2A, {}, 112, 0, 112},
        {"subscriber A 3", 0x0B, 3, 124, 0x2B, 3, 123, 1, 123},
        {"connection B", 0x10, 0, 116, 0x30, 0, 186, 1, 115},
        {"MSN assignment B", 0x11, 0, 80, 0x31, 0, 79, 0, 79},
        {"number plan B", 0x12, 0, 100, 0x32, {}, 100, 0, 100},
        {"permissions B", 0x13, 0, 50, 0x33, {}, 50, 0, 50},
        {"distribution B", 0x14, 0, 50, 0x34, {}, 50, 0, 50},
        {"charge settings B", 0x15, 0, 88, 0x35, {}, 88, 0, 88},
        {"control contacts B", 0x16, 0, 119, 0x36, {}, 119, 0, 119},
        {"subscriber B 7", 0x1B, 7, 124, 0x3B, 7, 123, 1, 123},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimExchange exchange(Cascade());
        // Seeded with the write type, so different blocks get different data and a write landing
        // in the wrong block would show.
        Bytes data = Pattern(c.writeSize, c.writeType);
        // Number plan A itself holds the byte that says networked. The plain pattern would put
        // 0xD7 there (0x22 + 7 * 99, cut to a byte), and exchange B would then refuse the
        // counterpart read at the end.
        if (c.writeType == 0x22) {
            data[99] = 4; // keep the system networked
        }
        const Bytes read = Request(c.readType, c.index);
        // Bit 0x10 is the only difference between the two exchanges' types, so flipping it works
        // both ways: 0x03 gives 0x13 and 0x13 gives 0x03.
        const Bytes counterpart = Request(c.readType ^ 0x10, c.index);

        ASSERT_EQ(exchange.send(kConnectRead), kOk);
        // Blocks that exist once have no counterpart to ask for, so nothing is read and nothing
        // compared later.
        const Bytes otherBefore =
            IsExchangeBlock(c.readType) ? exchange.send(counterpart) : Bytes{};
        const Bytes before = DataOf(exchange.send(read));
        ASSERT_EQ(exchange.send(kDisconnect), kOk);

        // Writes are refused in a read session, so the first session is ended and a new one opened
        // for writing.
        ASSERT_EQ(exchange.send(kConnectWrite), kOk);
        EXPECT_EQ(exchange.send(WriteFrame(c.writeType, c.address, data)), kOk);
        ASSERT_EQ(exchange.send(kDisconnect), kOk);

        ASSERT_EQ(exchange.send(kConnectRead), kOk);
        const Bytes after = DataOf(exchange.send(read));
        // Has to stop the test on a mismatch, as the ranges below index into the reply by the
        // expected size.
        ASSERT_EQ(after.size(), c.readSize);
        // For connection A, written bytes 0 to 114 must appear as read bytes 1 to 115; the other
        // 71 of the 186 written are not part of the read block.
        EXPECT_EQ(Bytes(after.begin() + c.readOffset, after.begin() + c.readOffset + c.compared),
                  Bytes(data.begin(), data.begin() + c.compared));
        // What the write does not carry stays the exchange's: the port count before the setup,
        // the slot kind before a subscriber record, the last byte of an MSN assignment.
        for (std::size_t i = 0; i < c.readSize; ++i) {
            // Picks the bytes outside the compared range: byte 0 of a connection or subscriber
            // block, byte 79 of an MSN assignment, and none where the sizes agree.
            if (i < c.readOffset || i >= c.readOffset + c.compared) {
                EXPECT_EQ(after[i], before[i]) << "byte " << i;
            }
        }
        if (IsExchangeBlock(c.readType)) {
            EXPECT_EQ(exchange.send(counterpart), otherBefore);
        }
    }
}

// Tries to overwrite the setup of each model and checks that byte 0 of the read block still gives
// the number of ports.
TEST(SimBlocks, PortCountIsTheHardwareAndCannotBeWritten) {
    for (const auto& [model, ports] : {std::pair{180, 1}, {181, 2}, {182, 3}}) {
        SCOPED_TRACE(model);
        FactorySettings settings;
        settings.modelA = model;
        SimExchange exchange(settings);
        ASSERT_EQ(exchange.send(kConnectWrite), kOk);
        Bytes record = Pattern(186, 9);
        // A value that is no possible port count. The first written byte is read back at position
        // 1, so 0x42 in position 0 would mean that the write had been stored one byte too early.
        record[0] = 0x42;
        ASSERT_EQ(exchange.send(WriteFrame(0x20, 0, record)), kOk);
        // Every index reports the same count, even on the model with a single port. Reading is
        // allowed in a write session too, so no new connect is needed.
        for (std::uint8_t index = 0; index < 3; ++index) {
            const Bytes data = DataOf(exchange.send(Request(0x00, index)));
            ASSERT_EQ(data.size(), 116U);
            EXPECT_EQ(data[0], ports);
        }
    }
}

// Switches the networked mode on and off through byte 99 of number plan A and checks each time
// whether exchange B answers.
TEST(SimBlocks, ExchangeBAnswersOnlyWhileANumberPlanSaysNetworked) {
    SimExchange exchange;
    ASSERT_EQ(exchange.send(kConnectRead), kOk);
    EXPECT_EQ(exchange.send(Request(0x12)), Status(0x6A));
    // The plan is read and sent back with one byte changed, so nothing but the mode differs
    // between the writes.
    Bytes plan = DataOf(exchange.send(Request(0x02)));
    ASSERT_EQ(plan.size(), 100U);
    ASSERT_EQ(exchange.send(kDisconnect), kOk);

    ASSERT_EQ(exchange.send(kConnectWrite), kOk);
    // Of the right length and with a right checksum, so only the mode can be the reason for the
    // refusal.
    EXPECT_EQ(exchange.send(WriteFrame(0x32, {}, Pattern(100, 2))), Status(0x6A));
    // 4 says networked. It takes effect with the write itself: the write to exchange B in the same
    // session is already accepted.
    plan[99] = 4;
    ASSERT_EQ(exchange.send(WriteFrame(0x22, {}, plan)), kOk);
    EXPECT_EQ(exchange.send(WriteFrame(0x33, {}, Pattern(50, 2))), kOk);
    ASSERT_EQ(exchange.send(kDisconnect), kOk);

    ASSERT_EQ(exchange.send(kConnectRead), kOk);
    EXPECT_EQ(DataOf(exchange.send(Request(0x13))), Pattern(50, 2));
    EXPECT_EQ(DataOf(exchange.send(Request(0x10, 0))).size(), 116U);
    ASSERT_EQ(exchange.send(kDisconnect), kOk);

    ASSERT_EQ(exchange.send(kConnectWrite), kOk);
    // 1 says not networked, and exchange B is closed again at once, although it answered a moment
    // ago.
    plan[99] = 1;
    ASSERT_EQ(exchange.send(WriteFrame(0x22, {}, plan)), kOk);
    EXPECT_EQ(exchange.send(WriteFrame(0x33, {}, Pattern(50, 3))), Status(0x6A));
}

struct StoreCase {
    const char* name;
    std::uint8_t readType;
    std::uint8_t deleteType;
    std::size_t recordSize;
    // The most records that one reply carries; the last reply before the end may hold fewer.
    std::size_t perFrame;
    // Number of zero bytes that the delete write has to carry behind its address.
    std::size_t deleteSize;
};

const StoreCase kStores[] = {
    {"charge store", 0x0D, 0x2D, 23, 4, 92},
    {"incoming-call store", 0x0E, 0x2E, 17, 6, 85},
};

// Any type other than 0x0D is taken for the incoming-call store, so callers pass only the two
// store types.
std::size_t StoreSize(const ExchangeMemory& memory, std::uint8_t readType) {
    return readType == 0x0D ? memory.chargeStore.size() : memory.incomingStore.size();
}

// The records as they lie in memory, strung together the way a reply carries them. The range first
// to first + count must lie within the store; count 0 gives an empty result.
Bytes StoredRecords(const ExchangeMemory& memory, std::uint8_t readType, std::size_t first,
                    std::size_t count) {
    Bytes bytes;
    for (std::size_t i = first; i < first + count; ++i) {
        if (readType == 0x0D) {
            bytes.insert(bytes.end(), memory.chargeStore[i].begin(), memory.chargeStore[i].end());
        } else {
            bytes.insert(bytes.end(), memory.incomingStore[i].begin(),
                         memory.incomingStore[i].end());
        }
    }
    return bytes;
}

TEST(SimStores, ReadToTheEndInFramesThenEmptiedByTheDeleteWrite) {
    for (const StoreCase& store : kStores) {
        SCOPED_TRACE(store.name);
        SimExchange exchange;
        // Emptied first, so the totals depend only on the two fills and not on what the exchange
        // is delivered with.
        exchange.memory.chargeStore.clear();
        exchange.memory.incomingStore.clear();
        FillChargeStore(exchange.memory, 10, exchange.clock.date);
        FillIncomingStore(exchange.memory, 8, exchange.clock.date);
        const std::size_t total = StoreSize(exchange.memory, store.readType);
        // 0x0D and 0x0E differ in their two lowest bits, so XOR with 0x03 turns either into the
        // other.
        const std::size_t otherBefore = StoreSize(exchange.memory, store.readType ^ 0x03);

        ASSERT_EQ(exchange.send(kConnectRead), kOk);
        std::size_t position = 0;
        // Asks from the position reached so far until a reply carries no record. Ten charge
        // records at four to a frame come as 4, 4 and 2 from positions 0, 4 and 8, and position 10
        // gets the empty reply.
        for (;;) {
            const Bytes reply =
                exchange.send(WideRequest(store.readType, static_cast<std::uint16_t>(position)));
            const Bytes data = DataOf(reply);
            ASSERT_EQ(reply[1], store.readType);
            // Cannot wrap below zero: position grows only by counts limited in this way, so it
            // stops exactly at total.
            const std::size_t count = std::min(store.perFrame, total - position);
            ASSERT_EQ(data, StoredRecords(exchange.memory, store.readType, position, count))
                << "from " << position;
            if (count == 0) {
                // The end is a normal data frame without data: length 4, the type, and checksum 0,
                // since the checksum over nothing is 0.
                EXPECT_EQ(reply, (Bytes{4, store.readType, 0, 0}));
                break;
            }
            position += count;
        }
        EXPECT_EQ(position, total);
        ASSERT_EQ(exchange.send(kDisconnect), kOk);

        ASSERT_EQ(exchange.send(kConnectWrite), kOk);
        // Deleting is a write of zeros to address 0, and it empties the whole store at once.
        EXPECT_EQ(exchange.send(WriteFrame(store.deleteType, 0, Bytes(store.deleteSize, 0))), kOk);
        EXPECT_EQ(StoreSize(exchange.memory, store.readType), 0U);
        EXPECT_EQ(StoreSize(exchange.memory, store.readType ^ 0x03), otherBefore)
            << "the other store is kept";
    }
}

TEST(SimStores, MalformedDeleteWritesAreRefusedAndKeepTheRecords) {
    for (const StoreCase& store : kStores) {
        SCOPED_TRACE(store.name);
        Bytes nonZero(store.deleteSize, 0);
        // Index 17 lies inside both delete sizes, 92 and 85, so the same line serves either store.
        nonZero[17] = 1;
        // Each write breaks one rule: address 1, one byte short, one byte not zero, no address.
        // The checksums are right throughout, so the reply is 0x6A and not 0x69.
        const std::vector<Bytes> writes = {
            WriteFrame(store.deleteType, 1, Bytes(store.deleteSize, 0)),
            WriteFrame(store.deleteType, 0, Bytes(store.deleteSize - 1, 0)),
            WriteFrame(store.deleteType, 0, nonZero),
            WriteFrame(store.deleteType, {}, Bytes(store.deleteSize, 0)),
        };
        for (const Bytes& write : writes) {
            SimExchange exchange;
            const std::size_t before = StoreSize(exchange.memory, store.readType);
            // Without records to begin with, "nothing was deleted" would prove nothing.
            ASSERT_GT(before, 0U);
            ASSERT_EQ(exchange.send(kConnectWrite), kOk);
            EXPECT_EQ(exchange.send(write), Status(0x6A));
            EXPECT_EQ(StoreSize(exchange.memory, store.readType), before);
        }
    }
}

TEST(SimService, VersionChecksumsAndProtocolLog) {
    for (Family family : {Family::Vizivuv, Family::Devuzi}) {
        FactorySettings settings;
        settings.family = family;
        SimExchange exchange(settings);
        ASSERT_EQ(exchange.send(kConnectRead), kOk);
        const Bytes version = DataOf(exchange.send(Request(0x40)));
        ASSERT_FALSE(version.empty());
        // Both sides are truth values: 'E' must come first for Vizivuv and must not for the other
        // family.
        EXPECT_EQ(version[0] == 'E', family == Family::Vizivuv);
        EXPECT_EQ(std::string(version.begin(), version.end()), exchange.memory.versionText);
    }

    SimExchange exchange;
    ASSERT_EQ(exchange.send(kConnectRead), kOk);
    EXPECT_EQ(exchange.send(Request(0x41)), DataFrame(0x41, Bytes{0x7C, 0x3A}));
    const Bytes eeprom = DataOf(exchange.send(Request(0x42)));
    ASSERT_EQ(eeprom.size(), 2U);
    ASSERT_EQ(exchange.send(kDisconnect), kOk);

    // The EEPROM holds the configuration: its checksum follows a write.
    ASSERT_EQ(exchange.send(kConnectWrite), kOk);
    ASSERT_EQ(exchange.send(WriteFrame(0x2A, {}, Pattern(112, 5))), kOk);
    // Read inside the write session, right after the block was written, so the new checksum does
    // not wait for the disconnect.
    EXPECT_NE(DataOf(exchange.send(Request(0x42))), eeprom);
    ASSERT_EQ(exchange.send(kDisconnect), kOk);

    ASSERT_EQ(exchange.send(kConnectRead), kOk);
    const Bytes log = DataOf(exchange.send(Request(0x48)));
    ASSERT_EQ(log.size(), 114U);
    // The first two data bytes are the number of entries, low byte first.
    EXPECT_EQ(log[0] | (log[1] << 8), 3);
    // The exchange ends the session itself after the log.
    EXPECT_EQ(exchange.engine.session(), Session::None);
    // The same request was answered earlier in a session; now it is refused because the log reply
    // has ended the session.
    EXPECT_EQ(exchange.send(Request(0x41)), Status(0x6A));
}

// Builds an S0 command: length 6, type 0x47, checksum over function and port, then those two
// bytes. The ten zeros behind it are not counted in the length. checksumError is added to the
// right checksum, so any small value other than 0 spoils it.
Bytes S0Frame(std::uint8_t function, std::uint8_t port, int checksumError = 0) {
    const std::uint16_t checksum = FrameChecksum(Bytes{function, port}) + checksumError;
    Bytes frame{6,
                0x47,
                static_cast<std::uint8_t>(checksum & 0xFF),
                static_cast<std::uint8_t>(checksum >> 8),
                function,
                port};
    frame.insert(frame.end(), 10, 0x00);
    return frame;
}

TEST(SimService, CommandsAreEchoedAndTheirStateKept) {
    SimExchange exchange;
    EXPECT_EQ(exchange.send(Request(0x44, 0x83)), Status(0x6A)) << "no session yet";
    ASSERT_EQ(exchange.send(kConnectRead), kOk);

    // The echo is a data frame with the argument as its one data byte. The checksum of a single
    // byte is that byte, which is why 0x83 appears twice.
    EXPECT_EQ(exchange.send(Request(0x44, 0x83)), (Bytes{5, 0x44, 0x83, 0x00, 0x83}));
    EXPECT_EQ(exchange.memory.service.call, 0x83);
    // One past the last call code, 0x89; the tone 11 below is likewise one past the last, 10.
    EXPECT_EQ(exchange.send(Request(0x44, 0x8A)), Status(0x6A));
    EXPECT_EQ(exchange.send(Request(0x45, 4)), (Bytes{5, 0x45, 4, 0, 4}));
    EXPECT_EQ(exchange.memory.service.tone, 4);
    EXPECT_EQ(exchange.send(Request(0x45, 11)), Status(0x6A));

    // Function 1 on port 2 goes into the third element of s0. The echo repeats the function only,
    // not the port.
    EXPECT_EQ(exchange.send(S0Frame(1, 2)), (Bytes{5, 0x47, 1, 0, 1}));
    EXPECT_EQ(exchange.send(S0Frame(255, 0)), (Bytes{5, 0x47, 0xFF, 0, 0xFF}));
    EXPECT_EQ(exchange.memory.service.s0, (std::array<std::uint8_t, 3>{0xFF, 0xFF, 1}));
    // Wrong by one, and answered with 0x69. The two frames after it have right checksums but a
    // function and a port out of range, so they get 0x6A.
    EXPECT_EQ(exchange.send(S0Frame(2, 1, 1)), Status(0x69));
    EXPECT_EQ(exchange.send(S0Frame(3, 1)), Status(0x6A));
    EXPECT_EQ(exchange.send(S0Frame(2, 3)), Status(0x6A));
    // Still as before the three bad frames: what is refused leaves no trace in the state.
    EXPECT_EQ(exchange.memory.service.s0, (std::array<std::uint8_t, 3>{0xFF, 0xFF, 1}));
}

// Faults, each probed with a read of the signalling block (116-byte reply).
TEST(SimFaults, EachFaultSpoilsTheNextReplyOnly) {
    const Bytes probe = Request(0x0A);
    struct FaultCase {
        FaultKind kind;
        // Gets the chunks as the engine gave them out, since a slowed reply differs from a good
        // one only in how it is cut up and delayed.
        std::function<void(const std::vector<OutChunk>&, const Bytes& good)> check;
    };
    // Puts the chunks back together for the checks that care only about the bytes.
    auto joined = [](const std::vector<OutChunk>& chunks) {
        Bytes all;
        for (const OutChunk& chunk : chunks) {
            all.insert(all.end(), chunk.bytes.begin(), chunk.bytes.end());
        }
        return all;
    };
    const std::vector<FaultCase> cases = {
        {FaultKind::WrongChecksum,
         [&](const auto& out, const Bytes& good) {
             const Bytes reply = joined(out);
             ASSERT_EQ(reply.size(), good.size());
             // The data arrive intact and only the two checksum bytes differ, so a receiver can
             // notice this fault by the checksum alone.
             EXPECT_EQ(Bytes(reply.begin() + 4, reply.end()), Bytes(good.begin() + 4, good.end()));
             EXPECT_NE((Bytes{reply[2], reply[3]}), (Bytes{good[2], good[3]}));
         }},
        {FaultKind::StatusReply,
         [&](const auto& out, const Bytes&) { EXPECT_EQ(joined(out), Status(0x6B)); }},
        {FaultKind::WrongLength,
         [&](const auto& out, const Bytes& good) {
             const Bytes reply = joined(out);
             // One byte too many, with a length byte that agrees: 117 in place of 116. The frame
             // is consistent in itself and wrong only for the block that was asked for.
             EXPECT_EQ(reply.size(), good.size() + 1);
             EXPECT_EQ(reply[0], good.size() + 1);
         }},
        {FaultKind::Silence, [&](const auto& out, const Bytes&) { EXPECT_TRUE(out.empty()); }},
        {FaultKind::Trickle,
         [&](const auto& out, const Bytes& good) {
             // One chunk for each byte, every one with the default delay, and together they are
             // the good reply.
             ASSERT_EQ(out.size(), good.size());
             for (const OutChunk& chunk : out) {
                 EXPECT_EQ(chunk.bytes.size(), 1U);
                 EXPECT_EQ(chunk.delayMs, kDefaultTrickleMs);
             }
             EXPECT_EQ(joined(out), good);
         }},
        {FaultKind::Garbage,
         [&](const auto& out, const Bytes& good) {
             EXPECT_EQ(joined(out),
                       Concat(Bytes(kGarbageBytes.begin(), kGarbageBytes.end()), good));
         }},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(FaultName(c.kind));
        SimExchange exchange;
        ASSERT_EQ(exchange.send(kConnectRead), kOk);
        // Taken before the fault is armed; the spoiled reply and the one after it are both
        // measured against it.
        const Bytes good = exchange.send(probe);
        ASSERT_EQ(good.size(), 116U);
        Fault fault;
        fault.kind = c.kind;
        // Set for every case, but expected to show only in the StatusReply one.
        fault.status = 0x6B;
        exchange.engine.armFault(fault);
        // Calls the engine directly, because send() would join the chunks and lose their delays.
        exchange.engine.receive(probe);
        c.check(exchange.engine.takeOutput(), good);
        EXPECT_EQ(exchange.engine.counters().faultsApplied, 1U);
        EXPECT_EQ(exchange.send(probe), good) << "the fault was for one request only";
    }
}

// The connect is swallowed without a reply, yet the recovery connect afterwards opens the session
// it had asked for. With no connect before it, the same request is refused.
TEST(SimFaults, IgnoredConnectNeedsTheRecoveryConnect) {
    SimExchange exchange;
    Fault fault;
    fault.kind = FaultKind::IgnoreConnect;
    exchange.engine.armFault(fault);
    EXPECT_EQ(exchange.send(Concat(Bytes(255, 0), kConnectWrite)), Bytes{});
    EXPECT_EQ(exchange.engine.session(), Session::None);
    EXPECT_EQ(exchange.send(kRecoveryConnect), kOk);
    // Write, although the recovery connect does not say which kind it wants; the kind comes from
    // the ignored connect.
    EXPECT_EQ(exchange.engine.session(), Session::Write);
    EXPECT_EQ(exchange.send(WriteFrame(0x2A, {}, Pattern(112, 4))), kOk);
    // The ignored connect is counted like any other request.
    EXPECT_EQ(exchange.engine.counters().byCommand[0x61], 1U);
    EXPECT_EQ(exchange.engine.counters().byCommand[0x6E], 1U);
}

TEST(SimFaults, SpoiledRequestsAreNotCarriedOutAndLastingFaultsLast) {
    SimExchange exchange;
    // A copy of the block as delivered, to compare with after each spoiled write.
    const auto signalling = exchange.memory.signalling;
    ASSERT_EQ(exchange.send(kConnectWrite), kOk);
    for (FaultKind kind : {FaultKind::Silence, FaultKind::StatusReply}) {
        Fault fault;
        fault.kind = kind;
        exchange.engine.armFault(fault);
        exchange.send(WriteFrame(0x2A, {}, Pattern(112, 4)));
        // Neither a swallowed nor a falsely answered write reaches the memory, so a client that
        // repeats it starts from the old state.
        EXPECT_EQ(exchange.memory.signalling, signalling) << FaultName(kind);
    }
    Fault always;
    always.kind = FaultKind::Silence;
    // -1 keeps the fault in force until clearFaults(); the default count spends it on one request.
    always.count = -1;
    exchange.engine.armFault(always);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(exchange.send(Request(0x41)), Bytes{});
    }
    exchange.engine.clearFaults();
    // Four leading bytes and two of data: the normal reply is back at once.
    EXPECT_EQ(exchange.send(Request(0x41)).size(), 6U);
}

TEST(SimFraming, FramesSplitWithinASecondCompleteAndStaleOnesAreDropped) {
    SimExchange exchange;
    // Five bytes 200 ms apart, so 800 ms pass between the first and the last. 0x45 occurs only at
    // the end of this frame, so comparing with back() singles out the byte that must bring the
    // reply.
    for (std::uint8_t byte : kConnectRead) {
        EXPECT_EQ(exchange.send(Bytes{byte}), byte == kConnectRead.back() ? kOk : Bytes{});
        exchange.clock.ms += 200;
    }

    // Three bytes of a request, then the line goes quiet for over a second.
    exchange.send(Bytes{5, 0x02, 0});
    // Just over the second after which an unfinished frame is given up.
    exchange.clock.ms += 1001;
    // A complete reply, 4 + 100 bytes: the request was read from its own first byte and not joined
    // to the three stale ones.
    EXPECT_EQ(exchange.send(Request(0x02)).size(), 104U);
    EXPECT_EQ(exchange.engine.counters().framesDropped, 1U);

    // Without the pause the rest is taken as part of the stale frame.
    exchange.send(Bytes{5, 0x02, 0});
    // The stale 5, 2, 0 takes the new 5 and 2 to fill its five bytes. The checksum field then
    // reads 0, 5, and a plain request must have zeros there, so it is refused.
    EXPECT_EQ(exchange.send(Request(0x02)), Status(0x6A));
}

// Random bytes and random well-formed requests: every reply is a whole frame with a right
// checksum, nothing overruns, and a fill after a quiet second brings the line back.
TEST(SimFraming, SurvivesGarbageAndResynchronises) {
    // A fixed seed, so that a failing round comes up again on the next run.
    std::mt19937 random(20240601);
    // Networked, so that the types of exchange B in the list reach their handlers too.
    SimExchange exchange(Cascade());
    const std::vector<std::uint8_t> commands = {
        0x00, 0x01, 0x02, 0x09, 0x0B, 0x0D, 0x0E, 0x10, 0x1B, 0x20, 0x21, 0x29, 0x2B, 0x2D,
        0x2E, 0x30, 0x3B, 0x40, 0x44, 0x45, 0x47, 0x48, 0x61, 0x62, 0x63, 0x6E, 0x2A, 0x22};
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes;
        // Every third round sends a well-formed frame, the others between 1 and 300 random bytes.
        // The noise can leave half a frame behind, into which the next round then runs.
        if (round % 3 == 0) {
            const std::uint8_t command = commands[random() % commands.size()];
            // At most 209 bytes, so the length with its four leading bytes still fits into one
            // byte.
            Bytes body(random() % 210);
            for (auto& b : body) {
                // About three quarters stay zero.
                b = static_cast<std::uint8_t>(random() % 4 == 0 ? byte(random) : 0);
            }
            bytes = random() % 2 == 0 ? WriteFrame(command, {}, body)
                                      : Request(command, static_cast<std::uint8_t>(byte(random)));
        } else {
            bytes.resize(1 + random() % 300);
            for (auto& b : bytes) {
                b = static_cast<std::uint8_t>(byte(random));
            }
        }
        // Less than 400 ms a round, so stale bytes often outlast it and meet the next input, while
        // the time still moves on.
        exchange.clock.ms += random() % 400;
        exchange.engine.receive(bytes);
        for (const OutChunk& chunk : exchange.engine.takeOutput()) {
            // Checked before the indexing below; no reply is shorter than its four leading bytes.
            ASSERT_GE(chunk.bytes.size(), 4U);
            ASSERT_EQ(chunk.bytes[0], chunk.bytes.size());
            ASSERT_EQ(chunk.bytes[2] | (chunk.bytes[3] << 8),
                      FrameChecksum(Bytes(chunk.bytes.begin() + 4, chunk.bytes.end())));
        }
    }
    // Makes sure that the rounds really got frames through, and that the checks above did not pass
    // on an idle engine.
    EXPECT_GT(exchange.engine.counters().framesReceived, 1000U);
    EXPECT_LE(exchange.memory.chargeStore.size(), kChargeStoreCapacity);
    // The count comes from the hardware, so none of the random setup writes may have changed it.
    EXPECT_EQ(exchange.memory.a.portCount, 3);

    // The pause outlasts any unfinished frame, the zeros are skipped as fill, and the connect must
    // be accepted whatever session the noise left behind.
    exchange.clock.ms += 1500;
    EXPECT_EQ(exchange.send(Concat(Bytes(255, 0), kConnectRead)), kOk);
}

} // namespace
} // namespace orvel::sim::test
