#pragma once
// A call list page for the job tests: it answers like a list page and records what it was told.
// Also builders for store records and record files.

#include "calls/CallListPage.h"
#include "calls/CallRecords.h"
#include "data/ImageFields.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvel::test {

class RecordingPage final : public CallListPage {
public:
    struct LoadReport {
        std::uint32_t added;
        std::uint16_t result;
        std::uint16_t faulty;
    };

    RecordingPage(CallListKind kind, std::string file, OwnerThread* owner = nullptr)
        : kind_(kind)
        , file_(std::move(file))
        , owner_(owner) {}

    CallListKind kind() const override { return kind_; }
    WindowRef window() const override { return const_cast<RecordingPage*>(this); }
    OwnerThread* ownerThread() const override { return owner_; }
    MutexSem& fileMutex() override { return mutex_; }
    bool stopRequested() const override {
        std::lock_guard lock(state_);
        return stopAfterBatches_ >= 0 && batches_ >= stopAfterBatches_;
    }
    /// The page asks its jobs to stop once it has taken this many batches of entries.
    void stopAfterBatches(int batches) {
        std::lock_guard lock(state_);
        stopAfterBatches_ = batches;
    }

    std::string queryFile() override { return file_; }
    std::uint32_t nextIndex() override {
        std::lock_guard lock(state_);
        return entries_.empty() ? 0 : entries_.back().recordNumber + 1;
    }
    void addEntries(std::span<const CallEntry> entries) override {
        std::lock_guard lock(state_);
        entries_.insert(entries_.end(), entries.begin(), entries.end());
        ++batches_;
        changed_.notify_all();
    }
    void loadDone(std::uint32_t added, std::uint16_t result, std::uint16_t faulty) override {
        std::lock_guard lock(state_);
        loads_.push_back({added, result, faulty});
        changed_.notify_all();
    }
    void deleteDone(std::unique_ptr<RecordSelection> selection, ApiRet result) override {
        std::lock_guard lock(state_);
        deleted_ = std::move(selection);
        deleteResult_ = result;
        changed_.notify_all();
    }
    void readDone() override {
        std::lock_guard lock(state_);
        ++readDone_;
        changed_.notify_all();
    }
    void showPage() override {
        std::lock_guard lock(state_);
        ++shown_;
    }
    void storeReadCounts(std::uint32_t newCount, std::uint32_t present) override {
        std::lock_guard lock(state_);
        counts_ = {newCount, present};
    }

    /// Lets the list start out with rows, as if an earlier load had filled it.
    void preload(std::vector<CallEntry> entries) {
        std::lock_guard lock(state_);
        entries_ = std::move(entries);
    }
    std::vector<CallEntry> entries() const {
        std::lock_guard lock(state_);
        return entries_;
    }
    std::vector<LoadReport> loads() const {
        std::lock_guard lock(state_);
        return loads_;
    }
    int batches() const {
        std::lock_guard lock(state_);
        return batches_;
    }
    int readDoneCount() const {
        std::lock_guard lock(state_);
        return readDone_;
    }
    int shown() const {
        std::lock_guard lock(state_);
        return shown_;
    }
    std::pair<std::uint32_t, std::uint32_t> counts() const {
        std::lock_guard lock(state_);
        return counts_;
    }
    ApiRet deleteResult() const {
        std::lock_guard lock(state_);
        return deleteResult_;
    }
    bool selectionReturned() const {
        std::lock_guard lock(state_);
        return deleted_ != nullptr;
    }
    /// Waits (at most timeout) until the page has been told what pred looks for.
    template <typename Pred>
    bool waitFor(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(state_);
        return changed_.wait_for(lock, timeout, [&] { return pred(*this); });
    }
    // For waitFor's predicate, which runs with the state locked.
    std::size_t entryCountLocked() const { return entries_.size(); }
    std::size_t loadCountLocked() const { return loads_.size(); }
    int readDoneLocked() const { return readDone_; }

private:
    CallListKind kind_;
    std::string file_;
    OwnerThread* owner_;
    MutexSem mutex_;
    mutable std::mutex state_;
    std::condition_variable changed_;
    std::vector<CallEntry> entries_;
    std::vector<LoadReport> loads_;
    int batches_ = 0;
    int stopAfterBatches_ = -1;
    int readDone_ = 0;
    int shown_ = 0;
    std::pair<std::uint32_t, std::uint32_t> counts_{};
    std::unique_ptr<RecordSelection> deleted_;
    ApiRet deleteResult_ = 0xFFFF;
};

/// 0301234567 packed, as most test records carry it. Built by a function: gcc 12 at -O2 warns
/// about the initializer list of a vector member default.
inline std::vector<std::uint8_t> defaultChargeNumber() {
    std::vector<std::uint8_t> number(6, 0xFF);
    const std::uint8_t packed[] = {0x03, 0x01, 0x23, 0x45, 0x67};
    std::copy(std::begin(packed), std::end(packed), number.begin());
    return number;
}

/// A charge record as the exchange sends it.
struct ChargeFields {
    std::uint32_t amount = 36;
    std::uint16_t seconds = 60;
    std::uint8_t subscriber = 0x12;
    std::uint8_t month = 4;
    std::uint8_t day = 3;
    std::uint8_t hour = 10;
    std::uint8_t minute = 15;
    /// Packed BCD, padded with 0xFF.
    std::vector<std::uint8_t> number = defaultChargeNumber();
};

inline ChargeRecord chargeRecord(const ChargeFields& f) {
    ChargeRecord r{};
    r.fill(0xFF);
    StoreLe32(r.data() + ChargeLayout::kAmount, f.amount);
    StoreLe16(r.data() + ChargeLayout::kSeconds, f.seconds);
    r[ChargeLayout::kSubscriber] = f.subscriber;
    r[ChargeLayout::kMonth] = f.month;
    r[ChargeLayout::kDay] = f.day;
    r[ChargeLayout::kHour] = f.hour;
    r[ChargeLayout::kMinute] = f.minute;
    std::copy(f.number.begin(), f.number.end(), r.begin() + ChargeLayout::kNumber);
    return r;
}

inline ChargeFileRecord chargeFileRecord(const ChargeFields& f, std::uint16_t year) {
    ChargeFileRecord r{};
    const ChargeRecord record = chargeRecord(f);
    std::copy(record.begin(), record.end(), r.begin());
    StoreLe16(r.data() + ChargeLayout::kYear, year);
    return r;
}

template <typename Records>
std::string fileBytes(const Records& records) {
    std::string bytes;
    for (const auto& record : records)
        bytes.append(reinterpret_cast<const char*>(record.data()), record.size());
    return bytes;
}

/// A logged call as the capture stores it.
inline CallEntry loggedCall(std::uint16_t day, std::uint16_t minute, std::string_view number) {
    CallEntry e;
    e.marker = CallEntry::kCapturedMarker;
    e.type = 'G';
    e.subscriber = 12;
    e.day = day;
    e.month = 4;
    e.year = 97;
    e.hour = 10;
    e.minute = minute;
    e.setNumberText(number);
    e.value = 3;
    e.amount = 36;
    return e;
}

} // namespace orvel::test
