// The data files as text: every image comes back byte for byte from its text, whatever it holds;
// a text with a wrong value or an unknown key gives no image and names the line; two images are
// compared field by field.

#include "context/AppContext.h"
#include "data/DataFiles.h"
#include "data/KwzImage.h"
#include "textform/TextFields.h"
#include "textform/TextForm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace orvel {
namespace {

using Image = std::vector<std::uint8_t>;

// One factory data set of each of the three kinds, built anew for every instance, so a test can
// change its images without affecting another test.
struct FactorySets {
    DataSet configuration{kCfgImageSize, "*.cfg"};
    DataSet speedDial{kKwzImageSize, "*.kwz"};
    DataSet subscribers{kTlnImageSize, "*.tln"};

    FactorySets() {
        NewConfiguration(configuration);
        NewSpeedDial(speedDial);
        // The subscriber data is made from the configuration, so NewConfiguration has to run
        // before this call.
        NewSubscriberData(subscribers, configuration, false);
    }
    std::vector<Image> images() const {
        // The images are copies, in the order configuration, speed dial, subscribers, and remain
        // usable after the sets are gone.
        return {configuration.content, speedDial.content, subscribers.content};
    }
};

/// The line (1-based) of text that starts with start.
int lineStarting(const std::string& text, const std::string& start) {
    int line = 1;
    for (std::size_t at = 0; at < text.size(); ++line) {
        // Only the start of a line is compared: at is 0 or the position just after a newline, so
        // the same words further along a line do not match.
        if (text.compare(at, start.size(), start) == 0)
            return line;
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    // No line has the number 0, so a missing start cannot be mistaken for a hit.
    return 0;
}

/// text with the line that starts with start replaced by replacement.
std::string replaceLine(std::string text, const std::string& start,
                        const std::string& replacement) {
    // The leading newline ties the match to the start of a line, which also means the very first
    // line of text is never found. Only the first match is replaced.
    const std::size_t at = text.find("\n" + start);
    if (at == std::string::npos)
        return text;
    const std::size_t end = text.find('\n', at + 1);
    // The newline at at and the one at end both stay, so the neighbouring lines keep their places.
    // A replacement that itself holds a newline adds a line, which is how the tests insert a key
    // below a table's header.
    return text.replace(at + 1, end - at - 1, replacement);
}

/// A factory configuration with the simulator's first port: an MSN and its subscribers.
Image configurationWithMsns() {
    FactorySets sets;
    Image image = sets.configuration.content;
    // cfg and port write through to image, which is why the changes are in the vector returned
    // below.
    const CfgImage cfg(image);
    const auto port = cfg.port(Exchange::A, 1);
    port.setMsn(0, "4711001");
    port.setMsn(1, "4711002");
    // 0x3 sets the two lowest bits of the mask.
    port.setMsnMaskA(0, 0x3);
    return image;
}

// Dumps an image, applies the text and expects the same bytes. The ASSERT leaves only this helper,
// so a caller that wants to stop has to look at HasFailure() itself.
void expectRoundTrip(const Image& image, const std::string& what) {
    const std::string text = DumpDataText(image);
    const TextFormResult result = ApplyDataText(text);
    ASSERT_TRUE(result.errors.empty()) << what << ": " << result.errors.front().text() << "\n"
                                       << text;
    EXPECT_EQ(result.image, image) << what << "\n" << text;
}

TEST(TextForm, FactoryDataSetsComeBackByteForByte) {
    // The temporary FactorySets is destroyed before the loop body runs; the vector that images()
    // returned by value lives until the loop ends.
    for (const Image& image : FactorySets().images())
        expectRoundTrip(image, "factory " + std::to_string(image.size()));
    expectRoundTrip(configurationWithMsns(), "with MSNs");
}

// Random bytes reach every raw form; a factory image with a few bytes changed mixes readable
// values with broken ones, as a damaged file does.
TEST(TextForm, RandomAndDamagedImagesComeBackByteForByte) {
    // A fixed seed repeats the same sequence on each run, so a failing round can be reproduced
    // from the size and round number in its message.
    std::mt19937 random(20261216);
    // The standard does not allow a distribution over an 8-bit type, so int values are drawn and
    // narrowed.
    std::uniform_int_distribution<int> byte(0, 255);
    const std::vector<Image> factory = FactorySets().images();
    for (const Image& base : factory) {
        for (int round = 0; round < 200; ++round) {
            Image image = base;
            // Even rounds replace every byte; odd rounds write eight times at random places, which
            // changes at most eight bytes because a place or a value can repeat.
            if (round % 2 == 0) {
                for (std::uint8_t& b : image)
                    b = static_cast<std::uint8_t>(byte(random));
            } else {
                std::uniform_int_distribution<std::size_t> place(0, image.size() - 1);
                for (int n = 0; n < 8; ++n)
                    image[place(random)] = static_cast<std::uint8_t>(byte(random));
            }
            expectRoundTrip(image, "image " + std::to_string(image.size()) + " round " +
                                       std::to_string(round));
            // Stops at the first bad image, since each failure prints a complete text and up to
            // 600 rounds would follow.
            if (HasFailure())
                return;
        }
    }
}

TEST(TextForm, AWrongValueGivesItsLineFieldAndWhatIsAllowed) {
    const std::string text = DumpDataText(configurationWithMsns());
    struct Case {
        std::string table;
        std::string line;
        std::string replacement;
        std::string field;
        // Each part must occur somewhere in the message; the rest of the wording is left open.
        std::vector<std::string> parts;
    };
    // Several values lie just past a limit, such as 121 where 120 is the highest and 24 where 23
    // is. The others break a different rule: ten digits where eight fit, two raw bytes where
    // eleven are needed, an integer in place of a boolean, or a euro sign, which code page 850
    // lacks.
    const Case cases[] = {
        {"[anlage.A.port.1]",
         "msn_1 = ",
         "msn_1 = \"47a1\"",
         "anlage.A.port.1.msn_1",
         {"keine Ziffernfolge", "erlaubt: höchstens 8 Ziffern"}},
        {"[anlage.A.port.1]",
         "msn_1 = ",
         "msn_1 = \"1234567890\"",
         "anlage.A.port.1.msn_1",
         {"länger als 8 Zeichen"}},
        {"[anlage.A.rufverteilung]",
         "rws_zeit = ",
         "rws_zeit = 121",
         "anlage.A.rufverteilung.rws_zeit",
         {"nicht im Bereich 0 bis 120"}},
        {"[anlage.A]",
         "typ = ",
         "typ = \"VIZIVUV 183\"",
         "anlage.A.typ",
         {"unbekannter Wert", "\"VIZIVUV 180\", \"VIZIVUV 181\", \"VIZIVUV 182\""}},
        {"[anlage.A.teilnehmer.1]",
         "rufnummer = ",
         "rufnummer = \"11\"",
         "anlage.A.teilnehmer.1.rufnummer",
         {"doppelt vergeben"}},
        {"[anlage.A.berechtigung]",
         "master = ",
         "master = [3, 32]",
         "anlage.A.berechtigung.master",
         {"kein Steckplatz"}},
        {"[anlage.A.berechtigung]",
         "master = ",
         "master = [3, 30]",
         "anlage.A.berechtigung.master",
         {"Bit 30 oder 31 gesetzt"}},
        {"[zeichengabe]",
         "teilnehmer_zeichengabe = ",
         "teilnehmer_zeichengabe = \"5 €\"",
         "zeichengabe.teilnehmer_zeichengabe",
         {"Codepage 850"}},
        {"[anlage.A.steuerkontakte]",
         "start_stunde = ",
         "start_stunde = 24",
         "anlage.A.steuerkontakte.start_stunde",
         {"nicht im Bereich 0 bis 23", "oder \"-\""}},
        {"[anlage.A.port.1]",
         "konfiguriert = ",
         "konfiguriert = 1",
         "anlage.A.port.1.konfiguriert",
         {"kein Wahrheitswert", "true oder false"}},
        {"[anlage.A.port.1]",
         "eigene_rufnummer = ",
         "eigene_rufnummer = { roh = \"3132\" }",
         "anlage.A.port.1.eigene_rufnummer",
         {"falsche Rohdaten", "mit 11 Bytes hexadezimal"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        // The closing bracket is part of the search, so "[anlage.A]" does not stop at
        // "[anlage.A.port.1]".
        const std::size_t table = text.find(c.table);
        ASSERT_NE(table, std::string::npos);
        // The field's line within its table.
        const std::string head = text.substr(0, table);
        // replaceLine sees only the text from the table's header on, so a key of the same name in
        // an earlier table is left alone.
        std::string edited = head + replaceLine(text.substr(table), c.line, c.replacement);
        // replaceLine returns its input when it finds no line; without this check a misspelt case
        // would fail later with a misleading message.
        ASSERT_NE(edited, text);
        const TextFormResult result = ApplyDataText(edited);
        // The streamed message is evaluated only when the count is not one, so errors[1] exists
        // whenever the list is not empty.
        ASSERT_EQ(result.errors.size(), 1u)
            << (result.errors.empty() ? "" : result.errors[1].text());
        const TextFormError& error = result.errors.front();
        const std::size_t at = edited.find(c.replacement, table);
        EXPECT_EQ(error.line,
                  std::count(edited.begin(), edited.begin() + static_cast<long>(at), '\n') + 1);
        EXPECT_EQ(error.field, c.field);
        for (const std::string& part : c.parts)
            EXPECT_NE(error.message.find(part), std::string::npos) << error.text();
    }
}

TEST(TextForm, UnknownKeysAndDocumentsAreRefused) {
    const std::string text = DumpDataText(configurationWithMsns());
    struct Case {
        std::string edited;
        std::string line;
        std::string field;
        std::string part;
    };
    // A case either inserts a line below a header, appends to the end or replaces a value. The
    // broken TOML has an empty field because the text cannot be parsed down to a key.
    const Case cases[] = {
        {replaceLine(text, "[anlage.A.port.1]", "[anlage.A.port.1]\nfarbe = \"rot\""),
         "farbe = ", "anlage.A.port.1.farbe", "unbekannter Schlüssel; erlaubt: anschluss"},
        {text + "\n[anlage.C]\ntyp = \"VIZIVUV 180\"\n", "[anlage.C]", "anlage.C",
         "unbekannter Schlüssel; erlaubt: A, B"},
        {replaceLine(text, "art = ", "art = \"xyz\""), "art = ", "art", "unbekannte Art"},
        {replaceLine(text, "[rohdaten]", "[rohdaten]\n0x0000 = \"44\""), "0x0000",
         "rohdaten.0x0000", "gehört einem benannten Feld"},
        {text + "\nkaputt = [\n", "kaputt", "", "kein gültiges TOML"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + " " + c.part);
        const TextFormResult result = ApplyDataText(c.edited);
        // Only the first error is checked, so further errors may follow it.
        ASSERT_FALSE(result.errors.empty());
        const TextFormError& error = result.errors.front();
        EXPECT_EQ(error.line, lineStarting(c.edited, c.line));
        EXPECT_EQ(error.field, c.field);
        EXPECT_NE(error.message.find(c.part), std::string::npos) << error.text();
    }
}

TEST(TextForm, AnEditedValueChangesOnlyItsBytes) {
    const Image before = configurationWithMsns();
    // The text after # is a TOML comment, so the new value must be read without it.
    const std::string text =
        replaceLine(DumpDataText(before), "msn_1 = ", "msn_1 = \"4711009\"  # bearbeitet von Hand");
    const TextFormResult result = ApplyDataText(text);
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().text();
    Image expected = before;
    // The expected image is made with the setter rather than from text. Comparing whole images
    // also shows a change outside the MSN's bytes.
    CfgImage(expected).port(Exchange::A, 1).setMsn(1, "4711009");
    EXPECT_EQ(result.image, expected);
}

TEST(TextForm, AHandWrittenTextNeedsOnlyTheFieldsThatAreNotZero) {
    // Dotted keys and inline tables are tables as well; a raw form stays a field's value.
    const TextFormResult result =
        ApplyDataText("art = \"kwz\"\n"
                      "kurzwahl.150 = { nummer = \"0301\", name = \"Müller\" }\n"
                      "[sperrnummern]\n"
                      "2 = { roh = \"303139300000\" }\n");
    ASSERT_TRUE(result.errors.empty()) << result.errors.front().text();
    // Starts from zeros, so a field the text leaves out must come back as zero bytes.
    Image expected(kKwzImageSize, 0);
    const KwzImage kwz(expected);
    // Keys and indexes count differently: key 150 is index 50 here, and barred number 2 is index
    // 1.
    kwz.setNumber(50, "0301");
    kwz.setNameUtf8(50, "Müller");
    // The raw form 30 31 39 30 00 00 is the ASCII digits "0190" followed by two zero bytes.
    kwz.setBarredNumber(1, "0190");
    EXPECT_EQ(result.image, expected);
}

TEST(TextForm, DiffNamesExactlyTheChangedFields) {
    const Image before = configurationWithMsns();
    Image after = before;
    CfgImage(after).port(Exchange::A, 1).setMsn(1, "4711009");
    // An image compared with itself gives no changes, which rules out fields that are reported
    // regardless of their bytes.
    EXPECT_TRUE(DiffDataImages(before, before).empty());
    auto changes = DiffDataImages(before, after);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].text(),
              "anlage.A.port.1.msn_1: \"4711002\" -> \"4711009\"  (Seite \"Anlage A Port 1\": "
              "MSN 1)");

    // A bit of a byte that several fields share, and bytes no field names.
    after = before;
    // XOR flips the bit whatever it was, so there is a difference for any factory value.
    after[ConstCfgImage::kPortRecords[0]] ^= ConstPortRecord::kLineTypeBit;
    after[ConstCfgImage::kSignalling + 90] = 0x5A;
    changes = DiffDataImages(before, after);
    // One flipped bit must give one change, not one for each field that shares the byte.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].field, "anlage.A.port.1.mehrgeraeteanschluss");
    // A byte without a field is named by its offset in the image, with old and new value in
    // hexadecimal.
    EXPECT_EQ(changes[1].text(), "rohdaten.0x0840: 00 -> 5A");
}

} // namespace
} // namespace orvel
