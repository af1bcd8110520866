/*
 * Checks the rules for editing speed dial records: sorting, compacting, clearing, pasting, copying
 * and typing, plus the name index and the two short number lists. The record rules work in place
 * on a KwzImage over a byte vector and are told which slots to touch, so the tests fill slots, run
 * a rule and read back those slots and often a neighbour that must stay. Texts enter and leave as
 * UTF-8, while names are stored and compared in code page 850. Sorting, compacting and clearing
 * return whether they changed something, which repeated calls confirm.
 */
#include "context/AppContext.h"
#include "data/SpeedDialIndex.h"
#include "pages/PageRules.h"
#include "pages/SpeedDialRules.h"
#include "platform/Cp850.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <utility>
#include <vector>

using namespace orvel;

namespace {

using Image = std::vector<std::uint8_t>;

struct Record {
    std::string number;
    std::string name; ///< UTF-8
    bool operator==(const Record&) const = default;
};

// Lives in the namespace of Record so that GoogleTest finds it by argument-dependent lookup and
// prints records readably in failures.
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << '{' << r.number << ", " << r.name << '}';
}

class SpeedDialRulesTest : public ::testing::Test {
protected:
    /// Fills slots first, first + 1, ... with the records.
    void put(std::size_t first, const std::vector<Record>& records) {
        for (const Record& r : records) {
            kwz.setNumber(first, r.number);
            kwz.setNameUtf8(first, r.name);
            ++first;
        }
    }
    std::vector<Record> records(std::size_t first, std::size_t count) const {
        std::vector<Record> out;
        for (std::size_t n = first; n < first + count; ++n)
            out.push_back({kwz.number(n), kwz.nameUtf8(n)});
        return out;
    }
    // Builds the ascending list of consecutive slots that the rules take as their working set.
    static SpeedDialRecords run(std::size_t first, std::size_t count) {
        SpeedDialRecords out;
        for (std::size_t n = first; n < first + count; ++n)
            out.push_back(n);
        return out;
    }
    // One flag for each record of the list. The slots are not range checked, so they must be below
    // kSpeedDialCount.
    static std::vector<bool> selection(std::initializer_list<std::size_t> slots) {
        std::vector<bool> selected(kSpeedDialCount, false);
        for (const std::size_t n : slots)
            selected[n] = true;
        return selected;
    }

    // The parentheses give kKwzImageSize zero bytes; braces would mean a list of two elements.
    Image image = Image(kKwzImageSize, 0);
    // Must be declared after image, because it refers to those bytes and members are initialized
    // in declaration order.
    KwzImage kwz{image};
};

TEST_F(SpeedDialRulesTest, SortsByNumberWithEmptyNumbersLast) {
    put(10, {{"", "ohne"}, {"089", "B"}, {"0301", "A"}, {"", ""}, {"0301", "C"}, {"12", "D"}});
    // Record 16 lies outside the working set and stays where it is.
    put(16, {{"0", "außen"}});
    EXPECT_TRUE(SortSpeedDial(kwz, run(10, 6), SpeedDialSort::Number));
    // Numbers are compared as text, digit by digit: 0301 comes before 089 and 089 before 12,
    // although 12 is the smallest value. Equal keys keep their order, A before C and the two
    // records without a number as they stood.
    const std::vector<Record> expected = {{"0301", "A"}, {"0301", "C"}, {"089", "B"},
                                          {"12", "D"},   {"", "ohne"},  {"", ""}};
    EXPECT_EQ(records(10, 6), expected);
    EXPECT_EQ(kwz.number(16), "0");
    EXPECT_FALSE(SortSpeedDial(kwz, run(10, 6), SpeedDialSort::Number)) << "already sorted";
}

TEST_F(SpeedDialRulesTest, SortsByNameAsCodePage850WithoutCase) {
    // Umlauts are compared by their code page 850 upper case, so ä and Ä are the same letter;
    // as bytes they come after Z.
    put(0, {{"1", "Ärmel"},
            {"2", ""},
            {"3", "Zander"},
            {"4", "ärger"},
            {"5", "abel"},
            {"6", "Abelmann"}});
    SortSpeedDial(kwz, run(0, 6), SpeedDialSort::Name);
    // Ä is 0x8E in code page 850 and Z is 0x5A, so both umlaut names follow Zander. Between them g
    // comes before m, and abel precedes Abelmann as its beginning.
    const std::vector<Record> expected = {{"5", "abel"},  {"6", "Abelmann"}, {"3", "Zander"},
                                          {"4", "ärger"}, {"1", "Ärmel"},    {"2", ""}};
    EXPECT_EQ(records(0, 6), expected);
}

TEST_F(SpeedDialRulesTest, SortsByLastName) {
    // Only the text behind the last blank counts, so "Zoe von Müller" sorts under Müller and the
    // "von" has no effect.
    put(0, {{"1", "Anna Schulz"},
            {"2", "Zoe von Müller"},
            {"3", ""},
            {"4", "Max "},
            {"5", "Bauer"},
            {"6", "Otto Özdemir"}});
    SortSpeedDial(kwz, run(0, 6), SpeedDialSort::LastName);
    // A name ending with a blank has an empty last word and goes with the empty names.
    const std::vector<Record> expected = {{"5", "Bauer"},
                                          {"2", "Zoe von Müller"},
                                          {"1", "Anna Schulz"},
                                          {"6", "Otto Özdemir"},
                                          {"3", ""},
                                          {"4", "Max "}};
    EXPECT_EQ(records(0, 6), expected);
    EXPECT_EQ(LastWordOf("Zoe von Müller"), "Müller");
    EXPECT_EQ(LastWordOf("Bauer"), "Bauer");
    EXPECT_EQ(LastWordOf("Max "), "");
}

TEST_F(SpeedDialRulesTest, ComparisonsFollowTheFirstByteRuleForEmptyTexts) {
    // An empty text is greater than any other, the reverse of a plain string comparison, and this
    // is what puts empty records last. It is the exception to the rule below that a proper prefix
    // sorts first.
    EXPECT_GT(CompareSpeedDialNumbers("", "1"), 0);
    EXPECT_LT(CompareSpeedDialNumbers("1", ""), 0);
    EXPECT_EQ(CompareSpeedDialNumbers("", ""), 0);
    EXPECT_EQ(CompareSpeedDialNames(utf8ToCp850("MÜLLER"), utf8ToCp850("müller")), 0);
    EXPECT_LT(CompareSpeedDialNames(utf8ToCp850("Mü"), utf8ToCp850("Müller")), 0)
        << "a proper prefix sorts first";
    // Meier comes before Schmidt. Comparing the whole names would put Adam before Zoe and give the
    // opposite sign.
    EXPECT_LT(CompareSpeedDialLastNames("Zoe Meier", "Adam Schmidt"), 0);
}

TEST_F(SpeedDialRulesTest, CompactionMovesFilledRecordsUpAndClearsTheRest) {
    // A record counts as filled if it has a number or a name. Slots 20, 22 and 24 are filled, so
    // they move to 20, 21 and 22 in their old order, and 23 to 25 end up empty.
    put(20, {{"1", "eins"}, {"", ""}, {"", "nur Name"}, {"", ""}, {"5", ""}, {"", ""}});
    // A byte behind a text's end travels with the slot and goes with the moved-from slot.
    kwz.nameSlot(22)[20] = 0x55;
    put(19, {{"9", "vor dem Bereich"}});
    EXPECT_TRUE(CompactSpeedDial(kwz, run(20, 6)));
    const std::vector<Record> expected = {{"9", "vor dem Bereich"},
                                          {"1", "eins"},
                                          {"", "nur Name"},
                                          {"5", ""},
                                          {"", ""},
                                          {"", ""},
                                          {"", ""}};
    EXPECT_EQ(records(19, 7), expected);
    // Looks at the raw slots, since a text reads as empty as soon as its first byte is zero. All
    // 25 number bytes and 39 name bytes must be zero, including those behind the end of a text.
    for (std::size_t n = 23; n < 26; ++n) {
        EXPECT_EQ(std::ranges::count(kwz.numberSlot(n), 0), 25) << n;
        EXPECT_EQ(std::ranges::count(kwz.nameSlot(n), 0), 39) << n;
    }
    EXPECT_FALSE(CompactSpeedDial(kwz, run(20, 6)));
}

TEST_F(SpeedDialRulesTest, SelectionCheckDecidesSortingAndCompaction) {
    // Slots 0, 2 and 3 are filled, 1, 4 and 5 are empty. Selecting 2 to 5 gives filled records
    // followed by empty ones; selecting 0 to 2 has an empty record between filled ones, and 1 to 4
    // begins with one, which counts as a gap too.
    put(0, {{"1", ""}, {"", ""}, {"3", ""}, {"4", ""}, {"", ""}, {"", ""}});
    // context is the record under the popup menu, or nullopt if there is none. A selection without
    // empty records also yields EmptyAtEnd.
    const struct {
        std::vector<bool> selected;
        std::optional<std::size_t> context;
        SelectionShape shape;
    } cases[] = {
        {selection({2, 3, 4, 5}), 3, SelectionShape::EmptyAtEnd},
        {selection({2, 3}), std::nullopt, SelectionShape::EmptyAtEnd},
        {selection({0, 1, 2}), 0, SelectionShape::Gaps},
        {selection({1, 2, 3, 4}), std::nullopt, SelectionShape::Gaps},
        {selection({0, 2, 3}), 2, SelectionShape::Unfit}, // not one run
        {selection({2}), 2, SelectionShape::Unfit},       // one record
        {selection({}), std::nullopt, SelectionShape::Unfit},
        {selection({0, 1, 2}), 5, SelectionShape::Unfit}, // popup outside the selection
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckSpeedDialSelection(kwz, c.selected, c.context), c.shape)
            << static_cast<int>(c.shape);
}

TEST_F(SpeedDialRulesTest, WorkingSetIsThePopupRecordOrTheSelection) {
    const std::vector<bool> selected = selection({3, 1, 7});
    // The working set is ascending, whatever the order in which the slots were selected.
    EXPECT_EQ(SpeedDialWorkingSet(selected, std::nullopt), (SpeedDialRecords{1, 3, 7}));
    EXPECT_EQ(SpeedDialWorkingSet(selected, 3), (SpeedDialRecords{1, 3, 7}));
    // A popup record outside the selection replaces the selection instead of joining it.
    EXPECT_EQ(SpeedDialWorkingSet(selected, 5), (SpeedDialRecords{5}));

    // Delete over a popup record that is not selected empties that record alone.
    put(0, {{"10", "a"}, {"11", "b"}, {"12", "c"}, {"13", "d"}, {"14", "e"}, {"15", "f"}});
    EXPECT_TRUE(ClearSpeedDial(kwz, SpeedDialWorkingSet(selected, 5)));
    EXPECT_EQ(records(5, 1), (std::vector<Record>{{"", ""}}));
    EXPECT_EQ(records(1, 1), (std::vector<Record>{{"11", "b"}}));
    // Slot 7 is empty already, but slots 1 and 3 have content to lose, so the call still reports a
    // change.
    EXPECT_TRUE(ClearSpeedDial(kwz, SpeedDialWorkingSet(selected, std::nullopt)));
    EXPECT_EQ(records(0, 5),
              (std::vector<Record>{{"10", "a"}, {"", ""}, {"12", "c"}, {"", ""}, {"14", "e"}}));
    EXPECT_FALSE(ClearSpeedDial(kwz, {1, 3})) << "nothing left to empty";
}

TEST_F(SpeedDialRulesTest, PasteFollowsItsLineRules) {
    // The old content shows that a pasted line replaces the whole record: the line without a tab
    // must also remove the old name. Slot 0 lies before the start and stays.
    put(0, {{"999", "alt"},
            {"999", "alt"},
            {"999", "alt"},
            {"999", "alt"},
            {"999", "alt"},
            {"999", "alt"},
            {"999", "alt"}});
    const std::string longName(45, 'x');
    // Each line fills the next record with the digits before the first tab and the name behind it.
    // The empty line after "AB" uses up no record, so "88" lands in slot 6 and not in slot 7.
    const std::string text = "12ab34\tMüller\r\n"          // non-digits are skipped
                             "0123456789012345678\tLang\n" // 16 digits at most
                             "555 Tabulator fehlt\r\n"     // no tab: the name goes
                             "\t" +
                             longName +
                             "\r\n"         // 38 characters of a name
                             "77\tA\tB\n\n" // a control character in a name goes
                             "88\tEnde";    // the last line without end
    const SpeedDialPaste paste = PasteSpeedDial(kwz, text, 1);
    EXPECT_TRUE(paste.refused) << "the second tab";
    EXPECT_EQ(paste.filled, (SpeedDialRecords{1, 2, 3, 4, 5, 6}));
    const std::vector<Record> expected = {
        {"999", "alt"}, {"1234", "Müller"},         {"0123456789012345", "Lang"},
        {"555", ""},    {"", std::string(38, 'x')}, {"77", "AB"},
        {"88", "Ende"}};
    EXPECT_EQ(records(0, 7), expected);
}

TEST_F(SpeedDialRulesTest, PasteStopsAtTheLastRecordAndRefusesForeignCharacters) {
    // Three lines meet two remaining records. The third line is dropped and does not wrap around
    // to record 0.
    const SpeedDialPaste paste = PasteSpeedDial(kwz, "1\tEins\r\n2\tZwei €uro\r\n3\tDrei\r\n", 198);
    EXPECT_EQ(paste.filled, (SpeedDialRecords{198, 199}));
    EXPECT_TRUE(paste.refused);
    EXPECT_EQ(kwz.nameUtf8(199), "Zwei uro") << "never a '?' in place of the euro sign";
    EXPECT_EQ(kwz.number(0), "");

    const Image before = image;
    // An empty text fills nothing and leaves each byte of the image as it was.
    EXPECT_TRUE(PasteSpeedDial(kwz, "", 0).filled.empty());
    EXPECT_EQ(image, before);
}

TEST_F(SpeedDialRulesTest, ClipboardTextPastesBackToTheSameBytes) {
    for (std::size_t n = 0; n < kSpeedDialCount; ++n) {
        kwz.setNumber(n, std::string(24, static_cast<char>('0' + n % 10)));
        kwz.setName(n, std::string(38, 'a'));
    }
    const std::string full = SpeedDialClipboardText(kwz, run(0, kSpeedDialCount));
    // The largest possible line has 24 digits, a tab, 38 name characters and a two-byte line end,
    // 65 bytes in all; 200 such records give exactly 13000.
    EXPECT_LE(full.size(), 13000u);

    Image other(kKwzImageSize, 0);
    KwzImage target(other);
    put(0, {{"0301234", "Jürgen Weiß"}, {"", ""}, {"", "nur Name"}, {"089", ""}});
    const std::string text = SpeedDialClipboardText(kwz, run(0, 4));
    // An empty record still gets a line holding only its tab. Paste takes such a line as a record,
    // unlike a line with nothing in it, so the records behind it keep their places.
    EXPECT_EQ(text, "0301234\tJürgen Weiß\r\n\t\r\n\tnur Name\r\n089\t\r\n");
    PasteSpeedDial(target, text, 0);
    // Slot 0 of kwz held 24 digits before, while target started with zeros. Equal bytes show that
    // writing a shorter number leaves no remains of the old one.
    EXPECT_TRUE(std::ranges::equal(target.numberSlot(0), kwz.numberSlot(0)));
    for (std::size_t n = 0; n < 4; ++n) {
        EXPECT_EQ(target.number(n), kwz.number(n));
        EXPECT_EQ(target.name(n), kwz.name(n)) << n;
    }
}

TEST(SpeedDialEditTest, EndOfANumberEdit) {
    const std::string stored24(24, '5');
    // Non-digits are dropped first and the rest is cut to 17 digits: an x and 18 ones become 17
    // ones and earn both hints. changed compares the result with the text before the edit, so
    // "1-2-3" over "123" gives a hint but no change.
    const struct {
        std::string before;
        std::string edited;
        std::string number;
        std::string hint;
        bool changed;
    } cases[] = {
        // An edit that ends as it began keeps a stored number that the rules would cut.
        {stored24, stored24, stored24, "", false},
        {"12", "123", "123", "", true},
        {"12", "1a2b3", "123",
         "Es wurden nichtnumerische Zeichen festgestellt.\nDiese Zeichen wurden gelöscht", true},
        {"", "x" + std::string(18, '1'), std::string(17, '1'),
         "Es wurden nichtnumerische Zeichen festgestellt.\nDiese Zeichen wurden gelöscht"
         "\nAußerdem ist der Text länger als 16 Zeichen\nund wird gekürzt",
         true},
        {stored24, stored24 + "6", std::string(17, '5'),
         "Das Eingabefeld enthält mehr als 17 Zeichen\nDer Text wird gekürzt", true},
        {"123", "1-2-3", "123",
         "Es wurden nichtnumerische Zeichen festgestellt.\nDiese Zeichen wurden gelöscht", false},
    };
    for (const auto& c : cases) {
        const NumberEditEnd end = EndNumberEdit(c.before, c.edited);
        EXPECT_EQ(end.number, c.number) << c.edited;
        EXPECT_EQ(end.hint, c.hint) << c.edited;
        EXPECT_EQ(end.changed, c.changed) << c.edited;
    }
}

TEST(SpeedDialEditTest, EditorsTakeOnlyTheirCharacters) {
    // The second argument is the number of digits already there: with 15 the sixteenth is taken.
    EXPECT_TRUE(NumberKeyAccepted(U'7', 15));
    EXPECT_FALSE(NumberKeyAccepted(U'7', 16)) << "a 17th digit is refused";
    EXPECT_FALSE(NumberKeyAccepted(U'a', 0));
    EXPECT_TRUE(Cp850TextAccepted(U'ß'));
    EXPECT_FALSE(Cp850TextAccepted(U'€'));
    EXPECT_FALSE(Cp850TextAccepted(U'\t'));
    EXPECT_EQ(SpeedDialNameCp850("Weiß"), utf8ToCp850("Weiß"));
    // A name with a character outside code page 850 gives no result at all, where pasting drops
    // the character and keeps the rest.
    EXPECT_EQ(SpeedDialNameCp850("5 €"), std::nullopt);
    // The code is the slot plus 100, so the 200 slots give 100 to 299.
    EXPECT_EQ(SpeedDialCode(0), "100");
    EXPECT_EQ(SpeedDialCode(199), "299");
}

TEST(SpeedDialDataTest, ChangedNamesFlagTheListsAndRebuildTheIndex) {
    AppContext context;
    DataSet& set = context.speedDial;
    set.setSource(DataSet::kSourceFile);
    const KwzImage kwz(set.content);
    kwz.setNumber(3, "1234567");
    kwz.setName(3, "Bank");
    // The setters above only write bytes of the image, so this call is needed after a change of
    // names to flag the lists and renew the index.
    SpeedDialNamesChanged(context);
    EXPECT_EQ(set.namesChangedFlags, kNamesChangedAll);
    // The number looked up has 030 in front of the stored 1234567 and still finds the name.
    EXPECT_EQ(LookupSpeedDialName("0301234567", set, context.speedDialIndex), "Bank");

    // Set to one flag only, so that a call that flagged every list would show.
    set.namesChangedFlags = kNamesChangedCharges;
    IndexSpeedDial(context);
    EXPECT_EQ(set.namesChangedFlags, kNamesChangedCharges) << "indexing alone tells no list";
}

TEST(SpeedDialDataTest, IndexingDoesNotMakeLoadedDataLookChanged) {
    AppContext context;
    DataSet& set = context.speedDial;
    const KwzImage kwz(set.content);
    kwz.setNumber(0, "089");
    kwz.setName(0, "Ende");
    // A file from elsewhere with bytes behind the texts' ends, as loaded: content == reference.
    kwz.numberSlot(0)[10] = '7';
    kwz.nameSlot(0)[30] = 'x';
    // Copied after the stray bytes are written, so content and reference are equal before
    // indexing.
    set.reference = set.content;
    IndexSpeedDial(context);
    // Indexing clears the bytes behind the texts in content and reference alike. Clearing them in
    // content alone would make the data look edited.
    EXPECT_FALSE(set.changed());
    EXPECT_EQ(kwz.numberSlot(0)[10], 0);
    EXPECT_EQ(set.reference[KwzImage::kNames + 30], 0);
}

TEST(NumberListTest, ListsShowTheirOwnBytes) {
    Image image(kKwzImageSize, 0);
    const KwzImage kwz(image);
    kwz.setLocalAreaNumber(0, "12345");
    kwz.setBarredNumber(19, "0190");
    // Twenty entries of six bytes, enough for five digits and an end byte. Entry 19 starts at 19 *
    // 6 = 114, where the first digit of 0190 is expected below.
    EXPECT_EQ(NumberListShownBytes(kwz, NumberList::LocalArea).size(), 120u);
    // Comparing addresses shows that the bytes are the image's own and not a copy.
    EXPECT_EQ(NumberListBytes(kwz, NumberList::Barred).data(), &image[KwzImage::kBarredNumbers]);
    EXPECT_EQ(NumberListShownBytes(kwz, NumberList::Barred)[114], '0');
    EXPECT_STREQ(NumberListTitle(NumberList::Barred), "Sperrnummern");
}

} // namespace
