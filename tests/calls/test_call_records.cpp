// Decoding of the store records' fields, the 46-byte entry layout, the year a record gets, and
// the rows and text lines built from entries.

#include "calls/CallRecords.h"
#include "calls/CallRows.h"
#include "platform/Clock.h"

#include "CallsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace orvel {
namespace {

// Bytes past the given ones take the fill; the default 0xFF reads as F nibbles, so a short list
// still gives a number that ends. The list must not be longer than kNumberFieldSize, as std::copy
// checks no bound.
std::array<std::uint8_t, kNumberFieldSize> field(std::initializer_list<std::uint8_t> bytes,
                                                 std::uint8_t fill = 0xFF) {
    std::array<std::uint8_t, kNumberFieldSize> f{};
    f.fill(fill);
    std::copy(bytes.begin(), bytes.end(), f.begin());
    return f;
}

TEST(DecodeNumberTest, DigitsEndAtTheFNibblePrivateAndOverlong) {
    struct Case {
        std::array<std::uint8_t, kNumberFieldSize> field;
        bool good;
        std::string text;
    };
    // A leading 0xBB marks a private number, and the 0x12 after it is ignored. In the last case
    // eight bytes give sixteen digits with no F nibble to end them, so the field counts as faulty
    // although its digits are decoded.
    const Case cases[] = {
        {field({0x12, 0x34, 0x5F}), true, "12345"},
        {field({0xF0}), true, ""},
        {field({0xBB, 0x12}), true, "- Privat -"},
        // Nibbles A-E turn into the characters after '9'.
        {field({0x9A, 0xBC, 0xDE, 0xF0}), true, "9:;<=>"},
        {field({0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x5F}), true, "123456789012345"},
        {field({0x12, 0x34, 0x56, 0x78, 0x90, 0x12, 0x34, 0x56}, 0x00), false, "1234567890123456"},
    };
    for (const Case& c : cases) {
        std::array<char, kNumberTextSize> text;
        // With '#' everywhere, a terminator found later can only have been written by
        // DecodeNumber.
        text.fill('#');
        EXPECT_EQ(DecodeNumber(text, c.field), c.good) << c.text;
        const auto end = std::find(text.begin(), text.end(), '\0');
        EXPECT_EQ(std::string(text.begin(), end), c.text);
        EXPECT_EQ(end == text.end(), !c.good) << "a faulty field has no terminator";
    }
}

// The value is ten times the high nibble plus the low one, with no check for nibbles above nine:
// 0x9A gives 90 + 10 = 100 and 0xFF gives 150 + 15 = 165. By that sum 0xAA would be 110, but it is
// a case of its own and yields 255.
TEST(DecodeBcdTest, NoValueAndNibblesAboveNine) {
    EXPECT_EQ(DecodeBcd(0x07), 7u);
    EXPECT_EQ(DecodeBcd(0x42), 42u);
    EXPECT_EQ(DecodeBcd(0xAA), 255u);
    EXPECT_EQ(DecodeBcd(0x9A), 100u);
    EXPECT_EQ(DecodeBcd(0xFF), 165u);
}

TEST(RecordYearTest, RecordsFromLaterMonthsBelongToLastYear) {
    DateTime january;
    january.day = 5;
    january.month = 1;
    january.year = 1998;
    // A fixed date keeps the result independent of the day the test runs. In January 1998 month 12
    // is still ahead, so its record dates from 1997; the current month itself belongs to the
    // current year.
    FixedClock clock(january);
    ScopedClock scoped(clock);
    EXPECT_EQ(RecordYear(12), 1997);
    EXPECT_EQ(RecordYear(1), 1998);
    DateTime december = january;
    december.month = 12;
    clock.set(december);
    EXPECT_EQ(RecordYear(1), 1998);
    EXPECT_EQ(RecordYear(12), 1998);
}

// The arguments run hour, minute, second, hundredth, day, month, year. One minute across the turn
// of the year is 60 * 100 = 6000, and since 2000 is a leap year, 28 February to 1 March spans two
// days.
TEST(RecordTimestampTest, HundredthsAcrossDaysAndYears) {
    const double newYearsEve = RecordTimestamp(23, 59, 0, 0, 31, 12, 1999);
    const double newYear = RecordTimestamp(0, 0, 0, 0, 1, 1, 2000);
    EXPECT_DOUBLE_EQ(newYear - newYearsEve, 6000.0);
    EXPECT_DOUBLE_EQ(RecordTimestamp(10, 15, 0, 0, 1, 3, 2000) -
                         RecordTimestamp(10, 15, 0, 0, 28, 2, 2000),
                     2 * 24 * 360000.0);
    EXPECT_DOUBLE_EQ(RecordTimestamp(0, 0, 1, 5, 1, 1, 2000) - newYear, 105.0);
}

TEST(CallEntryTest, BytesAtTheirOffsets) {
    CallEntry e = test::loggedCall(3, 15, "0301234567");
    // The bytes within each of these four values differ, so a wrong offset or byte order shows:
    // the lowest byte comes first, 0x04 at 2 and 0x01 at 5.
    e.subscriber = 0x01020304;
    e.recordNumber = 0x0A0B0C0D;
    e.value = 0x11223344;
    e.amount = 0x55667788;
    const auto bytes = e.toBytes();
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 'G');
    EXPECT_EQ(bytes[2], 0x04);
    EXPECT_EQ(bytes[5], 0x01);
    EXPECT_EQ(bytes[6], 15);
    EXPECT_EQ(bytes[8], 10);
    EXPECT_EQ(bytes[10], 3);
    EXPECT_EQ(bytes[12], 4);
    EXPECT_EQ(bytes[14], 97);
    EXPECT_EQ(bytes[16], 0x0D);
    // Eleven bytes are compared so that the terminator after the ten digits is covered too.
    EXPECT_EQ(std::memcmp(bytes.data() + 22, "0301234567\0", 11), 0);
    EXPECT_EQ(bytes[38], 0x44);
    EXPECT_EQ(bytes[45], 0x55);
    EXPECT_EQ(CallEntry::fromBytes(bytes), e);
}

TEST(FileRecordTest, ChargeAndIncomingRecordsBecomeEntries) {
    test::ChargeFields f;
    f.amount = 123456;
    f.seconds = 3725;
    f.subscriber = 0xAA;
    const ChargeFileRecord charge = test::chargeFileRecord(f, 1997);
    // The subscriber byte is BCD, where 0xAA decodes to 255. The duration in seconds goes into
    // value, and the last argument becomes the record number.
    const CallEntry c = FileRecordToEntry(CallListKind::CALLS_1000, charge, 7);
    EXPECT_EQ(c.subscriber, 255u);
    EXPECT_EQ(c.minute, 15);
    EXPECT_EQ(c.hour, 10);
    EXPECT_EQ(c.day, 3);
    EXPECT_EQ(c.month, 4);
    EXPECT_EQ(c.year, 1997);
    EXPECT_EQ(c.numberText(), "0301234567");
    EXPECT_EQ(c.value, 3725u);
    EXPECT_EQ(c.amount, 123456u);
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.recordNumber, 7u);

    // Subscriber 0x31 is BCD, while month, day, hour and minute are plain binary. 0xBB opens the
    // number field and marks it private. The last two bytes are the year, low byte first: 0x07CD
    // is 1997.
    const IncomingFileRecord incoming = {0x31, 12, 24, 18, 5, 0xBB, 0, 0,    0,   0,
                                         0,    0,  0,  0,  0, 0,    0, 0xCD, 0x07};
    const CallEntry i = FileRecordToEntry(CallListKind::CALLS_75, incoming, 0);
    EXPECT_EQ(i.subscriber, 31u);
    EXPECT_EQ(i.month, 12);
    EXPECT_EQ(i.day, 24);
    EXPECT_EQ(i.hour, 18);
    EXPECT_EQ(i.minute, 5);
    EXPECT_EQ(i.year, 1997);
    EXPECT_EQ(i.numberText(), "- Privat -");
    EXPECT_EQ(i.value, 0u);
    EXPECT_EQ(i.amount, 0u);
}

TEST(FileRecordTest, PlausibilityRules) {
    const auto charge = [](auto change) {
        test::ChargeFields f;
        change(f);
        return IsFaultyFileRecord(CallListKind::CALLS_1000, test::chargeFileRecord(f, 1997));
    };
    EXPECT_FALSE(charge([](test::ChargeFields&) {}));
    EXPECT_FALSE(charge([](test::ChargeFields& f) { f.subscriber = 0xAA; }));
    // 0x9A decodes to 100, one more than two digits can hold; 0xAA passes because it decodes to
    // the special 255.
    EXPECT_TRUE(charge([](test::ChargeFields& f) { f.subscriber = 0x9A; }));
    EXPECT_TRUE(charge([](test::ChargeFields& f) { f.minute = 60; }));
    EXPECT_TRUE(charge([](test::ChargeFields& f) { f.hour = 24; }));
    EXPECT_TRUE(charge([](test::ChargeFields& f) { f.day = 0; }));
    EXPECT_TRUE(charge([](test::ChargeFields& f) { f.day = 32; }));
    EXPECT_TRUE(charge([](test::ChargeFields& f) { f.month = 0; }));
    EXPECT_TRUE(charge([](test::ChargeFields& f) { f.month = 13; }));
    // A field of nothing but 1 nibbles has no F to end the number.
    EXPECT_TRUE(charge([](test::ChargeFields& f) {
        f.number = std::vector<std::uint8_t>(kNumberFieldSize, 0x11);
    }));

    const auto logged = [](auto change) {
        CallEntry e = test::loggedCall(3, 15, "");
        change(e);
        return IsFaultyFileRecord(CallListKind::CALLS_LOG, e.toBytes());
    };
    EXPECT_FALSE(logged([](CallEntry&) {}));
    // The logged calls' number and zero values are not tested.
    EXPECT_FALSE(logged([](CallEntry& e) {
        e.day = 0;
        e.number.fill('1');
    }));
    EXPECT_TRUE(logged([](CallEntry& e) { e.day = 32; }));
    EXPECT_TRUE(logged([](CallEntry& e) { e.month = 13; }));
    // In this layout the subscriber is a plain integer, so the limit is tested with 100 itself,
    // and 255 is let through as the mark for no subscriber.
    EXPECT_TRUE(logged([](CallEntry& e) { e.subscriber = 100; }));
    EXPECT_FALSE(logged([](CallEntry& e) { e.subscriber = 255; }));
}

TEST(CallRowTest, TextsOfGoodAndImpossibleEntries) {
    CallEntry e = test::loggedCall(3, 5, "0301234567");
    e.amount = 1234;
    CallRow row = BuildCallRow(e, CallListKind::CALLS_LOG);
    EXPECT_EQ(row.typeText, "G");
    EXPECT_EQ(row.subscriberText, "12");
    EXPECT_EQ(row.shownNumber, "0301234567");
    EXPECT_EQ(row.timeText, "10:05");
    EXPECT_EQ(row.amountText, "12,34 DM");
    EXPECT_TRUE(row.valid);

    e.subscriber = 255;
    e.setNumberText("");
    EXPECT_EQ(BuildCallRow(e, CallListKind::CALLS_LOG).subscriberText, "AVA");
    EXPECT_EQ(BuildCallRow(e, CallListKind::CALLS_LOG).numberText, "- Privat ? -");
    e.subscriber = 150;
    e.type = 'X';
    // Sevens in the whole array leave no terminator, which turns the number into five question
    // marks while the date is still possible.
    e.number.fill('7');
    row = BuildCallRow(e, CallListKind::CALLS_LOG);
    EXPECT_EQ(row.subscriberText, "???");
    EXPECT_EQ(row.typeText, "?");
    EXPECT_EQ(row.numberText, "?????");

    // An impossible month spoils the whole row: the texts are masked, the number now with six
    // question marks, and amount and value drop to 0 so that they add nothing to a sum.
    e.month = 13;
    row = BuildCallRow(e, CallListKind::CALLS_LOG);
    EXPECT_FALSE(row.valid);
    EXPECT_EQ(row.subscriberText, "???");
    EXPECT_EQ(row.numberText, "??????");
    EXPECT_EQ(row.amountText, "?,??DM");
    EXPECT_EQ(row.timeText, "??:??");
    EXPECT_EQ(row.amount, 0u);
    EXPECT_EQ(row.value, 0u);
}

TEST(CallRowTest, ControlBytesInANumberNeverReachARowRaw) {
    // A damaged logged-calls file: a line feed, a control byte and DEL in the number, and a code
    // page 850 letter.
    const CallEntry e = test::loggedCall(3, 5, "030\n12\x01\x7f\x81");
    const CallRow row = BuildCallRow(e, CallListKind::CALLS_LOG);
    EXPECT_EQ(row.numberText, "030?12??ü");
    const std::string line = FormatExportRow(CallListKind::CALLS_LOG, row);
    // The first control character found must be the line feed that ends the row; an earlier hit
    // would come from the number.
    EXPECT_EQ(line.find_first_of("\n\x01\x7f"), line.size() - 1) << line;
}

TEST(ExportFormatTest, RowsOfEachKind) {
    CallEntry e = test::loggedCall(3, 15, "0301234567");
    EXPECT_EQ(FormatExportRow(CallListKind::CALLS_LOG, BuildCallRow(e, CallListKind::CALLS_LOG)),
              " G   12    0301234567   3.04.97  10:15     0,36 DM          3\n");
    e.year = 1997;
    e.value = 3725;
    e.amount = 123456;
    EXPECT_EQ(FormatExportRow(CallListKind::CALLS_1000, BuildCallRow(e, CallListKind::CALLS_1000)),
              " 12    0301234567   3.04.1997  10:15    1:02:05  1234,56 DM\n");
    e.subscriber = 255;
    EXPECT_EQ(FormatExportRow(CallListKind::CALLS_75, BuildCallRow(e, CallListKind::CALLS_75)),
              "AVA    0301234567   3.04.1997  10:15\n");
    // Widths count characters, not the bytes of a name with umlauts.
    CallRow named = BuildCallRow(e, CallListKind::CALLS_75);
    // "Müller" has six characters but seven bytes in UTF-8, so filling the fourteen columns after
    // "AVA" takes eight blanks, where a byte count would give seven.
    named.shownNumber = "Müller";
    EXPECT_EQ(FormatExportRow(CallListKind::CALLS_75, named),
              "AVA        Müller   3.04.1997  10:15\n");
}

} // namespace
} // namespace orvel
