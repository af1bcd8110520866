/*
 * Runs the store read, the call capture and the table export without a list window. Reads and
 * captures hand the link jobs a FilePage, which answers their requests and collects what they
 * report; the outcome is then taken from that page. Both clear the kind's cancel bit in the shared
 * link state before they start, and StopCapture sets the same bit to end a running capture. The
 * export needs no page: it loads the rows, attaches names and gathers the written text in a
 * string.
 */
#include "calls/CallCommands.h"

#include "calls/CallExport.h"
#include "calls/ChargePrintout.h"
#include "calls/StoreReader.h"
#include "context/AppContext.h"
#include "data/FileAccess.h"
#include "platform/File.h"

namespace orvel {
namespace {

/// A list page without a list: it names its record file, numbers the records it is told of
/// from the file's length on, and keeps the counts of a store read.
class FilePage final : public CallListPage {
public:
    FilePage(CallListKind kind, std::string fileName, WindowRef owner = nullptr)
        : kind_(kind)
        , fileName_(std::move(fileName))
        , owner_(owner) {
        // The next record number is the count of whole records in the file; a partial record at
        // the end is rounded away. If the size cannot be read, for instance because the file does
        // not exist yet, numbering starts at 0.
        std::uint64_t size = 0;
        if (fileSize(fileName_, size) == NO_ERROR)
            next_ = static_cast<std::uint32_t>(size / FileRecordSize(kind));
    }

    CallListKind kind() const override { return kind_; }
    WindowRef window() const override { return owner_; }
    OwnerThread* ownerThread() const override { return nullptr; }
    MutexSem& fileMutex() override { return mutex_; }

    std::string queryFile() override { return fileName_; }
    std::uint32_t nextIndex() override { return next_; }
    void addEntries(std::span<const CallEntry> entries) override {
        for (const CallEntry& entry : entries) {
            // Numbering follows the record just reported, so after record 41 nextIndex() gives 42
            // even if the file held fewer records when the page was made.
            next_ = entry.recordNumber + 1;
            if (onEntry)
                onEntry(entry);
        }
    }
    // The arguments are not needed here; the call itself is what ReadStoreToFile later reports as
    // a successful read.
    void loadDone(std::uint32_t, std::uint16_t, std::uint16_t) override { loaded = true; }
    void deleteDone(std::unique_ptr<RecordSelection>, ApiRet) override {}
    void readDone() override {}
    void showPage() override {}
    void storeReadCounts(std::uint32_t newCount, std::uint32_t present) override {
        counts = {newCount, present};
    }

    std::function<void(const CallEntry&)> onEntry;
    bool loaded = false;
    std::pair<std::uint32_t, std::uint32_t> counts{};

private:
    CallListKind kind_;
    std::string fileName_;
    WindowRef owner_;
    MutexSem mutex_;
    std::uint32_t next_ = 0;
};

/// Sets start flags for one read and puts back what was there.
class ScopedStartFlags {
public:
    // Name each flag only once. The old values go back in the order listed, so a repeated flag
    // would end with the value its first entry set instead of its original one.
    ScopedStartFlags(StartFlags& flags, std::initializer_list<std::pair<StartFlag, bool>> wanted)
        : flags_(flags) {
        for (const auto& [flag, on] : wanted) {
            saved_.push_back({flag, flags.test(flag)});
            on ? flags.set(flag) : flags.clear(flag);
        }
    }
    ~ScopedStartFlags() {
        for (const auto& [flag, on] : saved_)
            on ? flags_.set(flag) : flags_.clear(flag);
    }
    ScopedStartFlags(const ScopedStartFlags&) = delete;
    ScopedStartFlags& operator=(const ScopedStartFlags&) = delete;

private:
    StartFlags& flags_;
    std::vector<std::pair<StartFlag, bool>> saved_;
};

} // namespace

StoreReadOutcome ReadStoreToFile(AppContext& context, CallListKind kind,
                                 const std::string& recordFile, bool deleteAfter, WindowRef owner,
                                 const PortTiming& timing) {
    const bool charges = kind == CallListKind::CALLS_1000;
    FilePage page(kind, recordFile, owner);
    StoreReadOutcome outcome;
    {
        // Read as if started from the command line without a dialog: no question, and the
        // store is emptied only when asked for.
        ScopedStartFlags flags(context.startFlags,
                               {{SF_NO_DIALOG, true},
                                {charges ? SF_READ_CHARGES : SF_READ_INCOMING, true},
                                {charges ? SF_DELETE_CHARGES : SF_DELETE_INCOMING, deleteAfter}});
        // A cancel request left over from an earlier job would otherwise still be set when this
        // read starts.
        context.linkState.clear(CancelBitOf(kind));
        const StoreReadEnd end =
            charges ? ReadCharges(page, context, timing) : ReadIncoming(page, context, timing);
        outcome.stored = end.stored;
        outcome.complete = end.complete;
    }
    // The page outlives the flag scope, so its results can be collected after the start flags are
    // back to their old values.
    outcome.read = page.loaded;
    outcome.newCount = page.counts.first;
    outcome.present = page.counts.second;
    outcome.text = ReadResultText(kind, outcome.newCount, outcome.present, false);
    return outcome;
}

// Success leaves an empty file behind where there was none. Append mode keeps existing calls
// untouched, and an error on closing counts as a failed probe too.
ApiRet ProbeCallsFile(const std::string& callsFile) {
    File file;
    ApiRet rc = file.open(callsFile, {.access = FileAccess::Write,
                                      .action = FileAction::OpenOrCreate,
                                      .share = FileShare::DenyWrite,
                                      .append = true});
    if (rc == NO_ERROR)
        rc = file.close();
    return rc;
}

ApiRet CaptureCalls(AppContext& context, const std::string& callsFile,
                    std::function<void(const CallEntry&)> onCall, const PortTiming& timing,
                    const UnattendedCapture& unattended) {
    // Calls that arrive for a file nobody can write would be shown and lost.
    if (const ApiRet rc = ProbeCallsFile(callsFile))
        return rc;
    // Made after the probe, so the file exists when the page works out its first record number
    // from the length.
    FilePage page(CallListKind::CALLS_LOG, callsFile);
    page.onEntry = std::move(onCall);
    // This also wipes a stop request made earlier, so StopCapture has to come after this line to
    // end the capture.
    context.linkState.clear(CancelBitOf(CallListKind::CALLS_LOG));
    return LogCharges(page, context, timing, UnstoredCall::StopCapture, &unattended)
               ? NO_ERROR
               : CALLS_WRITE_FAILED;
}

void StopCapture(AppContext& context) {
    context.linkState.set(CancelBitOf(CallListKind::CALLS_LOG));
}

ApiRet ExportRecordFile(const std::string& recordFile, CallListKind kind, std::string& table,
                        const SpeedDialNames* names) {
    std::vector<CallListRow> rows;
    // On a read error the caller's table keeps its old content, since it is cleared only after the
    // rows have been loaded.
    if (const ApiRet rc = ReadRecordRows(recordFile, kind, rows))
        return rc;
    const RecordSelection all = SelectionOfRows(std::move(rows), names);
    table.clear();
    // The sink collects every piece in memory and accepts each one, so it does not cut the table
    // short.
    WriteExportTable(kind, all, [&table](std::string_view piece) {
        table += piece;
        return true;
    });
    return NO_ERROR;
}

} // namespace orvel
