#include "calls/RecordFiles.h"

#include "calls/RecordReader.h"
#include "data/FileAccess.h"
#include "link/JobThreads.h"
#include "platform/File.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace orvel {
namespace {

constexpr int kLoadOpenAttempts = 5;
constexpr std::uint32_t kLoadOpenPauseMs = 1000;
constexpr int kDeleteAttempts = 5;
constexpr std::uint32_t kDeletePauseMs = 200;
/// Entries handed to the page per request while loading.
constexpr std::size_t kLoadBatch = 1024;
/// Kept records collected before they are written to the new file.
constexpr std::size_t kCopyBytes = 64 * 1024;
constexpr mode_t kPermissionBits = 07777;

void sleepMs(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string withFileName(std::string_view pattern, const std::string& name) {
    std::string text(pattern);
    const auto at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

// ---------------------------------------------------------------------------------------------
// Loading

struct LoadOutcome {
    std::uint32_t added = 0;
    ApiRet result = CALLS_DONE;
    std::uint32_t faulty = 0;
};

// A few silent attempts give another program a moment to let go of the file; only the last
// attempt tells the user.
FileHandle openForLoad(WindowRef owner, const std::string& name) {
    for (int attempt = 0; attempt < kLoadOpenAttempts; ++attempt) {
        if (FileHandle file = OpenFile(owner, name, 0, OF_SILENT))
            return file;
        sleepMs(kLoadOpenPauseMs);
    }
    return OpenFile(owner, name, 0, 0);
}

std::uint32_t countFaulty(FileHandle& file, CallListKind kind, WindowRef owner) {
    RecordReader reader(file, FileRecordSize(kind), 0, owner);
    std::uint32_t faulty = 0;
    for (auto record = reader.next(); !record.empty() && faulty < kFaultyRecordLimit;
         record = reader.next()) {
        if (IsFaultyFileRecord(kind, record))
            ++faulty;
    }
    return faulty;
}

bool confirmFaultyFile(WindowRef owner, const std::string& name) {
    return RyMessageBox(owner, withFileName(kFaultyRecordsQuestion, name), kFaultyRecordsTitle,
                        kFaultyRecordsHelpId,
                        MB_YESNO | MB_DEFBUTTON2 | MB_WARNING | MB_HELP | MB_MOVEABLE) == MBID_YES;
}

// Hands the records from number start on to the page in batches, in file order.
LoadOutcome addRecords(PageRequests& requests, FileHandle& file, CallListKind kind,
                       std::uint32_t start) {
    LoadOutcome outcome;
    RecordReader reader(file, FileRecordSize(kind), start, requests.page().window());
    std::vector<CallEntry> batch;
    batch.reserve(kLoadBatch);
    bool stop = false;
    const auto send = [&] {
        if (batch.empty())
            return;
        if (const ApiRet rc = requests.addEntries(batch)) {
            outcome.result = rc;
            stop = true;
        } else {
            outcome.added += static_cast<std::uint32_t>(batch.size());
        }
        batch.clear();
    };
    for (auto record = reader.next(); !record.empty() && !stop; record = reader.next()) {
        // Closing the program must not wait for a long file to be read to its end.
        if (batch.empty() && requests.page().stopRequested())
            break;
        batch.push_back(
            FileRecordToEntry(kind, record, static_cast<std::uint32_t>(reader.recordNumber())));
        // The logged calls have no number test, so their load watches the faulty records itself.
        if (kind == CallListKind::CALLS_LOG && IsFaultyFileRecord(kind, record) &&
            ++outcome.faulty >= kFaultyRecordLimit)
            stop = true;
        if (batch.size() == kLoadBatch || stop)
            send();
    }
    if (!stop)
        send();
    return outcome;
}

LoadOutcome loadRecords(PageRequests& requests, CallListKind kind) {
    WindowRef owner = requests.page().window();
    std::string name;
    if (const ApiRet rc = requests.queryFile(name))
        return {0, rc, 0};
    if (!fileExists(name))
        return {};
    FileHandle file = openForLoad(owner, name);
    if (!file)
        return {0, CALLS_CANNOT_OPEN, 0};
    std::uint32_t start = 0;
    if (kind != CallListKind::CALLS_LOG) {
        if (const ApiRet rc = requests.nextIndex(start))
            return {0, rc, 0};
    }
    if (countFaulty(file, kind, owner) >= kFaultyRecordLimit && !confirmFaultyFile(owner, name))
        return {0, kind == CallListKind::CALLS_LOG ? CALLS_DECLINED : CALLS_DONE, 0};
    if (kind == CallListKind::CALLS_LOG) {
        if (const ApiRet rc = requests.nextIndex(start))
            return {0, rc, 0};
    }
    LoadOutcome outcome = addRecords(requests, file, kind, start);
    CloseFile(file, owner);
    return outcome;
}

// ---------------------------------------------------------------------------------------------
// Deleting

FileHandle openForDelete(const std::string& name) {
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        if (attempt > 0)
            sleepMs(kDeletePauseMs);
        if (FileHandle file = OpenFile(nullptr, name, 0, OF_SILENT))
            return file;
    }
    return {};
}

std::vector<std::uint32_t> deletedNumbers(const RecordSelection& selection) {
    std::vector<std::uint32_t> numbers;
    numbers.reserve(selection.rows.size());
    for (const CallListRow& row : selection.rows)
        numbers.push_back(row.recordNumber);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Copies every record that is not deleted; false after the first failed write, and after a read
// that failed: the records behind it would be missing from the copy that replaces the file.
bool copyKeptRecords(FileHandle& source, FileHandle& target, CallListKind kind,
                     const std::vector<std::uint32_t>& deleted, WindowRef owner) {
    const std::string label(kTemporaryFileLabel);
    RecordReader reader(source, FileRecordSize(kind), 0, owner);
    std::vector<std::uint8_t> kept;
    kept.reserve(kCopyBytes + FileRecordSize(kind));
    auto next = deleted.begin();
    for (auto record = reader.next(); !record.empty(); record = reader.next()) {
        const std::uint64_t number = reader.recordNumber();
        while (next != deleted.end() && *next < number)
            ++next;
        if (next != deleted.end() && *next == number)
            continue;
        kept.insert(kept.end(), record.begin(), record.end());
        if (kept.size() >= kCopyBytes) {
            if (!WriteFile(target, kept, label, owner))
                return false;
            kept.clear();
        }
    }
    if (reader.failed())
        return false;
    return kept.empty() || WriteFile(target, kept, label, owner);
}

// The new file must be on the disk before it replaces the old one, or a crash right after the
// rename could leave neither.
bool flushNewFile(FileHandle& target, WindowRef owner) {
    if (const ApiRet rc = target.file().flush()) {
        ReportFileError(owner, rc, "DosWrite", std::string(kTemporaryFileLabel), kFileErrorHelpId,
                        MB_CANCEL);
        return false;
    }
    return CloseFile(target, owner);
}

ApiRet replaceRecordFile(const std::string& temporary, const std::string& target,
                         const std::string& name, WindowRef owner) {
    struct stat info {};
    if (::stat(target.c_str(), &info) == 0)
        ::chmod(temporary.c_str(), info.st_mode & kPermissionBits); // the data matter more
    ApiRet rc = NO_ERROR;
    for (int attempt = 0; attempt < kDeleteAttempts; ++attempt) {
        if (attempt > 0)
            sleepMs(kDeletePauseMs);
        if ((rc = renameFile(temporary, target)) == NO_ERROR)
            return NO_ERROR;
    }
    ReportFileError(owner, rc, kDeleteRecordLabel, name, kFileErrorHelpId, MB_CANCEL);
    deleteFile(temporary);
    return rc;
}

ApiRet deleteRecords(const RecordSelection& selection, CallListKind kind, WindowRef owner) {
    const std::string& name = selection.fileName;
    if (!fileExists(name))
        return CALLS_DONE;
    FileHandle source = openForDelete(name);
    if (!source)
        return CALLS_CANNOT_OPEN;
    std::uint64_t size = 0;
    source.file().size(size);
    // Beside the record file, so that the rename stays on its file system; a symbolic link keeps
    // pointing at the record file.
    const std::string target = replacementTarget(name);
    const std::string temporary = newTemporaryName(target);
    FileHandle copy =
        OpenFile(owner, temporary,
                 static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX)), OF_WRITE);
    // Only a file this job created is removed again: a name that was taken is someone else's.
    const bool created = static_cast<bool>(copy);
    const bool written = created &&
                         copyKeptRecords(source, copy, kind, deletedNumbers(selection), owner) &&
                         flushNewFile(copy, owner);
    CloseFile(source, owner);
    if (!written) {
        CloseFile(copy, owner);
        if (created)
            deleteFile(temporary);
        return CALLS_WRITE_FAILED;
    }
    return replaceRecordFile(temporary, target, name, owner);
}

template <typename Block>
std::function<void()> ownedJob(std::unique_ptr<Block> block, void (*job)(std::unique_ptr<Block>)) {
    auto shared = std::make_shared<std::unique_ptr<Block>>(std::move(block));
    return [shared, job] { job(std::move(*shared)); };
}

} // namespace

void LoadRecordFile(CallListPage& page) {
    PageRequests requests(page);
    LoadOutcome outcome;
    {
        MutexSemLock lock(page.fileMutex(), SEM_INDEFINITE_WAIT);
        outcome = loadRecords(requests, page.kind());
    }
    requests.loadDone(outcome.added, static_cast<std::uint16_t>(outcome.result),
                      static_cast<std::uint16_t>(outcome.faulty));
}

void DeleteRecords(std::unique_ptr<RecordSelection> selection) {
    CallListPage& page = *selection->page;
    ApiRet result = CALLS_DONE;
    {
        MutexSemLock lock(page.fileMutex(), SEM_INDEFINITE_WAIT);
        result = deleteRecords(*selection, page.kind(), page.window());
    }
    PageRequests(page).deleteDone(std::move(selection), result);
}

void ExportRecords(std::unique_ptr<RecordSelection> selection) {
    CallListPage& page = *selection->page;
    MutexSemLock lock(page.fileMutex(), SEM_INDEFINITE_WAIT);
    WindowRef owner = page.window();
    FileHandle file = OpenFile(owner, selection->fileName, 0, OF_APPEND_RECORDS);
    if (!file)
        return;
    // In pieces: a selection of a million rows would be an 80 MB string.
    WriteExportTable(page.kind(), *selection, [&](std::string_view piece) {
        return WriteFile(file, {reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()},
                         selection->fileName, owner);
    });
    CloseFile(file, owner);
}

void AppendTextFile(std::unique_ptr<AppendTextBlock> block) {
    FileHandle file = OpenFile(block->owner, block->fileName, 0, OF_APPEND_RECORDS);
    if (!file)
        return;
    const std::string text = block->text + "\n";
    WriteFile(file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
              block->fileName, block->owner);
    CloseFile(file, block->owner);
}

bool StartLoadRecordFile(CallListPage& page) {
    std::function<void()> job = [&page] { LoadRecordFile(page); };
    if (StartJobThread(page.window(), "LoadRecordFile", job))
        return true;
    // The page waits for its report to end its loading state.
    PageRequests(page).loadDone(0, static_cast<std::uint16_t>(ERROR_NOT_ENOUGH_MEMORY), 0);
    return false;
}

bool StartDeleteRecords(std::unique_ptr<RecordSelection> selection) {
    CallListPage& page = *selection->page;
    auto shared = std::make_shared<std::unique_ptr<RecordSelection>>(std::move(selection));
    std::function<void()> job = [shared] { DeleteRecords(std::move(*shared)); };
    if (StartJobThread(page.window(), "DeleteRecords", job))
        return true;
    // The page stays busy until it hears of its selection again.
    PageRequests(page).deleteDone(std::move(*shared), ERROR_NOT_ENOUGH_MEMORY);
    return false;
}

bool StartExportRecords(std::unique_ptr<RecordSelection> selection) {
    WindowRef window = selection->page->window();
    std::function<void()> job = ownedJob(std::move(selection), &ExportRecords);
    return StartJobThread(window, "ExportRecords", job);
}

bool StartAppendTextFile(std::unique_ptr<AppendTextBlock> block) {
    WindowRef window = block->owner;
    std::function<void()> job = ownedJob(std::move(block), &AppendTextFile);
    return StartJobThread(window, "AppendTextFile", job);
}

} // namespace orvel
