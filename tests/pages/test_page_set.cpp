/*
 * Checks which notebook pages a rebuild leaves in place for a given state of the data. The fixture
 * edits a configuration image through CfgImage, hands it to PageSetRebuild as PageSetData, and
 * applySteps replays the returned steps on a bitset, so the tests can compare the final set of
 * pages. The starting set decides what a test proves: an empty one shows which pages are inserted,
 * a full one shows which surplus pages are deleted. Separate tests cover the order of the steps,
 * the place of a new page and the page table.
 */
#include "data/CfgImage.h"
#include "data/DataFiles.h"
#include "pages/PageSet.h"
#include "pages/PageTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <vector>

using namespace orvel;

namespace {

using Pages = std::bitset<kPageCount>;

// An index of kPageCount or more makes bitset::set throw std::out_of_range. For the constants
// below that would end the program before a test runs.
Pages pagesOf(std::initializer_list<std::size_t> indexes) {
    Pages pages;
    for (std::size_t index : indexes)
        pages.set(index);
    return pages;
}

/// The indexes of the pages, readable in a failure message.
std::vector<std::size_t> indexesOf(const Pages& pages) {
    // The result is ascending and free of duplicates, so two lists are equal exactly when the page
    // sets are.
    std::vector<std::size_t> indexes;
    for (std::size_t index = 0; index < pages.size(); ++index) {
        if (pages[index])
            indexes.push_back(index);
    }
    return indexes;
}

/// The pages present after the rebuild's steps, starting from `before`.
Pages applySteps(const std::vector<PageStep>& steps, Pages before = {}) {
    // Steps run in list order, so a later step for the same page wins. A page without a step keeps
    // its bit from `before`, which tells an untouched page from a deleted one.
    for (const PageStep& step : steps)
        before.set(step.index, step.change == PageChange::Insert);
    return before;
}

const Pages kAlways =
    pagesOf({PAGE_FILES, PAGE_EXCHANGE, PAGE_SERVICE, PAGE_EXTENDED_SERVICE, PAGE_CALLS,
             PAGE_CHARGES_1000, PAGE_INCOMING_CALLS, PAGE_SETTINGS, PAGE_INTERFACE});
/// Without the hook library no step touches these.
const Pages kUntouched = pagesOf({PAGE_FAXWORKS, 33, 34});
// Expected as soon as the configuration has a source. Port pages, the MSN page and B's pages
// depend on further conditions, so the tests add them where they apply.
const Pages kConfiguration = pagesOf({PAGE_OPERATING_MODE, PAGE_EXTERNAL_LINE, PAGE_TERMINALS,
                                      PAGE_PERMISSIONS, PAGE_DISTRIBUTION, PAGE_OTHER, PAGE_CHARGES,
                                      PAGE_SUBSCRIBER_CHARGES, PAGE_NUMBERS_A, PAGE_CONTACTS_A});

class PageSetTest : public ::testing::Test {
protected:
    PageSetTest() { NewConfiguration(configuration); }

    // Fills in the configuration part only. Tests that need speed dial, subscriber or hook library
    // input set those fields on the result.
    PageSetData data() {
        PageSetData result;
        result.configurationHasSource = configuration.source() != DataSet::kSourceNone;
        result.configuration = configuration.content;
        return result;
    }
    // Setters called on this temporary write into configuration.content, where data() picks them
    // up. A fresh object for each access avoids holding on to content that NewConfiguration may
    // have replaced.
    CfgImage cfg() { return CfgImage(configuration.content); }
    // Both settings are needed: A's networked mode makes the cascade, and B's type gives its
    // number of ports, one more than the type value. makeCascade(1) therefore yields two B ports.
    void makeCascade(std::uint8_t typeB) {
        cfg().numberPlan(Exchange::A).setOperatingMode(OperatingMode::Networked);
        cfg().setExchangeType(Exchange::B, static_cast<ExchangeType>(typeB));
    }

    // Initialized before the constructor body runs, so NewConfiguration receives a data set that
    // already has its size and file pattern.
    DataSet configuration{kCfgImageSize, "*.cfg"};
};

TEST_F(PageSetTest, WithoutDataOnlyTheAlwaysPresentPagesRemain) {
    configuration.setSource(DataSet::kSourceNone);
    // Even a content that describes a cascade with an MSN port shows nothing without a source.
    makeCascade(2);
    cfg().port(Exchange::A, 1).setFlags(0x90);
    // From a full set, everything that is neither always present nor untouched must be deleted.
    // From an empty set, the untouched pages must stay absent, which shows that they get no insert
    // step either.
    EXPECT_EQ(indexesOf(applySteps(PageSetRebuild(data()), Pages().set())),
              indexesOf(kAlways | kUntouched));
    EXPECT_EQ(indexesOf(applySteps(PageSetRebuild(data()))), indexesOf(kAlways));
}

TEST_F(PageSetTest, ConnectionPagesFollowTheStoredCounts) {
    struct Case {
        std::uint8_t typeA;
        Pages ports;
    };
    // The stored type is one less than the number of ports, and the port pages have consecutive
    // indexes: type 2 gives PAGE_PORT_A1 up to PAGE_PORT_A1 + 2.
    const Case cases[] = {
        {0, pagesOf({PAGE_PORT_A1})},
        {1, pagesOf({PAGE_PORT_A1, PAGE_PORT_A1 + 1})},
        {2, pagesOf({PAGE_PORT_A1, PAGE_PORT_A1 + 1, PAGE_PORT_A1 + 2})},
    };
    for (const Case& c : cases) {
        cfg().setExchangeType(Exchange::A, static_cast<ExchangeType>(c.typeA));
        // Starting from every page present shows that the surplus pages are deleted.
        EXPECT_EQ(indexesOf(applySteps(PageSetRebuild(data()), Pages().set())),
                  indexesOf(kAlways | kConfiguration | c.ports | kUntouched))
            << "type " << int(c.typeA);
    }
}

TEST_F(PageSetTest, NewConfigurationShowsThreePortsOfExchangeA) {
    EXPECT_EQ(configuration.source(), DataSet::kSourceNew);
    EXPECT_EQ(indexesOf(applySteps(PageSetRebuild(data()))),
              indexesOf(kAlways | kConfiguration |
                        pagesOf({PAGE_PORT_A1, PAGE_PORT_A1 + 1, PAGE_PORT_A1 + 2})));
    EXPECT_FALSE(PageSetCascade(data()));
}

TEST_F(PageSetTest, CascadeAddsThePagesOfExchangeB) {
    makeCascade(1);
    const Pages pages = applySteps(PageSetRebuild(data()));
    // Masking with all three B port pages catches a missing page as well as a surplus third one.
    // Type 1 stands for two ports.
    EXPECT_EQ(indexesOf(pages & pagesOf({PAGE_PORT_B1, PAGE_PORT_B1 + 1, PAGE_PORT_B1 + 2})),
              indexesOf(pagesOf({PAGE_PORT_B1, PAGE_PORT_B1 + 1})));
    EXPECT_TRUE(pages[PAGE_NUMBERS_B] && pages[PAGE_CONTACTS_B]);
    ASSERT_TRUE(PageSetCascade(data()));

    // The tilde marks the mnemonic character of a Presentation Manager text. In a cascade A's tab
    // carries it and B's tab has none.
    EXPECT_EQ(PageTabText(PAGE_NUMBERS_A, true), "~Rufnummern A");
    EXPECT_EQ(PageTabText(PAGE_NUMBERS_B, true), "Rufnummern B");
    EXPECT_EQ(PageStatusText(PAGE_NUMBERS_A, true), "Rufnummernzuordnung - Anlage A");
    EXPECT_EQ(PageStatusText(PAGE_CONTACTS_B, true), "Steuerkontakte - Anlage B");
    EXPECT_EQ(PageTabText(PAGE_CONTACTS_A, false), "S~teuerkontakte");
    EXPECT_EQ(PageStatusText(PAGE_NUMBERS_A, false), "Rufnummernzuordnung");
    EXPECT_EQ(PageTabText(PAGE_PORT_A1 + 2, true), "Anlage A Port 3");

    // Back to a single exchange: B's pages go.
    cfg().numberPlan(Exchange::A).setOperatingMode(OperatingMode::Single);
    // Starts from the cascade's pages, since from an empty set missing delete steps would go
    // unnoticed. B's stored type is still 1, so the operating mode alone takes its pages away.
    const Pages single = applySteps(PageSetRebuild(data()), pages);
    EXPECT_FALSE(single[PAGE_NUMBERS_B] || single[PAGE_CONTACTS_B] || single[PAGE_PORT_B1] ||
                 single[PAGE_PORT_B1 + 1]);
    EXPECT_TRUE(single[PAGE_NUMBERS_A] && single[PAGE_CONTACTS_A]);
}

TEST_F(PageSetTest, MsnPageNeedsAnExistingMultipointExternalPort) {
    struct Case {
        const char* what;
        Exchange exchange;
        unsigned port;
        std::uint8_t flags;
        std::uint8_t typeA;
        bool cascade;
        bool shown;
    };
    // By these cases 0x10 marks multipoint, and the two top bits tell external (0x80) from
    // internal (0x40) and networked (0xC0). 0x9E behaves like 0x90, so the low four bits do not
    // matter. With type 1 exchange A has two ports, hence port 3 does not count even with fitting
    // flags.
    const Case cases[] = {
        {"A1 external multipoint", Exchange::A, 1, 0x90, 0, false, true},
        {"A1 external point-to-point", Exchange::A, 1, 0x80, 2, false, false},
        {"A1 internal multipoint", Exchange::A, 1, 0x50, 2, false, false},
        {"A1 networked multipoint", Exchange::A, 1, 0xD0, 2, false, false},
        {"A3 beyond the count", Exchange::A, 3, 0x90, 1, false, false},
        {"A3 within the count", Exchange::A, 3, 0x9E, 2, false, true},
        {"B2 without a cascade", Exchange::B, 2, 0x90, 2, false, false},
        {"B2 in a cascade", Exchange::B, 2, 0x90, 2, true, true},
    };
    for (const Case& c : cases) {
        NewConfiguration(configuration);
        for (unsigned port = 1; port <= kPortsPerExchange; ++port) {
            // 0x52 has the internal bits, so no port of the baseline qualifies and the result
            // depends on the one port set below.
            cfg().port(Exchange::A, port).setFlags(0x52);
            cfg().port(Exchange::B, port).setFlags(0x52);
        }
        cfg().setExchangeType(Exchange::A, static_cast<ExchangeType>(c.typeA));
        if (c.cascade)
            makeCascade(2);
        // Must come after the loop above, which would overwrite it.
        cfg().port(c.exchange, c.port).setFlags(c.flags);
        // PAGE_MSN is present at the start, so a case that expects false passes only if the
        // rebuild deletes the page.
        EXPECT_EQ(applySteps(PageSetRebuild(data()), pagesOf({PAGE_MSN}))[PAGE_MSN], c.shown)
            << c.what;
    }
}

TEST_F(PageSetTest, SpeedDialSubscriberAndFaxPagesFollowTheirOwnConditions) {
    configuration.setSource(DataSet::kSourceNone);
    PageSetData in = data();
    in.speedDialHasSource = true;
    EXPECT_EQ(indexesOf(applySteps(PageSetRebuild(in))),
              indexesOf(kAlways | pagesOf({PAGE_SPEED_DIAL, PAGE_LOCAL_AREA, PAGE_BARRED})));
    in.speedDialHasSource = false;
    in.subscribersHaveSource = true;
    // Starting from every page shows that the page is deleted once the speed dial data has no
    // source.
    EXPECT_EQ(applySteps(PageSetRebuild(in), Pages().set())[PAGE_SPEED_DIAL], false);
    EXPECT_EQ(indexesOf(applySteps(PageSetRebuild(in))),
              indexesOf(kAlways | pagesOf({PAGE_SUBSCRIBERS})));

    const auto steps = PageSetRebuild(in);
    // Counts the steps themselves, because starting from an empty set a delete step and no step at
    // all would leave the same result.
    EXPECT_EQ(std::count_if(steps.begin(), steps.end(),
                            [](const PageStep& step) { return step.index == PAGE_FAXWORKS; }),
              0);
    in.hookLibraryLoaded = true;
    EXPECT_TRUE(applySteps(PageSetRebuild(in))[PAGE_FAXWORKS]);
}

TEST_F(PageSetTest, AlwaysPresentPagesAreTakenFirstInTheirOrder) {
    const auto steps = PageSetRebuild(data());
    // Nine pages are always inserted, so eight steps are sure to exist. Page 31 is taken between 3
    // and 4: the order of the steps is not the order of the indexes.
    const std::vector<PageStep> first(steps.begin(), steps.begin() + 8);
    const PageChange in = PageChange::Insert;
    EXPECT_EQ(first, (std::vector<PageStep>{
                         {0, in}, {1, in}, {2, in}, {3, in}, {31, in}, {4, in}, {5, in}, {6, in}}));
}

TEST(PageInsertBehindTest, NewPageGoesBehindTheNearestLowerInsertedPage) {
    // An id of 0 means that the page is not inserted. As a result, 0 means that no page with a
    // lower index is there to go behind.
    std::array<std::uint32_t, kPageCount> ids{};
    EXPECT_EQ(PageInsertBehind(ids, PAGE_EXCHANGE), 0u);
    ids[PAGE_FILES] = 11;
    ids[PAGE_SERVICE] = 12;
    ids[PAGE_SETTINGS] = 13;
    EXPECT_EQ(PageInsertBehind(ids, PAGE_FILES), 0u);
    EXPECT_EQ(PageInsertBehind(ids, PAGE_EXCHANGE), 11u);
    // The page's own id 12 is passed over. Only lower indexes count, so the answer is the id of
    // PAGE_FILES.
    EXPECT_EQ(PageInsertBehind(ids, PAGE_SERVICE), 11u);
    EXPECT_EQ(PageInsertBehind(ids, PAGE_CALLS), 12u);
    EXPECT_EQ(PageInsertBehind(ids, PAGE_INTERFACE), 13u);
}

TEST(PageTableTest, SlotsCarryTheirDialogsAndTabKinds) {
    EXPECT_EQ(PageTableSlot(PAGE_EXCHANGE).dialogId, DLG_EXCHANGE);
    EXPECT_EQ(PageTableSlot(PAGE_SERVICE).tab, PageTab::Minor);
    EXPECT_EQ(PageTableSlot(PAGE_NUMBERS_B).tab, PageTab::Major);
    EXPECT_EQ(PageTableSlot(PAGE_BARRED).statusText, std::string("Spernummern"));
    EXPECT_FALSE(PageSlotUsed(33));
    EXPECT_FALSE(PageSlotUsed(34));
    // The first index past the table must be answered with false, not looked up.
    EXPECT_FALSE(PageSlotUsed(kPageCount));
}

} // namespace
