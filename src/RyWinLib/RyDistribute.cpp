#include "RyWinLib/RyDistribute.h"

#include <algorithm>

namespace orvel {

namespace {

int modeOf(const RySizeEntry& entry) {
    return entry.mode & 3;
}

} // namespace

void RyDistributeSizes(std::span<RySizeEntry> entries, int total) {
    if (entries.empty())
        return;
    total = std::max(total, 0);
    long long fixed = 0;
    long long weights = 0;
    long long equalCount = 0;
    for (const RySizeEntry& entry : entries) {
        switch (modeOf(entry)) {
        case RYSIZE_FIXED:
            fixed += entry.value;
            break;
        case RYSIZE_WEIGHT:
            weights += entry.value;
            break;
        default:
            ++equalCount;
            break;
        }
    }

    long long used = 0;
    if (fixed != 0 || weights != 0) {
        const long long rest = std::max<long long>(total - fixed, 0);
        for (RySizeEntry& entry : entries) {
            if (modeOf(entry) == RYSIZE_FIXED)
                entry.size = entry.value;
            else if (modeOf(entry) == RYSIZE_WEIGHT)
                // Only fixed entries and zero weights make weights 0; those shares are 0.
                entry.size = weights == 0 ? 0 : static_cast<int>(rest * entry.value / weights);
            else
                continue;
            used += entry.size;
        }
        // When the fixed entries already overflow, nothing is left to share, not less than that.
        const long long left = std::max<long long>(total - used, 0);
        const int equal = equalCount == 0 ? 0 : static_cast<int>(left / equalCount);
        for (RySizeEntry& entry : entries) {
            if (modeOf(entry) == RYSIZE_EQUAL || modeOf(entry) == RYSIZE_EQUAL3) {
                entry.size = equal;
                used += equal;
            }
        }
    } else {
        const int equal = total / static_cast<int>(entries.size());
        for (RySizeEntry& entry : entries)
            entry.size = equal;
        used = static_cast<long long>(equal) * static_cast<long long>(entries.size());
    }

    // Integer shares lose pixels; the first entries take one each until the length is full.
    for (RySizeEntry& entry : entries) {
        if (used >= total)
            break;
        ++entry.size;
        ++used;
    }
}

} // namespace orvel
