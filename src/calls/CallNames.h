#pragma once
// Speed-dial names in the number column of a call list. A list of a million calls holds few
// distinct numbers, so each is looked up once: the cache maps a number to the id of the text shown
// for it, and rows showing the same text share the id (the "same number as shown" selection
// compares ids). The cache is emptied when the speed-dial data change (the names-changed flag of
// the list's kind); the names are then looked up again as rows are shown.

#include "calls/CallRecords.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvel {

struct AppContext;

/// Where a list's names come from.
class SpeedDialNames {
public:
    virtual ~SpeedDialNames() = default;
    /// Whether there are speed-dial data; without them a list shows its numbers.
    virtual bool present() const = 0;
    /// The text shown for number (LookupSpeedDialName): a name, "- unbekannt -" for an empty
    /// number, or the number.
    virtual std::string nameOf(std::string_view number) const = 0;
};

/// The speed-dial data of the program's context. Asked on the window thread only, where the
/// speed-dial page changes them.
class ContextSpeedDialNames final : public SpeedDialNames {
public:
    explicit ContextSpeedDialNames(AppContext& context)
        : context_(context) {}
    bool present() const override;
    std::string nameOf(std::string_view number) const override;

private:
    AppContext& context_;
};

/// The names-changed bit of the speed-dial data set that belongs to the kind's list.
std::uint8_t NamesChangedBitOf(CallListKind kind);

class CallNameCache {
public:
    explicit CallNameCache(const SpeedDialNames* source = nullptr)
        : source_(source) {}

    /// The names used from now on; nullptr shows numbers only. Empties the cache.
    void setSource(const SpeedDialNames* source);
    /// Whether rows show names (there is a source and it has data).
    bool active() const { return source_ != nullptr && source_->present(); }
    /// Forgets every name looked up so far.
    void invalidate();

    /// The id of the text shown for number (the row's own number text), looked up on first use.
    /// Only while active().
    std::uint32_t idOf(std::string_view number);
    const std::string& text(std::uint32_t id) const { return texts_[id]; }
    /// Numbers looked up since the last invalidation.
    std::size_t size() const { return ids_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    using Map = std::unordered_map<std::string, std::uint32_t, Hash, std::equal_to<>>;

    const SpeedDialNames* source_;
    Map ids_;
    Map idOfText_;
    std::vector<std::string> texts_;
};

} // namespace orvel
