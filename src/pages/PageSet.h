#pragma once
// Which notebook pages the data allow. The main window keeps its page set in step with the data
// sets: pages that are always there, the configuration pages once a configuration exists, one
// page per connection the configuration has, the pages of exchange B in a cascade, the MSN page
// only where an external port is point-to-multipoint, the speed-dial and subscriber pages with
// their data, and the fax page only with the hook library.

#include "context/AppContext.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvel {

enum class PageChange : std::uint8_t {
    Insert, ///< insert the page, or give an existing one its current texts
    Delete,
};

struct PageStep {
    std::size_t index;
    PageChange change;

    friend bool operator==(const PageStep&, const PageStep&) = default;
};

/// What the page set depends on.
struct PageSetData {
    bool configurationHasSource = false;
    /// The configuration's content; anything but a whole image counts as all zero.
    std::span<const std::uint8_t> configuration;
    bool speedDialHasSource = false;
    bool subscribersHaveSource = false;
    bool hookLibraryLoaded = false;
};

/// The page set's inputs as the context holds them now.
PageSetData PageSetDataOf(const AppContext& context);

/// Whether the configuration describes a cascade of exchanges A and B.
bool PageSetCascade(const PageSetData& data);

/// The steps that bring the page set in line with the data, in the order they are taken. Pages
/// that no step names stay as they are.
std::vector<PageStep> PageSetRebuild(const PageSetData& data);

/// The page a new page of that index goes behind: the nearest lower index that is inserted
/// (its page id), or 0 when the new page goes first.
std::uint32_t PageInsertBehind(const std::array<std::uint32_t, kPageCount>& pageIds,
                               std::size_t index);

} // namespace orvel
