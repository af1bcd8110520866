// Record files as they lie on the disk, of any of the three kinds: loaded into a list, a block
// of store records merged into them, records deleted and exported. A merge keeps the file a whole
// number of records and never adds a record twice; a delete leaves exactly the other records.

#include "FuzzDialogs.h"
#include "FuzzSupport.h"

#include "calls/CallExport.h"
#include "calls/CallsTestSupport.h"
#include "calls/RecordFiles.h"
#include "calls/RecordMerge.h"
#include "platform/Clock.h"

#include <fstream>
#include <iterator>
#include <set>
#include <unistd.h>

using namespace orvel;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;

namespace {

// Reads in binary so the result can be compared byte for byte with the content the test wrote; a
// file that cannot be opened gives an empty string.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The defaults describe a file that could not be opened: start stays Unreadable, so the caller
// goes on to require that the file is unchanged.
struct MergeCount {
    MergeStart start = MergeStart::Unreadable;
    std::uint32_t newCount = 0;
    std::uint32_t present = 0;
    bool writeFailed = false;
};

// Runs one merge on the calling thread, from open to close. The records are handed over only if
// BeginMerge reports Ready; otherwise the counts are whatever the block holds at that point.
MergeCount Merge(CallListPage& page, CallListKind kind, const std::string& path,
                 std::vector<std::uint8_t> received) {
    ReadJobBlock block;
    block.page = &page;
    block.kind = kind;
    block.fileName = path;
    block.file = OpenFile(nullptr, path, 0, OF_APPEND_RECORDS_RW);
    MergeCount count;
    if (!block.file)
        return count;
    count.start = BeginMerge(block);
    if (count.start == MergeStart::Ready) {
        block.records = received;
        // Integer division leaves a partial record at the end of the input out of the count.
        block.recordCount = static_cast<std::uint32_t>(received.size() / StoreRecordSize(kind));
        // Reset first, so that the check after the merge proves this call posted it.
        block.workerDone.reset();
        MergeRecordBlock(block);
        Require(block.workerDone.isPosted());
    }
    // Closed on both paths, before the caller reads the file back by its path.
    CloseFile(block.file, nullptr);
    count.newCount = block.newCount;
    count.present = block.present;
    count.writeFailed = block.writeFailed;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::InstallQuietDialogs();
    static FixedClock clock(DateTime{.day = 10, .month = 4, .year = 1997});
    static ScopedClock scopedClock(clock);

    // The order of reads is the layout the seeds are written in: kind, two length bytes, file,
    // counted delete marks, then the store block. A seed starting with 1 picks CALLS_1000, and 2,
    // 0, 3 gives the two marks 0 and 3.
    FuzzInput input(data, size);
    static constexpr CallListKind kKinds[] = {CallListKind::CALLS_LOG, CallListKind::CALLS_1000,
                                              CallListKind::CALLS_75};
    const CallListKind kind = kKinds[input.byte() % 3];
    const std::size_t recordSize = FileRecordSize(kind);
    const auto fileBytes = input.take(input.u16() % 4096);
    const std::string content(fileBytes.begin(), fileBytes.end());
    const std::vector<std::uint8_t> deleteMarks = input.piece(64);
    const auto rest = input.rest();
    const std::vector<std::uint8_t> received(rest.begin(), rest.end());

    const std::string path = fuzz::Scratch().write("calls.dat", content);
    // Rounds down, so a torn tail is not counted.
    const std::size_t wholeRecords = content.size() / recordSize;

    {
        test::RecordingPage page(kind, path);
        LoadRecordFile(page);
        Require(page.loads().size() == 1);
        Require(page.entries().size() <= wholeRecords);

        std::vector<CallListRow> rows;
        for (const CallEntry& entry : page.entries())
            rows.push_back(MakeListRow(entry));
        auto exported =
            std::make_unique<RecordSelection>(SelectionOfRows(std::move(rows), nullptr));
        exported->page = &page;
        exported->fileName = fuzz::Scratch().file("export.txt");
        ::unlink(exported->fileName.c_str());
        ExportRecords(std::move(exported));
    }

    if (kind != CallListKind::CALLS_LOG) {
        test::RecordingPage page(kind, path);
        const MergeCount first = Merge(page, kind, path, received);
        const std::string merged = ReadAll(path);
        if (first.start == MergeStart::Ready) {
            // Together with the next check this means Ready is acceptable only for a file that
            // already held whole records; a torn one has to be turned down by BeginMerge.
            Require(merged.size() == content.size() + first.newCount * recordSize);
            Require(merged.size() % recordSize == 0);
            // Each whole record received is either new or already present; after a failed write
            // the sum may fall short.
            if (!first.writeFailed)
                Require(first.newCount + first.present == received.size() / StoreRecordSize(kind));
            // This page never loaded the file, so it holds just what the merge added. The check
            // must come before the second merge, which uses the same page.
            Require(page.entries().size() == first.newCount);
            // What the first merge stored counts as present the second time.
            const MergeCount second = Merge(page, kind, path, received);
            if (second.start == MergeStart::Ready && !second.writeFailed)
                Require(second.newCount == 0);
        } else {
            Require(merged == content);
        }
        // Puts the original bytes back, because the delete below computes its expected result from
        // content and wholeRecords.
        fuzz::Scratch().write("calls.dat", content);
    }

    // Delete: the marked records go, the others keep their order; a torn last record goes too.
    std::set<std::uint32_t> marked;
    // With 3 whole records the marks fall in 0 to 4, so 7 becomes 2, while 3 and 4 name records
    // past the last whole one. Adding 2 also keeps the divisor above zero for an empty file. The
    // set drops duplicates and hands the numbers over in ascending order.
    for (const std::uint8_t mark : deleteMarks)
        marked.insert(mark % (wholeRecords + 2));
    test::RecordingPage page(kind, path);
    auto selection = std::make_unique<RecordSelection>();
    selection->page = &page;
    selection->fileName = path;
    for (const std::uint32_t number : marked) {
        CallListRow row;
        row.recordNumber = number;
        selection->rows.push_back(row);
    }
    DeleteRecords(std::move(selection));
    if (page.deleteResult() == 0) {
        std::string kept;
        // Builds the expected file from the original bytes: with record 1 of 3 marked, records 0
        // and 2 remain, back to back.
        for (std::size_t n = 0; n < wholeRecords; ++n) {
            if (!marked.contains(static_cast<std::uint32_t>(n)))
                kept.append(content, n * recordSize, recordSize);
        }
        Require(ReadAll(path) == kept);
    }
    ::unlink(path.c_str());
    return 0;
}
