#include "calls/RecordMerge.h"

#include "calls/RecordFiles.h"
#include "calls/RecordReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace orvel {
namespace {

double fileRecordTime(CallListKind kind, std::span<const std::uint8_t> record) {
    const StoreRecordView view(kind, record);
    const StoreRecordTime time = view.time();
    return RecordTimestamp(time.hour, time.minute, 0, 0, time.day, time.month, view.year());
}

std::string comparedBytes(CallListKind kind, std::span<const std::uint8_t> record) {
    return {reinterpret_cast<const char*>(record.data()), StoreRecordSize(kind)};
}

/// The compared bytes of a file record seen while the window is collected, in a fixed buffer:
/// every record of a long file passes through here.
struct Seen {
    std::uint64_t number = 0;
    double time = 0;
    std::array<char, kChargeRecordSize> bytes{};
};
static_assert(kIncomingRecordSize <= kChargeRecordSize);

Seen seenRecord(CallListKind kind, std::span<const std::uint8_t> record, std::uint64_t number,
                double time) {
    Seen seen{number, time, {}};
    std::memcpy(seen.bytes.data(), record.data(), StoreRecordSize(kind));
    return seen;
}

/// Collects the window in one pass from the front of the file. The newest time is known only at
/// the end, so every record that may still fall into the window is kept, and those that the
/// newest time seen so far has left behind are dropped from time to time. Of the records left
/// outside, the last one in the file is kept too: a search backwards from the end compares it
/// before it stops.
class WindowCollector {
public:
    explicit WindowCollector(CallListKind kind)
        : kind_(kind) {}

    void add(std::span<const std::uint8_t> record, std::uint64_t number) {
        const double time = fileRecordTime(kind_, record);
        if (!newest_ || time > *newest_)
            newest_ = time;
        const Seen seen = seenRecord(kind_, record, number, time);
        if (time < *newest_ - kMergeWindow) {
            outside(seen);
            return;
        }
        inside_.push_back(seen);
        if (inside_.size() >= pruneAt_)
            prune();
    }

    MergeWindow finish() {
        MergeWindow window;
        window.newest = newest_;
        if (!newest_)
            return window;
        const double limit = *newest_ - kMergeWindow;
        // The last record at or below the limit (or the first of the file) is where a backwards
        // search would stop.
        std::uint64_t stop = lastOutside_ ? lastOutside_->number : 0;
        for (const Seen& seen : inside_) {
            if (seen.time <= limit)
                stop = std::max(stop, seen.number);
        }
        const auto keep = [&](const Seen& seen) {
            window.records.emplace_back(seen.bytes.data(), StoreRecordSize(kind_));
        };
        for (const Seen& seen : inside_) {
            if (seen.time >= limit || seen.number == stop)
                keep(seen);
        }
        if (lastOutside_ && lastOutside_->number == stop)
            keep(*lastOutside_);
        std::sort(window.records.begin(), window.records.end());
        return window;
    }

private:
    void outside(const Seen& seen) {
        if (!lastOutside_ || lastOutside_->number < seen.number)
            lastOutside_ = seen;
    }

    void prune() {
        const double limit = *newest_ - kMergeWindow;
        std::erase_if(inside_, [&](const Seen& seen) {
            if (seen.time >= limit)
                return false;
            outside(seen);
            return true;
        });
        pruneAt_ = std::max(kFirstPrune, 2 * inside_.size());
    }

    static constexpr std::size_t kFirstPrune = 1024;

    CallListKind kind_;
    std::optional<double> newest_;
    std::vector<Seen> inside_;
    std::optional<Seen> lastOutside_;
    std::size_t pruneAt_ = kFirstPrune;
};

// Whether the file held the received record when the read began. Only records within six hours
// before the file's newest record are searched.
bool alreadyPresent(const ReadJobBlock& block, std::span<const std::uint8_t> received, double t) {
    const MergeWindow& window = block.window;
    if (!window.newest || t > *window.newest)
        return false;
    if (t < *window.newest - kMergeWindow)
        return true;
    return std::binary_search(window.records.begin(), window.records.end(),
                              comparedBytes(block.kind, received));
}

// Appends at the end of the file. A write that fails is taken back, so that no broken record
// shifts the records appended after it.
bool appendRecord(ReadJobBlock& block, std::span<const std::uint8_t> fileRecord) {
    std::uint64_t end = 0;
    if (block.file.file().size(end) != NO_ERROR)
        return false;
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
    if (!appendRecord(block, fileRecord)) {
        block.writeFailed = true;
        return;
    }
    ++block.newCount;
    tellPage(block, fileRecord);
}

} // namespace

MergeStart BeginMerge(ReadJobBlock& block) {
    block.window = {};
    const std::size_t size = FileRecordSize(block.kind);
    std::uint64_t bytes = 0;
    if (block.file.file().size(bytes) != NO_ERROR)
        return MergeStart::Unreadable;
    if (bytes % size != 0)
        return MergeStart::WrongFormat;
    RecordReader reader(block.file, size, 0, block.page->window());
    WindowCollector collector(block.kind);
    std::uint32_t faulty = 0;
    std::uint64_t count = 0;
    for (auto record = reader.next(); !record.empty(); record = reader.next(), ++count) {
        if (IsFaultyFileRecord(block.kind, record) && ++faulty >= kFaultyRecordLimit)
            return MergeStart::WrongFormat;
        collector.add(record, reader.recordNumber());
    }
    if (count != bytes / size)
        return MergeStart::Unreadable;
    block.window = collector.finish();
    return MergeStart::Ready;
}

void MergeRecordBlock(ReadJobBlock& block) {
    const std::size_t size = StoreRecordSize(block.kind);
    for (std::uint32_t i = 0;
         !block.writeFailed && i < block.recordCount && (i + 1) * size <= block.records.size(); ++i)
        mergeRecord(block, block.records.subspan(i * size, size));
    block.workerDone.post();
}

} // namespace orvel
