#pragma once
// Merging the records of one block read from an exchange store into the record file, without
// storing a record twice. A store reader shares one ReadJobBlock with the merge workers it
// starts, one worker at a time.

#include "calls/CallListPage.h"
#include "calls/CallRecords.h"
#include "data/FileAccess.h"
#include "platform/Semaphores.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orvel {

/// Two records this far apart or more (hundredths of a second: six hours) are never compared;
/// a received record that much older than the file's newest counts as present.
inline constexpr double kMergeWindow = 2160000.0;

/// What a received record is compared with: the records the file held when the read began.
/// Records appended by the read itself are never compared with, so two equal calls of one read
/// are both stored.
struct MergeWindow {
    /// The latest time of any record in the file; none for an empty file.
    std::optional<double> newest;
    /// The compared bytes (the store record's part) of every record whose time lies within the
    /// window before newest, and of every record a search from the end of the file reads before
    /// it reaches one below the window; sorted.
    std::vector<std::string> records;
};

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
    /// Set by BeginMerge.
    MergeWindow window;
    /// A record could not be appended (or the file not be put on the disk): the file does not
    /// hold everything that was read, so the store must not be emptied. No further record is
    /// merged once it is set.
    bool writeFailed = false;
    /// The port, the connection or a block request failed: the store was not read to its end, so
    /// records it still holds were never read and it must not be emptied.
    bool readFailed = false;
};

/// Why a record file is not merged into.
enum class MergeStart {
    Ready,
    /// Its length is no whole number of records, or it holds 20 faulty records or more: records
    /// appended to it would not be where its reader looks for them.
    WrongFormat,
    /// It could not be read (the file access layer has told the user).
    Unreadable,
};

/// Tests the open record file of block and remembers what the merge compares with. Reads the
/// whole file once, so that a record is found wherever its time puts it into the window, in
/// whatever order the file holds the records.
MergeStart BeginMerge(ReadJobBlock& block);

/// Merges the block's records into the file, tells the page of each new one, and posts
/// workerDone. Stops at the first record that cannot be appended.
void MergeRecordBlock(ReadJobBlock& block);

} // namespace orvel
