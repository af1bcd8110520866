// Record files at sizes a busy exchange reaches after years: merging a full charge store into a
// long file (file reads per merged record, time per block of the store), and loading a file of a
// million records into a list (time, peak memory).

#include "calls/CallListPage.h"
#include "calls/RecordFiles.h"
#include "calls/RecordMerge.h"
#include "data/FileAccess.h"
#include "data/ImageFields.h"
#include "platform/Clock.h"
#include "platform/File.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace orvel;

constexpr std::uint32_t kStoreRecords = 1008;
constexpr std::uint32_t kRecordsPerBlock = 4;

/// A list page that keeps what it is given, answering on a thread of its own like a window.
class KeepingPage final : public CallListPage {
public:
    explicit KeepingPage(CallListKind kind, std::string file)
        : kind_(kind)
        , file_(std::move(file))
        , thread_([this] {
            owner_.runPending();
            started_ = true;
            while (!stopping_)
                owner_.runOne(10);
        }) {
        while (!started_)
            std::this_thread::yield();
    }
    ~KeepingPage() override {
        stopping_ = true;
        thread_.join();
    }
    KeepingPage(const KeepingPage&) = delete;
    KeepingPage& operator=(const KeepingPage&) = delete;

    CallListKind kind() const override { return kind_; }
    WindowRef window() const override { return nullptr; }
    OwnerThread* ownerThread() const override { return const_cast<QueueOwnerThread*>(&owner_); }
    MutexSem& fileMutex() override { return mutex_; }
    std::string queryFile() override { return file_; }
    std::uint32_t nextIndex() override {
        return entries.empty() ? base : entries.back().recordNumber + 1;
    }
    void addEntries(std::span<const CallEntry> added) override {
        entries.insert(entries.end(), added.begin(), added.end());
    }
    void loadDone(std::uint32_t, std::uint16_t, std::uint16_t) override { done = true; }
    void deleteDone(std::unique_ptr<RecordSelection>, ApiRet) override {}
    void readDone() override {}
    void showPage() override {}
    void storeReadCounts(std::uint32_t, std::uint32_t) override {}

    std::vector<CallEntry> entries;
    std::uint32_t base = 0;
    std::atomic<bool> done{false};

private:
    CallListKind kind_;
    std::string file_;
    MutexSem mutex_;
    QueueOwnerThread owner_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

/// A charge record of minute m counted from the first of January, one call a minute.
ChargeRecord chargeAt(std::uint32_t m, std::uint8_t variant = 0) {
    ChargeRecord r{};
    r.fill(0xFF);
    StoreLe32(r.data() + ChargeLayout::kAmount, m);
    StoreLe16(r.data() + ChargeLayout::kSeconds, 60);
    r[ChargeLayout::kSubscriber] = 0x12;
    const std::uint32_t day = m / 1440;
    r[ChargeLayout::kMonth] = static_cast<std::uint8_t>(1 + day / 28 % 12);
    r[ChargeLayout::kDay] = static_cast<std::uint8_t>(1 + day % 28);
    r[ChargeLayout::kHour] = static_cast<std::uint8_t>(m / 60 % 24);
    r[ChargeLayout::kMinute] = static_cast<std::uint8_t>(m % 60);
    const std::uint8_t number[] = {0x03, 0x01, 0x23, 0x45, variant, 0xFF};
    std::copy(std::begin(number), std::end(number), r.begin() + ChargeLayout::kNumber);
    return r;
}

std::string benchDir() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvel-bench-calls-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

/// Minutes in a year of chargeAt's calendar (twelve months of 28 days).
constexpr std::uint32_t kMinutesPerYear = 336 * 1440;

/// A charge file of one call a minute in time order, over as many years as it takes. Its newest
/// record lies in 2000, early enough that a full store of later calls still falls into 2000.
struct ChargeFileLayout {
    explicit ChargeFileLayout(std::uint32_t count)
        : records(count)
        , years((count + kStoreRecords + kMinutesPerYear - 1) / kMinutesPerYear)
        , offset(years * kMinutesPerYear - kStoreRecords - count) {}

    /// Minute of the year of record j.
    std::uint32_t minute(std::uint32_t j) const { return (j + offset) % kMinutesPerYear; }
    std::uint16_t year(std::uint32_t j) const {
        return static_cast<std::uint16_t>(2001 - years + (j + offset) / kMinutesPerYear);
    }

    std::uint32_t records;
    std::uint32_t years;
    std::uint32_t offset;
};

std::string writeChargeFile(const std::string& name, const ChargeFileLayout& layout) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    std::vector<std::uint8_t> record(kChargeFileRecordSize);
    for (std::uint32_t j = 0; j < layout.records; ++j) {
        const ChargeRecord r = chargeAt(layout.minute(j));
        std::copy(r.begin(), r.end(), record.begin());
        StoreLe16(record.data() + ChargeLayout::kYear, layout.year(j));
        out.write(reinterpret_cast<const char*>(record.data()),
                  static_cast<std::streamsize>(record.size()));
    }
    return name;
}

/// Read calls this process has made so far (counting those that read the count).
std::uint64_t readCallsWithProbe() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "syscr:")
            return value;
    }
    return 0;
}

/// Read calls this process has made so far, less those of asking for the count.
std::uint64_t readCalls() {
    static const std::uint64_t probe = [] {
        const std::uint64_t first = readCallsWithProbe();
        return readCallsWithProbe() - first;
    }();
    static std::uint64_t probes = 0;
    return readCallsWithProbe() - probe * ++probes;
}

double peakMemoryBytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

/// Merges a store of 1008 records into a file, block by block as a reader hands them over, after
/// the reader's look at the file.
void mergeStore(KeepingPage& page, const std::string& name, std::vector<ChargeRecord> store,
                benchmark::State& state, std::uint64_t& reads) {
    ReadJobBlock block;
    block.page = &page;
    block.kind = CallListKind::CALLS_1000;
    block.fileName = name;
    block.file = OpenFile(nullptr, name, 0, OF_APPEND_RECORDS_RW);
    const std::uint64_t beforeBegin = readCalls();
    if (BeginMerge(block) != MergeStart::Ready)
        state.SkipWithError("the file was refused");
    reads += readCalls() - beforeBegin;
    std::vector<std::uint8_t> buffer(kRecordsPerBlock * kChargeRecordSize);
    for (std::uint32_t first = 0; first < store.size(); first += kRecordsPerBlock) {
        for (std::uint32_t i = 0; i < kRecordsPerBlock; ++i)
            std::copy(store[first + i].begin(), store[first + i].end(),
                      buffer.begin() + i * kChargeRecordSize);
        block.records = buffer;
        block.recordCount = kRecordsPerBlock;
        block.workerDone.reset();
        const std::uint64_t before = readCalls();
        MergeRecordBlock(block);
        reads += readCalls() - before;
    }
    CloseFile(block.file, nullptr);
    state.counters["new"] = block.newCount;
    state.counters["present"] = block.present;
}

/// "Today" for the merge benchmarks: the records' year is taken from it.
DateTime lastDayOf2000() {
    DateTime today;
    today.day = 31;
    today.month = 12;
    today.year = 2000;
    return today;
}

/// File reads per merged record, and the time one block of the store takes.
void reportMerge(benchmark::State& state, std::uint64_t reads, std::uint64_t merged) {
    state.counters["reads_per_record"] = static_cast<double>(reads) / static_cast<double>(merged);
    state.counters["time_per_block"] =
        benchmark::Counter(static_cast<double>(merged / kRecordsPerBlock),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The store's 1008 records are the last 1008 of the file: all of them already present (the
// oldest without a search, the newest six hours with one).
void BM_MergeStorePresent(benchmark::State& state) {
    const auto records = static_cast<std::uint32_t>(state.range(0));
    const std::string dir = benchDir();
    const ChargeFileLayout layout(records);
    const std::string name = writeChargeFile(dir + "/present.geb", layout);
    FixedClock clock(lastDayOf2000());
    ScopedClock scoped(clock);
    std::vector<ChargeRecord> store;
    for (std::uint32_t j = records - kStoreRecords; j < records; ++j)
        store.push_back(chargeAt(layout.minute(j)));
    KeepingPage page(CallListKind::CALLS_1000, name);
    std::uint64_t reads = 0;
    std::uint64_t merged = 0;
    for (auto _ : state) {
        mergeStore(page, name, store, state, reads);
        merged += kStoreRecords;
    }
    reportMerge(state, reads, merged);
    std::filesystem::remove_all(dir);
}

// The store's records are all new and later than the file's newest.
void BM_MergeStoreNew(benchmark::State& state) {
    const auto records = static_cast<std::uint32_t>(state.range(0));
    const std::string dir = benchDir();
    const ChargeFileLayout layout(records);
    const std::string original = writeChargeFile(dir + "/original.geb", layout);
    const std::string name = dir + "/new.geb";
    FixedClock clock(lastDayOf2000());
    ScopedClock scoped(clock);
    std::vector<ChargeRecord> store;
    const std::uint32_t newest = layout.minute(records - 1);
    for (std::uint32_t i = 1; i <= kStoreRecords; ++i)
        store.push_back(chargeAt(newest + i, 0x99));
    std::uint64_t reads = 0;
    std::uint64_t merged = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(original, name,
                                   std::filesystem::copy_options::overwrite_existing);
        KeepingPage page(CallListKind::CALLS_1000, name);
        page.base = records;
        state.ResumeTiming();
        mergeStore(page, name, store, state, reads);
        merged += kStoreRecords;
    }
    reportMerge(state, reads, merged);
    std::filesystem::remove_all(dir);
}

void BM_LoadMillionRecords(benchmark::State& state) {
    const auto records = static_cast<std::uint32_t>(state.range(0));
    const std::string dir = benchDir();
    const std::string name = writeChargeFile(dir + "/load.geb", ChargeFileLayout(records));
    for (auto _ : state) {
        state.PauseTiming();
        auto page = std::make_unique<KeepingPage>(CallListKind::CALLS_1000, name);
        state.ResumeTiming();
        LoadRecordFile(*page);
        while (!page->done)
            std::this_thread::yield();
        state.PauseTiming();
        if (page->entries.size() != records)
            state.SkipWithError("not every record arrived");
        page.reset();
        state.ResumeTiming();
    }
    state.counters["records"] = records;
    state.counters["peak_memory_bytes"] = peakMemoryBytes();
    std::filesystem::remove_all(dir);
}

BENCHMARK(BM_MergeStorePresent)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_MergeStoreNew)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_LoadMillionRecords)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
