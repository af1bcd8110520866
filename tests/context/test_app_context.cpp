/*
 * Pins the state a fresh AppContext holds in memory, and the packed layouts of StartFlags and
 * FaxSettings, by comparing them with literal values. Each test builds its own object, so the
 * tests can run in any order. Only the flag test uses threads, to show that two writers of one
 * byte do not lose each other's bits.
 */
#include "context/AppContext.h"

#include <gtest/gtest.h>

#include <thread>

namespace orvel {
namespace {

TEST(AppContext, StartsWithTheNamesSizesAndPatternsOfTheProgram) {
    AppContext context;
    EXPECT_EQ(context.frame.applicationName, "OrvelPM");
    EXPECT_EQ(context.frame.windowName, "Main");
    EXPECT_EQ(context.frame.helpFile, "Orvel.HLP");
    EXPECT_FALSE(context.frame.profile->isOpen());
    EXPECT_EQ(context.notebookStyle, 0x9511u);
    EXPECT_TRUE(context.portEvent.isPosted());

    struct Expected {
        const DataSet& dataSet;
        std::uint32_t size;
        const char* pattern;
        const char* header;
    };
    for (const Expected& e :
         {Expected{context.configuration, 2135, "*.cfg", "Daten Konfigurator VIZIVUV 18x V1.4"},
          Expected{context.speedDial, 13060, "*.kwz", "KwDaten VIZIVUV 18x"},
          Expected{context.subscribers, 7440, "*.tln", ""}}) {
        EXPECT_EQ(e.dataSet.size, e.size);
        EXPECT_EQ(e.dataSet.content.size(), e.size);
        EXPECT_EQ(e.dataSet.pattern, e.pattern);
        EXPECT_EQ(e.dataSet.headerText, e.header);
        EXPECT_FALSE(e.dataSet.changed());
    }
    for (const std::uint8_t byte : context.resetCheck.connectionRecords)
        ASSERT_EQ(byte, 0xFF) << "the first write after start always asks";

    // The header texts depend on the family, so the defaults are compared above, before this call
    // replaces them.
    context.setFamily(ExchangeFamily::Devuzi);
    EXPECT_EQ(context.family(), ExchangeFamily::Devuzi);
    EXPECT_EQ(context.configuration.headerText, "Daten Konfigurator DEVUZI IS-x V1.4");
    EXPECT_EQ(context.speedDial.headerText, "KwDaten DEVUZI IS-x");
}

TEST(StartFlags, CountersAndBitsShareTheirBytesWithoutDisturbingEachOther) {
    StartFlags flags;
    flags.set(SF_NEW_SUBSCRIBERS_PENDING);
    flags.setField(SF_SERVICE_CALL_WINDOWS, 5);
    flags.setField(SF_SINGLE_BLOCK_JOBS, 3);
    // 0x80 is the flag, 5 sits in the low three bits and 3 is shifted up by three to 0x18, which
    // makes 0x9D.
    EXPECT_EQ(flags.byte(2), 0x80 | 0x05 | 0x18);
    EXPECT_EQ(flags.field(SF_SINGLE_BLOCK_JOBS), 3);
    flags.setField(SF_SINGLE_BLOCK_JOBS, 9); // wider than the field: only its bits are kept
    EXPECT_EQ(flags.field(SF_SINGLE_BLOCK_JOBS), 1);
    EXPECT_EQ(flags.field(SF_SERVICE_CALL_WINDOWS), 5);
    flags.clear(SF_NEW_SUBSCRIBERS_PENDING);
    EXPECT_FALSE(flags.test(SF_NEW_SUBSCRIBERS_PENDING));

    // Worker threads flip bits of the same byte at the same time.
    auto toggle = [&flags](StartFlag flag) {
        for (int i = 0; i < 10000; ++i) {
            flags.set(flag);
            flags.clear(flag);
        }
        // Both loops end with their bit set. If a set or clear wrote back a stale copy of the
        // whole byte, the other thread's bit could be missing after both joins.
        flags.set(flag);
    };
    std::thread a(toggle, SF_PORT_OPEN), b(toggle, SF_READ_SPEED_DIAL);
    a.join();
    b.join();
    EXPECT_EQ(flags.byte(1), SF_PORT_OPEN.mask | SF_READ_SPEED_DIAL.mask);
}

TEST(FaxSettings, FieldsLieAtTheirStoredOffsetsLittleEndian) {
    FaxSettings fax;
    fax.setText(FaxSettings::kWindowTitle, std::string(70, 'T'));
    fax.setText(FaxSettings::kIdleText, "bereit");
    fax.setValue(FaxSettings::kOffMsg, 0x11223344);
    fax.setValue(FaxSettings::kOnWaitSeconds, 120);
    // The title starts at offset 0: of its 70 characters, 60 are kept in bytes 0 to 59.
    EXPECT_EQ(fax.bytes[59], 'T');
    EXPECT_EQ(fax.bytes[60], 0) << "at most 60 characters and a terminating zero";
    EXPECT_EQ(fax.text(FaxSettings::kWindowTitle).size(), 60u);
    EXPECT_EQ(fax.bytes[122], 'b');
    // The lowest byte of 0x11223344 comes first, so 0x44 lies at 183 and 0x11 three bytes later.
    EXPECT_EQ(fax.bytes[183], 0x44);
    EXPECT_EQ(fax.bytes[186], 0x11);
    EXPECT_EQ(fax.bytes[235], 120);
    EXPECT_EQ(fax.value(183), 0x11223344u);
    EXPECT_EQ(FaxSettings::kValidBits, 239u);
    EXPECT_EQ(FaxSettings::kTransientBits, 241u);
}

} // namespace
} // namespace orvel
