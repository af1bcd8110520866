#include "calls/RecordMerge.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvel {
namespace {

/// Records read at once while searching backwards through the window.
constexpr std::uint64_t kSearchPiece = 32;

double fileRecordTime(CallListKind kind, std::span<const std::uint8_t> record) {
    const StoreRecordView view(kind, record);
    const StoreRecordTime time = view.time();
    return RecordTimestamp(time.hour, time.minute, 0, 0, time.day, time.month, view.year());
}

bool readAt(ReadJobBlock& block, std::uint64_t position, std::span<std::uint8_t> out) {
    return block.file.file().seek(static_cast<std::int64_t>(position), SeekFrom::Begin) ==
               NO_ERROR &&
           ReadFile(block.file, out, block.fileName, block.page->window());
}

std::uint64_t fileEnd(ReadJobBlock& block) {
    std::uint64_t size = 0;
    return block.file.file().size(size) == NO_ERROR ? size : 0;
}

// The records from the first one that is not later than limit (or the first of the file) to the
// end of the file, read backwards in pieces; back to back, oldest first.
std::vector<std::uint8_t> recordsSince(ReadJobBlock& block, std::uint64_t end, double limit) {
    const std::size_t size = FileRecordSize(block.kind);
    const std::uint64_t available = end / size;
    std::vector<std::uint8_t> window;
    bool reached = false;
    for (std::uint64_t k = 0; !reached && k < available;) {
        const std::uint64_t n = std::min(kSearchPiece, available - k);
        std::vector<std::uint8_t> piece(static_cast<std::size_t>(n) * size);
        if (!readAt(block, end - (k + n) * size, piece))
            break;
        std::size_t keepFrom = 0;
        for (std::size_t i = static_cast<std::size_t>(n); i-- > 0;) {
            if (fileRecordTime(block.kind, std::span(piece).subspan(i * size, size)) <= limit) {
                keepFrom = i;
                reached = true;
                break;
            }
        }
        window.insert(window.begin(), piece.begin() + static_cast<std::ptrdiff_t>(keepFrom * size),
                      piece.end());
        k += n;
    }
    return window;
}

// Whether the file holds the received record already. Only the last six hours before the
// file's newest record are searched, so a merge costs a few reads however long the file is.
bool alreadyPresent(ReadJobBlock& block, std::span<const std::uint8_t> received, double t) {
    const std::size_t size = FileRecordSize(block.kind);
    const std::uint64_t end = fileEnd(block);
    std::vector<std::uint8_t> last(size);
    if (end < size || !readAt(block, end - size, last))
        return false;
    const double lastTime = fileRecordTime(block.kind, last);
    if (t > lastTime)
        return false;
    const double limit = lastTime - kMergeWindow;
    if (t < limit)
        return true;
    const std::vector<std::uint8_t> window = recordsSince(block, end, limit);
    const std::size_t compared = StoreRecordSize(block.kind);
    for (std::size_t at = 0; at + size <= window.size(); at += size) {
        if (std::memcmp(window.data() + at, received.data(), compared) == 0)
            return true;
    }
    return false;
}

// Appends at the end of the file. A write that fails is taken back, so that no broken record
// shifts the records appended after it.
bool appendRecord(ReadJobBlock& block, std::span<const std::uint8_t> fileRecord) {
    const std::uint64_t end = fileEnd(block);
    if (block.file.file().seek(static_cast<std::int64_t>(end), SeekFrom::Begin) == NO_ERROR &&
        WriteFile(block.file, fileRecord, block.fileName, block.page->window()))
        return true;
    block.file.file().setSize(end);
    return false;
}

void tellPage(ReadJobBlock& block, std::span<const std::uint8_t> fileRecord) {
    PageRequests requests(*block.page);
    CallEntry entry = FileRecordToEntry(block.kind, fileRecord, 0);
    // A page that does not answer gets no row with a record number it did not give.
    if (requests.nextIndex(entry.recordNumber) == NO_ERROR)
        requests.addEntries({&entry, 1});
}

void mergeRecord(ReadJobBlock& block, std::span<std::uint8_t> received) {
    RepairStoreRecord(block.kind, received);
    const StoreRecordTime time = StoreRecordView(block.kind, received).time();
    const std::uint16_t year = RecordYear(time.month);
    const double t = RecordTimestamp(time.hour, time.minute, 0, 0, time.day, time.month, year);
    if (alreadyPresent(block, received, t)) {
        ++block.present;
        return;
    }
    const std::vector<std::uint8_t> fileRecord = MakeFileRecord(block.kind, received, year);
    // A record that could not be written is neither new nor present: the file does not hold it.
    if (!appendRecord(block, fileRecord))
        return;
    ++block.newCount;
    tellPage(block, fileRecord);
}

} // namespace

void MergeRecordBlock(ReadJobBlock& block) {
    const std::size_t size = StoreRecordSize(block.kind);
    for (std::uint32_t i = 0; i < block.recordCount && (i + 1) * size <= block.records.size(); ++i)
        mergeRecord(block, block.records.subspan(i * size, size));
    block.workerDone.post();
}

} // namespace orvel
