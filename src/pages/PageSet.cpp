/*
 * Turns the state of the data sets into an ordered list of pages to insert or delete.
 * PageSetDataOf collects the inputs from the context, and PageSetRebuild reads exchange types,
 * operating mode and port flags from them and records its decisions in a Steps object. No window
 * is touched: the caller carries out the steps, and PageInsertBehind tells it where a new page
 * belongs. Configuration reads go through imageOf, so content of the wrong size leads to defaults
 * instead of a read beyond its end.
 */
#include "pages/PageSet.h"

#include "data/CfgImage.h"
#include "pages/PageTable.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace orvel {
namespace {

/// Bits 7..6 of a connection record's first byte: 10 = external line.
constexpr std::uint8_t kUseMask = 0xC0;
constexpr std::uint8_t kUseExternal = 0x80;
/// Bit 4: point-to-multipoint.
constexpr std::uint8_t kMultipointBit = 0x10;

/// The stored exchange type is the number of connections minus one.
unsigned connectionCount(std::uint8_t storedType) {
    // Larger stored values are cut to the last known type: 0 gives one connection, 2 gives three,
    // and 9 also gives three.
    return std::min<unsigned>(storedType, kPortsPerExchange - 1) + 1;
}

std::optional<ConstCfgImage> imageOf(const PageSetData& data) {
    if (data.configuration.size() != kCfgImageSize)
        return std::nullopt;
    return ConstCfgImage(data.configuration);
}

// Without a whole image the type is 0, which connectionCount turns into one connection.
std::uint8_t storedType(const PageSetData& data, Exchange exchange) {
    const auto cfg = imageOf(data);
    return cfg ? static_cast<std::uint8_t>(cfg->exchangeType(exchange)) : 0;
}

// 0x90 passes; 0x80 lacks the multipoint bit, and 0xD0 has both use bits set and so is not
// external.
bool multipointExternal(std::uint8_t flags) {
    return (flags & kUseMask) == kUseExternal && (flags & kMultipointBit) != 0;
}

/// Whether an existing connection record is an external point-to-multipoint line.
bool msnPageWanted(const PageSetData& data, bool cascade) {
    const auto cfg = imageOf(data);
    if (!cfg)
        return false;
    auto anyOf = [&](Exchange exchange) {
        // Records beyond the exchange's connections are not looked at, so what they still hold
        // cannot bring up the MSN page.
        const unsigned count = connectionCount(storedType(data, exchange));
        for (unsigned port = 1; port <= count; ++port) {
            if (multipointExternal(cfg->port(exchange, port).flags()))
                return true;
        }
        return false;
    };
    return anyOf(Exchange::A) || (cascade && anyOf(Exchange::B));
}

// Collects steps in the order of the calls. insert and remove act unconditionally, while show and
// what builds on it also depend on whether the configuration has a source.
class Steps {
public:
    explicit Steps(bool configurationHasSource)
        : show_(configurationHasSource) {}

    void insert(std::initializer_list<std::size_t> pages) { add(pages, PageChange::Insert); }
    void remove(std::initializer_list<std::size_t> pages) { add(pages, PageChange::Delete); }
    /// Inserted while the configuration has a source, deleted otherwise.
    void show(std::initializer_list<std::size_t> pages) {
        add(pages, show_ ? PageChange::Insert : PageChange::Delete);
    }
    // A wanted page is still deleted when the configuration has no source, because show decides
    // again.
    void showIf(bool wanted, std::initializer_list<std::size_t> pages) {
        if (wanted)
            show(pages);
        else
            remove(pages);
    }
    /// The connection pages from first on: one per connection, the rest deleted.
    void connections(std::size_t first, unsigned count) {
        // Runs over all ports, not just count, so that pages left from a larger exchange are
        // deleted. With count 2, first and first + 1 are shown and first + 2 is deleted.
        for (unsigned port = 0; port < kPortsPerExchange; ++port)
            showIf(port < count, {first + port});
    }

    // Moves the list out, so it must be the last call on the object.
    std::vector<PageStep> take() { return std::move(steps_); }

private:
    void add(std::initializer_list<std::size_t> pages, PageChange change) {
        for (std::size_t page : pages)
            steps_.push_back({page, change});
    }

    bool show_;
    std::vector<PageStep> steps_;
};

} // namespace

PageSetData PageSetDataOf(const AppContext& context) {
    PageSetData data;
    data.configurationHasSource = context.configuration.source() != DataSet::kSourceNone;
    // The span only refers to the context's bytes. Use the result before that content is resized
    // or destroyed.
    data.configuration = context.configuration.content;
    data.speedDialHasSource = context.speedDial.source() != DataSet::kSourceNone;
    data.subscribersHaveSource = context.subscribers.source() != DataSet::kSourceNone;
    data.hookLibraryLoaded = context.hookLibrary != nullptr;
    return data;
}

bool PageSetCascade(const PageSetData& data) {
    const auto cfg = imageOf(data);
    return cfg && IsCascade(static_cast<std::uint8_t>(cfg->operatingMode()));
}

std::vector<PageStep> PageSetRebuild(const PageSetData& data) {
    Steps steps(data.configurationHasSource);
    steps.insert({PAGE_FILES, PAGE_EXCHANGE, PAGE_SERVICE, PAGE_EXTENDED_SERVICE, PAGE_INTERFACE,
                  PAGE_CALLS, PAGE_CHARGES_1000, PAGE_INCOMING_CALLS});
    // There is no deletion in the other case: without the library no step names the fax page.
    if (data.hookLibraryLoaded)
        steps.insert({PAGE_FAXWORKS});

    steps.show({PAGE_OPERATING_MODE, PAGE_EXTERNAL_LINE, PAGE_TERMINALS, PAGE_PERMISSIONS,
                PAGE_DISTRIBUTION, PAGE_OTHER, PAGE_CHARGES, PAGE_SUBSCRIBER_CHARGES});
    steps.insert({PAGE_SETTINGS});

    steps.connections(PAGE_PORT_A1, connectionCount(storedType(data, Exchange::A)));

    const bool cascade = PageSetCascade(data);
    if (cascade) {
        steps.show({PAGE_CONTACTS_A, PAGE_CONTACTS_B, PAGE_NUMBERS_A, PAGE_NUMBERS_B});
        steps.connections(PAGE_PORT_B1, connectionCount(storedType(data, Exchange::B)));
    } else {
        steps.show({PAGE_NUMBERS_A, PAGE_CONTACTS_A});
        // Exchange B's pages are deleted explicitly, since unnamed pages would stay after a change
        // away from the cascade. Its three port pages have consecutive indices.
        steps.remove(
            {PAGE_NUMBERS_B, PAGE_CONTACTS_B, PAGE_PORT_B1, PAGE_PORT_B1 + 1, PAGE_PORT_B1 + 2});
    }

    steps.showIf(msnPageWanted(data, cascade), {PAGE_MSN});

    if (data.speedDialHasSource)
        steps.insert({PAGE_SPEED_DIAL, PAGE_LOCAL_AREA, PAGE_BARRED});
    else
        steps.remove({PAGE_SPEED_DIAL, PAGE_LOCAL_AREA, PAGE_BARRED});
    if (data.subscribersHaveSource)
        steps.insert({PAGE_SUBSCRIBERS});
    else
        steps.remove({PAGE_SUBSCRIBERS});
    return steps.take();
}

std::uint32_t PageInsertBehind(const std::array<std::uint32_t, kPageCount>& pageIds,
                               std::size_t index) {
    // The decrement happens before the body, so the search starts just below index and ends after
    // 0. With ids {5, 0, 7}, index 2 skips the empty entry 1 and returns 5; index 0 returns 0 at
    // once.
    for (std::size_t lower = std::min(index, pageIds.size()); lower-- > 0;) {
        if (pageIds[lower] != 0)
            return pageIds[lower];
    }
    return 0;
}

} // namespace orvel
