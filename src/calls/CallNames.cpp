/*
 * Finds the text a call list shows for a number and asks the speed-dial source once per distinct
 * number. A number is first sought in ids_; on a miss the source's text is turned into an id
 * through idOfText_, so numbers with the same text share one entry of texts_. Ids are indexes into
 * texts_, so the three containers are emptied together and an id from before an invalidation must
 * not be used afterwards.
 */
#include "calls/CallNames.h"

#include "calls/CallRows.h"
#include "context/AppContext.h"
#include "data/SpeedDialIndex.h"

namespace orvel {

bool ContextSpeedDialNames::present() const {
    return context_.speedDial.source() != DataSet::kSourceNone;
}

std::string ContextSpeedDialNames::nameOf(std::string_view number) const {
    return LookupSpeedDialName(number, context_.speedDial, context_.speedDialIndex);
}

std::uint8_t NamesChangedBitOf(CallListKind kind) {
    switch (kind) {
    case CallListKind::CALLS_LOG:
        return kNamesChangedCallsLog;
    case CallListKind::CALLS_1000:
        return kNamesChangedCharges;
    default:
        return kNamesChangedIncoming;
    }
}

void CallNameCache::setSource(const SpeedDialNames* source) {
    source_ = source;
    invalidate();
}

void CallNameCache::invalidate() {
    ids_.clear();
    idOfText_.clear();
    texts_.clear();
}

std::uint32_t CallNameCache::idOf(std::string_view number) {
    if (const auto found = ids_.find(number); found != ids_.end())
        return found->second;
    std::string shown = source_->nameOf(number);
    // A number without a name comes back as stored, which may be any byte of a damaged file.
    if (shown == number)
        shown = NumberDigitsText(number);
    std::uint32_t id = 0;
    if (const auto same = idOfText_.find(std::string_view(shown)); same != idOfText_.end()) {
        id = same->second;
    } else {
        // The size before the push is the new index: with two texts stored, the third gets id 2.
        id = static_cast<std::uint32_t>(texts_.size());
        idOfText_.emplace(shown, id);
        texts_.push_back(std::move(shown));
    }
    ids_.emplace(std::string(number), id);
    return id;
}

} // namespace orvel
