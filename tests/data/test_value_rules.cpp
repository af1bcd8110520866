// The value rules a write checks before anything goes to the exchange: each kind of rule names
// the field it finds broken, new data sets keep every rule, and only the parts a write sends are
// looked at (exchange B in the networked mode, the ports the model has, subscribers with a
// number).

#include "data/DataFiles.h"
#include "data/ValueRules.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace orvel {
namespace {

using namespace std::string_view_literals;
using Image = std::vector<std::uint8_t>;

/// Bytes to put into an image at an offset.
struct Patch {
    // Counted from the start of the whole image, not of an exchange or a record.
    std::size_t offset;
    // Points into string literals, which outlive the table. Patches containing a zero byte need
    // the sv suffix: without it the text would end at the first zero, and "\x00" would patch
    // nothing.
    std::string_view bytes;
};

// One image with a few bytes changed, and the single problem expected from it.
struct Case {
    const char* what;
    std::vector<Patch> patches;
    /// The one field found broken and why; empty when the image must pass.
    std::string field;
    // Compared only when field is set; rows that must pass leave both empty.
    std::string reason;
};

// Applies the patches in order and without a bounds check, so offset plus length must lie within
// the image.
void apply(Image& image, const std::vector<Patch>& patches) {
    for (const Patch& patch : patches)
        std::copy(patch.bytes.begin(), patch.bytes.end(),
                  image.begin() + static_cast<std::ptrdiff_t>(patch.offset));
}

// Demands exactly one problem, so that a rule which also reports a neighbouring field fails the
// test. The full problem text goes into the message to show what was found instead.
void expectOnly(const std::vector<ValueProblem>& problems, const Case& c) {
    if (c.field.empty()) {
        EXPECT_TRUE(problems.empty()) << c.what << ": " << ValueProblemsText(problems);
        return;
    }
    // ASSERT leaves this function before problems[0] is read from an empty list; the caller's loop
    // goes on with the next case.
    ASSERT_EQ(problems.size(), 1u) << c.what << ": " << ValueProblemsText(problems);
    EXPECT_EQ(problems[0].field, c.field) << c.what;
    EXPECT_EQ(problems[0].reason, c.reason) << c.what;
}

Image newConfiguration() {
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    return configuration.content;
}

// Most rows sit just beyond a limit, often paired with one that must pass. 0x79 is 121 where 120
// is allowed, and E8 03 is 1000 in little-endian order where 999 is allowed. The text at 1870 has
// 33 characters and so overwrites its terminator, as "491" does in the three-byte field at 2062.
// Of the byte at 1691 only the low bits count: 0x03 fails, 0xF1 passes.
TEST(ValueRules, EachKindOfConfigurationRuleNamesTheBrokenField) {
    // The field starts at 89, so a patch there replaces its first characters and leaves the rest
    // as created.
    const std::string msn3 = "Anlage A, Port 1, MSN 3";
    // Internal numbers take three bytes each, from 1217 for A and 1317 for B, so 1220 is slot 1 of
    // A. Masks are four little-endian bytes: 0xBF at 1411 sets bit 31 of the mask at 1408. BCD
    // bytes read as decimal digits, so 0x24 is hour 24, while 0xAA stands for no value and passes.
    // The value 4 at 1307 selects the networked mode; only with it do the patches in exchange B's
    // area count.
    const Case cases[] = {
        {"digit field with another character", {{89, "12\x01"sv}}, msn3, "keine Ziffernfolge"},
        {"digit field without terminator",
         {{2062, "491"}},
         "Landeskennziffer",
         "mehr als 2 Ziffern"},
        {"bytes after a digit field's terminator", {{89, "1\0\xFF"sv}}, "", ""},
        {"one-digit internal number",
         {{1217, "1\0"sv}},
         "Anlage A, Teilnehmer 0, Rufnummer",
         "nicht zweistellig"},
        {"internal number with leading zero",
         {{1217, "05"}},
         "Anlage A, Teilnehmer 0, Rufnummer",
         "führende Null"},
        {"internal number twice",
         {{1220, "11"}},
         "Anlage A, Teilnehmer 1, Rufnummer",
         "doppelt vergeben"},
        {"98 while feature access by number is on",
         {{1220, "98"}},
         "Anlage A, Teilnehmer 1, Rufnummer",
         "wird von LM über Rufnummer verwendet"},
        {"98 while it is off", {{1220, "98"}, {2101, "\x02"}}, "", ""},
        {"text without terminator",
         {{1870, std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456")}},
         "Anlage A, ISDN-Zeichengabe",
         "länger als 32 Zeichen"},
        {"number out of range",
         {{1556, "\x79"}},
         "Anlage A, RWS-Zeit",
         "nicht im Bereich 0 bis 120"},
        {"16-bit number out of range",
         {{1790, "\xE8\x03"}},
         "Anlage A, Aktor 2, Schaltzeit",
         "nicht im Bereich 0 bis 999"},
        {"radio group index out of range",
         {{2100, "\x03"}},
         "Wartemusik",
         "nicht im Bereich 0 bis 2"},
        {"bits of a flag byte out of their list",
         {{1691, "\x03"}},
         "Anlage A, VIZIVUV-Port",
         "nicht im Bereich 1 bis 2"},
        {"preserved bits of the same byte", {{1691, "\xF1"}}, "", ""},
        {"BCD byte with a nibble above 9",
         {{1784, "\x5A"}},
         "Anlage A, Startzeit Minute",
         "keine BCD-Zahl"},
        {"BCD hour 24",
         {{1785, "\x24"}},
         "Anlage A, Startzeit Stunde",
         "nicht im Bereich 0 bis 23"},
        {"BCD no value", {{1785, "\xAA"}}, "", ""},
        {"four-wire door intercom on analog subscriber 3",
         {{1453, "\x05"}},
         "Anlage A, Teilnehmer 3, Endgerät",
         "nicht im Bereich 0 bis 4"},
        {"four-wire door intercom on analog subscriber 0", {{1450, "\x05"}}, "", ""},
        {"external class 6",
         {{1422, "\x06"}},
         "Anlage A, Teilnehmer 2, Externberechtigung",
         "nicht im Bereich 0 bis 5"},
        {"mask with bit 31", {{1411, "\xBF"}}, "Anlage A, Master", "Bit 30 oder 31 gesetzt"},
        {"MSN assignment with bit 30",
         {{155, "\x40"}},
         "Anlage A, Port 1, MSN 0, Zuordnung",
         "Bit 30 oder 31 gesetzt"},
        {"exchange type 3", {{36, "\x03"}}, "Anlage A, Anlagentyp", "nicht im Bereich 0 bis 2"},
        {"operating mode 5", {{1307, "\x05"}}, "Anlage A, Betriebsart", "nicht im Bereich 0 bis 4"},
        {"port 1 used internally",
         {{37, "\x52"}},
         "Anlage A, Port 1, Betriebsart",
         "kein externer Anschluß"},
        {"port 1 not configured",
         {{37, "\x80"}},
         "Anlage A, Port 1, Betriebsart",
         "nicht konfiguriert"},
        {"port configured without a use",
         {{232, "\x02"}},
         "Anlage A, Port 2, Betriebsart",
         "konfiguriert ohne Anschlußart"},
        {"port not configured, whatever its use bits", {{232, "\xC0"}}, "", ""},
        {"preserved bytes of a port", {{49, "\xFF\xFF"}}, "", ""},
        {"a port the model lacks", {{36, "\x00"sv}, {232, "\x02\xFF"}, {452, "x"}}, "", ""},
        {"exchange B outside the networked mode", {{623, "\x01"}, {648, "x"}, {1317, "1"}}, "", ""},
        {"exchange B in the networked mode",
         {{1307, "\x04"}, {648, "x"}},
         "Anlage B, Port 1, MSN 0",
         "keine Ziffernfolge"},
        {"exchange B's number in exchange A",
         {{1307, "\x04"}, {1317, "11"}},
         "Anlage B, Teilnehmer 0, Rufnummer",
         "auch in Anlage A vergeben"},
        {"exchange B's own main-exchange number and mode byte",
         {{1307, "\x04"}, {1308, "x"}, {1407, "\x07"}},
         "",
         ""},
        {"exchange B's global charge settings",
         {{1307, "\x04"}, {1779, "\x03"}, {1783, "\xFF"}},
         "",
         ""},
    };
    for (const Case& c : cases) {
        // Each case starts from the valid defaults, so the patches alone can cause a problem.
        Image cfg = newConfiguration();
        apply(cfg, c.patches);
        expectOnly(CheckConfigurationValues(cfg), c);
    }
}

// The text is field, reason and then the value in parentheses. Digit fields are quoted with
// unprintable characters escaped, numbers are shown in decimal: 0xC8 appears as 200.
TEST(ValueRules, ProblemTextNamesFieldReasonAndValue) {
    Image cfg = newConfiguration();
    apply(cfg, {{89, "12\x01"sv}, {1556, "\xC8"}});
    const auto problems = CheckConfigurationValues(cfg);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].text(), "Anlage A, Port 1, MSN 3: keine Ziffernfolge (\"12\\x01\")");
    // The offset is the start of the field, although the offending character is two bytes further
    // on, at 91.
    EXPECT_EQ(problems[0].offset, 89u);
    EXPECT_EQ(problems[1].text(), "Anlage A, RWS-Zeit: nicht im Bereich 0 bis 120 (200)");
}

TEST(ValueRules, SpeedDialNumbersAndShortListsAreDigitsNamesAreFree) {
    // Number slots are 25 bytes long and start at 20; slot 5 is reported as 105. Local-area
    // numbers take six bytes from 12820, so six digits leave no room for the terminator, and the
    // entry at index 2 is reported as number 3. The last row fills the 20-byte header and a name
    // at 5020 = 20 + 200 * 25, right behind the numbers, and must still pass.
    const Case cases[] = {
        {"speed-dial number", {{20 + 25 * 5, "12a"}}, "Kurzwahl 105", "keine Ziffernfolge"},
        {"local-area number of six digits",
         {{12820 + 6 * 2, "123456"}},
         "Nahbereichsnummer 3",
         "mehr als 5 Ziffern"},
        {"barred number", {{12940, "0190\x7F"}}, "Sperrnummer 1", "keine Ziffernfolge"},
        {"names and header are never sent",
         {{0, "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10\x11\x12\x13\x14"},
          {5020, "\xFF\xFE\x01 without any terminator in the whole slot \x01"}},
         "",
         ""},
    };
    for (const Case& c : cases) {
        DataSet speedDial(kKwzImageSize, "*.kwz");
        NewSpeedDial(speedDial);
        apply(speedDial.content, c.patches);
        expectOnly(CheckSpeedDialValues(speedDial.content), c);
    }
}

TEST(ValueRules, SubscriberRecordsWithANumberAreChecked) {
    constexpr std::size_t kRecord = 124;
    // 30 records of 124 bytes for exchange A come first: 30 * 124 = 3720.
    constexpr std::size_t kB = 3720;
    // The external class sits in bits 2 to 4 of byte 12: 0x1C gives class 7, while 0xF7 gives 5
    // with the surrounding bits set. The wake-up minute is BCD, so 0x60 means 60, and FF FF means
    // unset. Subscriber 16 has no number in a new configuration, so its terminal code 0 goes
    // unnoticed, as does that of B's subscriber 0 outside the networked mode.
    const Case cases[] = {
        {"terminal code",
         {{kRecord * 3 + 123, "\x12"}},
         "Anlage A, Teilnehmer 3, Endgerätekennung",
         "unbekannte Kennung"},
        {"wake-up minute 60",
         {{8, "\x60"}},
         "Anlage A, Teilnehmer 0, Weckzeit Minute",
         "nicht im Bereich 0 bis 59"},
        {"wake-up time unset", {{8, "\xFF\xFF"}}, "", ""},
        {"external class 7",
         {{kRecord * 12 + 12, "\x1C"}},
         "Anlage A, Teilnehmer 12, Externberechtigung",
         "nicht im Bereich 0 bis 5"},
        {"preserved bits around the external class", {{kRecord * 12 + 12, "\xF7"}}, "", ""},
        {"forwarding number",
         {{kRecord + 22, "0\x0A"}},
         "Anlage A, Teilnehmer 1, Rufweiterleitung bei Besetzt",
         "keine Ziffernfolge"},
        {"the slot kind is never sent", {{0, "\xFF"}}, "", ""},
        {"subscriber without a number", {{kRecord * 16 + 123, "\x00"sv}}, "", ""},
        {"exchange B outside the networked mode", {{kB + 123, "\x00"sv}}, "", ""},
    };
    DataSet configuration(kCfgImageSize, "*.cfg");
    NewConfiguration(configuration);
    for (const Case& c : cases) {
        DataSet subscribers(kTlnImageSize, "*.tln");
        // Derives valid records from the shared configuration, which the checks need as well: it
        // tells which subscribers have a number and whether exchange B takes part.
        NewSubscriberData(subscribers, configuration, false);
        apply(subscribers.content, c.patches);
        expectOnly(CheckSubscriberValues(subscribers.content, configuration.content), c);
    }

    // In the networked mode exchange B's records with a number go out too.
    CfgImage(configuration.content)
        .numberPlan(Exchange::A)
        .setOperatingMode(OperatingMode::Networked);
    DataSet subscribers(kTlnImageSize, "*.tln");
    NewSubscriberData(subscribers, configuration, false);
    // Slot 9 of exchange B has the number 94, so its record is checked now; terminal code 0 is not
    // a known one.
    subscribers.content[kB + kRecord * 9 + 123] = 0;
    // The patch list is empty because the byte has already been written directly.
    expectOnly(
        CheckSubscriberValues(subscribers.content, configuration.content),
        {"exchange B", {}, "Anlage B, Teilnehmer 9, Endgerätekennung", "unbekannte Kennung"});
}

// Guards the agreement between the creating functions and the rules: a new default outside a
// rule's range, or a rule made stricter than the defaults, fails here.
TEST(ValueRules, NewDataSetsKeepEveryRule) {
    DataSet configuration(kCfgImageSize, "*.cfg");
    DataSet speedDial(kKwzImageSize, "*.kwz");
    DataSet subscribers(kTlnImageSize, "*.tln");
    NewConfiguration(configuration);
    NewSpeedDial(speedDial);
    NewSubscriberData(subscribers, configuration, false);
    EXPECT_TRUE(CheckConfigurationValues(configuration.content).empty());
    EXPECT_TRUE(CheckSpeedDialValues(speedDial.content).empty());
    EXPECT_TRUE(CheckSubscriberValues(subscribers.content, configuration.content).empty());

    // The defaults of exchange B are made for the networked mode as well.
    CfgImage(configuration.content)
        .numberPlan(Exchange::A)
        .setOperatingMode(OperatingMode::Networked);
    // Created again after the mode change, so that the records belong to the configuration they
    // are checked against.
    NewSubscriberData(subscribers, configuration, false);
    // Comparing the text instead of calling empty() makes a failure print the problems themselves.
    EXPECT_EQ(ValueProblemsText(CheckConfigurationValues(configuration.content)), "");
    EXPECT_EQ(ValueProblemsText(CheckSubscriberValues(subscribers.content, configuration.content)),
              "");
}

// Five problems are written out and the others only counted: 7 - 5 gives "2 weitere".
TEST(ValueRules, MessageListsTheFirstProblemsAndCountsTheRest) {
    std::vector<ValueProblem> problems;
    for (int i = 0; i < 7; ++i)
        problems.push_back({"Feld " + std::to_string(i), "falsch", std::to_string(i),
                            static_cast<std::size_t>(i)});
    EXPECT_EQ(ValueProblemsText(problems), "Feld 0: falsch (0)\nFeld 1: falsch (1)\n"
                                           "Feld 2: falsch (2)\nFeld 3: falsch (3)\n"
                                           "Feld 4: falsch (4)\n… und 2 weitere");
    // Exactly five is the edge case: all are listed, and no counting line may follow.
    problems.resize(5);
    EXPECT_EQ(ValueProblemsText(problems).find("weitere"), std::string::npos);
}

} // namespace
} // namespace orvel
