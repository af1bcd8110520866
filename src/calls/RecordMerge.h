#pragma once
// Merging the records of one block read from an exchange store into the record file, without
// storing a record twice. A store reader shares one ReadJobBlock with the merge workers it
// starts, one worker at a time.

#include "calls/CallListPage.h"
#include "calls/CallRecords.h"
#include "data/FileAccess.h"
#include "platform/Semaphores.h"

#include <cstdint>
#include <span>
#include <string>

namespace orvel {

/// Two records this far apart or more (hundredths of a second: six hours) are never compared;
/// a received record that much older than the file's newest counts as present.
inline constexpr double kMergeWindow = 2160000.0;

struct ReadJobBlock {
    /// The list page of the kind.
    CallListPage* page = nullptr;
    CallListKind kind = CallListKind::CALLS_1000;
    /// The record file, open for reading and writing.
    FileHandle file;
    /// Its name, for messages.
    std::string fileName;
    /// Posted by a worker when it has finished its block; created posted.
    EventSem workerDone{true};
    /// The received block: store records back to back, recordCount of them. Repaired in place.
    std::span<std::uint8_t> records;
    std::uint32_t recordCount = 0;
    /// Position of the block's first record in the exchange's store.
    std::uint32_t firstIndex = 0;
    /// Records appended to the file so far.
    std::uint32_t newCount = 0;
    /// Records found already present so far.
    std::uint32_t present = 0;
};

/// Merges the block's records into the file, tells the page of each new one, and posts
/// workerDone.
void MergeRecordBlock(ReadJobBlock& block);

} // namespace orvel
