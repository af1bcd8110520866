#include "calls/StoreReader.h"

#include "context/AppContext.h"
#include "link/JobThreads.h"
#include "link/LinkFrames.h"
#include "link/LinkJob.h"
#include "link/LinkReport.h"

#include <array>
#include <vector>

namespace orvel {
namespace {

/// How long the reader waits in one go for the merge worker of the previous block.
constexpr std::uint32_t kWorkerWaitMs = 60000;
/// The exchange takes its delete write at this address (one address byte, 0x00).
constexpr std::uint32_t kDeleteAddress = 0x2000;
constexpr std::uint32_t kNoMoreRecords = 1000;
constexpr std::uint32_t kWarningHz = 880;
constexpr std::uint32_t kWarningMs = 150;

/// What differs between the two stores.
struct StoreTraits {
    CallListKind kind;
    std::uint32_t jobBit;
    std::uint8_t readType;
    std::uint8_t writeType;
    /// Reading stops once this many records have been read.
    std::uint32_t limit;
    /// Zero bytes the delete write carries.
    std::size_t deleteBytes;
    StartFlag startSwitch;
    StartFlag deleteSwitch;
};

constexpr StoreTraits kChargeStore{.kind = CallListKind::CALLS_1000,
                                   .jobBit = LINK_JOB_READ_CHARGES,
                                   .readType = 13,
                                   .writeType = 0x2D,
                                   .limit = 1008,
                                   .deleteBytes = 92,
                                   .startSwitch = SF_READ_CHARGES,
                                   .deleteSwitch = SF_DELETE_CHARGES};
constexpr StoreTraits kIncomingStore{.kind = CallListKind::CALLS_75,
                                     .jobBit = LINK_JOB_READ_INCOMING,
                                     .readType = 14,
                                     .writeType = 0x2E,
                                     .limit = 82,
                                     .deleteBytes = 85,
                                     .startSwitch = SF_READ_INCOMING,
                                     .deleteSwitch = SF_DELETE_INCOMING};

using BlockBuffer = std::array<std::uint8_t, LINK_MAX_DATA>;

std::string counted(const char* pattern, std::uint32_t count) {
    std::string text(pattern);
    return text.replace(text.find("%lu"), 3, std::to_string(count));
}

std::string withFileName(std::string_view pattern, const std::string& name) {
    std::string text(pattern);
    return text.replace(text.find("%s"), 2, name);
}

// The previous worker must have finished before its buffer or the shared block is touched
// again, however long it takes: it works on both.
void waitForWorker(ReadJobBlock& block) {
    while (block.workerDone.wait(kWorkerWaitMs) != NO_ERROR) {
    }
}

void startMerge(ReadJobBlock& block) {
    std::function<void()> merge = [&block] { MergeRecordBlock(block); };
    // Without a thread of its own the block is merged here: a block that was read is never
    // dropped, since the store may be emptied afterwards.
    if (!StartJobThread(block.page->window(), "MergeRecordBlock", merge))
        merge();
}

// A stop request, unlike a line that stopped answering (which the link reports as a cancel too).
bool stoppedByUser(const LinkJob& job) {
    return (job.context->linkState.load() & linkCancelBit(job.jobBit)) != 0;
}

// Why the store is not emptied after a read that did not bring all of it into the file.
std::string_view whyKept(const ReadJobBlock& block) {
    return block.writeFailed ? kStoreKeptText : kStoreNotReadText;
}

// Reads blocks until the store has no more records, the limit is reached, a block fails or the
// job is stopped; each block goes to a merge worker while the next one is read.
void readBlocks(LinkJob& job, ReadJobBlock& block, const StoreTraits& traits,
                std::array<BlockBuffer, 2>& buffers) {
    const std::size_t size = StoreRecordSize(traits.kind);
    std::uint32_t n = 0;
    std::size_t b = 0;
    LinkResult result;
    while (result == LINK_OK && LinkJobActive(job) && n < traits.limit) {
        std::uint32_t frameLength = 0;
        result =
            ReportLinkResult(job, LinkReadBlockAny(job, traits.readType, n | LINK_INDEX_TWO_BYTES,
                                                   buffers[b], frameLength));
        // Whole records only: a frame that ends inside a record does not make one.
        const std::uint32_t k =
            frameLength > LINK_HEADER_SIZE
                ? static_cast<std::uint32_t>((frameLength - LINK_HEADER_SIZE) / size)
                : 0;
        if (result == LINK_OK && k == 0)
            result.code = kNoMoreRecords;
        if (result == LINK_OK) {
            waitForWorker(block);
            // Once the file has refused a record, nothing read later would be kept either.
            if (block.writeFailed)
                break;
            block.workerDone.reset();
            block.firstIndex = n;
            block.records = std::span(buffers[b]).first(k * size);
            block.recordCount = k;
            startMerge(block);
        }
        n += k;
        b ^= 1;
    }
    if (!result.ok() && result.code != kNoMoreRecords && !stoppedByUser(job))
        block.readFailed = true;
}

void readStore(LinkJob& job, ReadJobBlock& block, const StoreTraits& traits,
               const PortTiming& timing, std::array<BlockBuffer, 2>& buffers) {
    AppContext& context = *job.context;
    if (!LinkJobActive(job))
        return;
    job.port = LinkOpenPort(context, kConfigPort, 5, timing);
    if (!job.port) {
        block.readFailed = !stoppedByUser(job);
        return;
    }
    const LinkResult connected = ReportLinkResult(job, LinkConnect(job, LINK_MODE_READ));
    if (connected.ok()) {
        readBlocks(job, block, traits, buffers);
        ReportLinkResult(job, LinkDisconnect(job));
    } else {
        block.readFailed = !stoppedByUser(job);
    }
    LinkClosePort(context, std::move(job.port));
}

void emptyStore(LinkJob& job, const StoreTraits& traits, const PortTiming& timing) {
    AppContext& context = *job.context;
    job.port = LinkOpenPort(context, kConfigPort, 5, timing);
    if (!job.port)
        return;
    LinkClearCancel(job);
    if (ReportLinkResult(job, LinkConnect(job, LINK_MODE_WRITE)).ok()) {
        const std::vector<std::uint8_t> zeros(traits.deleteBytes, 0);
        ReportLinkResult(job, LinkWriteBlock(job, traits.writeType, kDeleteAddress, zeros));
        ReportLinkResult(job, LinkDisconnect(job));
    }
    LinkClosePort(context, std::move(job.port));
}

// A file that cannot take the records is left as it is, and nothing is read from the exchange.
bool readyToMerge(ReadJobBlock& block) {
    WindowRef owner = block.page->window();
    const MergeStart start = BeginMerge(block);
    if (start == MergeStart::Ready)
        return true;
    if (start == MergeStart::WrongFormat)
        RyMessageBox(owner, withFileName(kRecordFileRefused, block.fileName), kReadResultTitle, 0,
                     MB_OK | MB_ERROR);
    CloseFile(block.file, owner);
    return false;
}

// The store may be emptied only once every record read is on the disk, not just in its cache.
void closeRecordFile(ReadJobBlock& block) {
    WindowRef owner = block.page->window();
    if (!block.writeFailed) {
        if (const ApiRet rc = block.file.file().flush()) {
            ReportFileError(owner, rc, "DosWrite", block.fileName, kFileErrorHelpId, MB_CANCEL);
            block.writeFailed = true;
        }
    }
    if (!CloseFile(block.file, owner))
        block.writeFailed = true;
}

// Report, and the delete write when the user or the command line asks for it and the file holds
// every record read.
void finishRead(LinkJob& job, ReadJobBlock& block, const StoreTraits& traits,
                const PortTiming& timing) {
    AppContext& context = *job.context;
    PageRequests requests(*block.page);
    requests.loadDone(block.newCount, 0, 0);
    std::uint32_t answer = MBID_NO;
    const bool boxShown =
        !(context.startFlags.test(SF_NO_DIALOG) && context.startFlags.test(traits.startSwitch));
    if (boxShown) {
        requests.showPage();
        answer = ReadResultBox(block);
    } else {
        // Without the box the page still learns what the read brought.
        requests.storeReadCounts(block.newCount, block.present);
    }
    context.startFlags.clear(traits.startSwitch);
    if (answer == MBID_YES || context.startFlags.test(traits.deleteSwitch)) {
        context.startFlags.clear(traits.deleteSwitch);
        if (!block.writeFailed && !block.readFailed)
            emptyStore(job, traits, timing);
        else if (!boxShown) // the box has said it already
            RyMessageBox(block.page->window(), std::string(whyKept(block)), kReadResultTitle, 0,
                         MB_OK | MB_WARNING);
    }
}

StoreReadEnd readStoreJob(CallListPage& page, AppContext& context, const StoreTraits& traits,
                          const PortTiming& timing) {
    PageRequests requests(page);
    LinkJob job;
    job.context = &context;
    job.ownerWindow = page.window();
    // The buffers outlive every merge worker: the last one is waited for before they go.
    std::array<BlockBuffer, 2> buffers{};
    ReadJobBlock block;
    block.page = &page;
    block.kind = traits.kind;
    StoreReadEnd end;
    LinkBeginJob(job, traits.jobBit);
    if (LinkAcquire(job)) {
        if (requests.queryFile(block.fileName) == NO_ERROR)
            block.file = OpenFile(page.window(), block.fileName, 0, OF_APPEND_RECORDS_RW);
        if (block.file && readyToMerge(block)) {
            readStore(job, block, traits, timing, buffers);
            waitForWorker(block);
            closeRecordFile(block);
            finishRead(job, block, traits, timing);
            end.stored = !block.writeFailed;
            end.complete = !block.readFailed;
        }
        LinkRelease(job);
    }
    LinkEndJob(job, true);
    requests.readDone();
    return end;
}

bool startReader(CallListPage& page, AppContext& context, const StoreTraits& traits,
                 const char* name) {
    std::function<void()> job = [&page, &context, &traits] {
        readStoreJob(page, context, traits, {});
    };
    if (StartJobThread(page.window(), name, job))
        return true;
    PageRequests(page).readDone();
    return false;
}

} // namespace

StoreReadEnd ReadCharges(CallListPage& page, AppContext& context, const PortTiming& timing) {
    return readStoreJob(page, context, kChargeStore, timing);
}

StoreReadEnd ReadIncoming(CallListPage& page, AppContext& context, const PortTiming& timing) {
    return readStoreJob(page, context, kIncomingStore, timing);
}

bool StartReadCharges(CallListPage& page, AppContext& context) {
    return startReader(page, context, kChargeStore, "ReadCharges");
}

bool StartReadIncoming(CallListPage& page, AppContext& context) {
    return startReader(page, context, kIncomingStore, "ReadIncoming");
}

std::string ReadResultText(CallListKind kind, std::uint32_t newCount, std::uint32_t present,
                           bool offerDelete) {
    std::string text;
    if (newCount == 0)
        text = "Es sind keine neuen Datensätze vorhanden.\n";
    else if (newCount == 1)
        text = "Ein neuer Datensatz wurde gelesen.\n";
    else
        text = counted("Es wurden %lu neue Datensätze gelesen.\n", newCount);
    if (present == 1)
        text += "Ein Datensatz war bereits vorhanden.\n";
    else if (present > 1)
        text += counted("%lu Datensätze waren bereits vorhanden.\n", present);
    if (offerDelete && (newCount != 0 || present != 0)) {
        if (kind == CallListKind::CALLS_1000)
            text += "\nSie können die Datensätze in der Anlage nun mit #87 an einem "
                    "masterberechtigten Telefon löschen.\nSie können das auch jetzt mit dem "
                    "Programm tun.";
        text += "\nMöchten Sie die Datensätze jetzt löschen?";
    }
    return text;
}

std::uint32_t ReadResultBox(ReadJobBlock& block) {
    CallListPage& page = *block.page;
    PageRequests(page).storeReadCounts(block.newCount, block.present);
    if (block.newCount == 0)
        RyBeep(kWarningHz, kWarningMs);
    const bool records = block.newCount != 0 || block.present != 0;
    const bool kept = block.writeFailed || block.readFailed;
    std::string text = ReadResultText(block.kind, block.newCount, block.present, !kept);
    std::uint32_t style = records ? (MB_YESNO | MB_QUERY) : (MB_OK | MB_INFORMATION);
    if (kept) {
        text += "\n";
        text += whyKept(block);
        style = MB_OK | MB_WARNING;
    }
    return RyMessageBox(page.window(), text, kReadResultTitle, kReadResultHelpId, style | MB_HELP);
}

std::vector<HelpParagraph> ReadResultHelpText(std::uint32_t newCount, std::uint32_t present) {
    std::vector<HelpParagraph> paragraphs;
    if (newCount != 0)
        paragraphs.push_back({{(newCount == 1 ? std::string("Ein Datensatz wurde")
                                              : counted("%lu Datensätze wurden", newCount)) +
                               " aus der Anlage gelesen und in die Datei geschrieben."}});
    if (present != 0) {
        const bool one = present == 1;
        paragraphs.push_back(
            {{"In der Anlage " +
              (one ? std::string("ist noch ein Datensatz")
                   : counted("sind noch %lu Datensätze", present)) +
              " vorhanden, " + (one ? "der" : "die") + " jedoch bereits in der Datei enthalten " +
              (one ? "ist." : "sind.")}});
    }
    if (newCount != 0 || present != 0) {
        paragraphs.push_back({{"Wenn Sie "},
                              {"Ja", true},
                              {std::string(" drücken, ") +
                               (present == 1 ? "wird der Datenstz" : "werden die Datensätze") +
                               " in der Anlage gelöscht."}});
    } else {
        paragraphs.push_back(
            {{"Diese Dialogbox hat nur informativen Charakter. Drücken Sie "}, {"OK.", true}});
    }
    return paragraphs;
}

} // namespace orvel
