#include "link/TransferJobs.h"

#include "context/AppContext.h"
#include "data/CfgImage.h"
#include "data/DataFiles.h"
#include "data/KwzImage.h"
#include "data/SpeedDialIndex.h"
#include "data/TlnImage.h"
#include "link/LinkFrames.h"
#include "link/LinkJob.h"
#include "link/LinkReport.h"
#include "link/LinkWindows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace orvel {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr TransferKind kTransfers[] = {
    {TAG_READ_CONFIGURATION, LINK_JOB_READ_CONFIGURATION, LINK_MODE_READ,
     DataSetKind::Configuration, false, "Konfiguration lesen"},
    {TAG_WRITE_CONFIGURATION, LINK_JOB_WRITE_CONFIGURATION, LINK_MODE_WRITE,
     DataSetKind::Configuration, true, "Konfiguration schreiben"},
    {TAG_READ_SPEED_DIAL, LINK_JOB_READ_SPEED_DIAL, LINK_MODE_READ, DataSetKind::SpeedDial, false,
     "Kurzwahl lesen"},
    {TAG_WRITE_SPEED_DIAL, LINK_JOB_WRITE_SPEED_DIAL, LINK_MODE_WRITE, DataSetKind::SpeedDial, true,
     "Kurzwahl schreiben"},
    {TAG_READ_SUBSCRIBERS, LINK_JOB_READ_SUBSCRIBERS, LINK_MODE_READ, DataSetKind::Subscribers,
     false, "Teilnehmerdaten lesen"},
    {TAG_WRITE_SUBSCRIBERS, LINK_JOB_WRITE_SUBSCRIBERS, LINK_MODE_WRITE, DataSetKind::Subscribers,
     true, "Teilnehmerdaten schreiben"},
};

// Configuration layout as the exchange delivers and takes it. A connection block read brings the
// exchange's port count and the port's 115 setup bytes; the MSN assignment follows as a block of
// its own. Writes take the setup and MSN blocks in other lengths than reads deliver.
constexpr std::size_t kPortSetupSize = 115;
constexpr std::size_t kConnectionReadSize = 1 + kPortSetupSize;
constexpr std::size_t kMsnReadSize = 80;
constexpr std::size_t kConnectionWriteSize = 186;
constexpr std::size_t kMsnWriteSize = 79;
constexpr std::size_t kPortRecordSize = ConstCfgImage::kPortRecordSize;
constexpr std::size_t kMsnInRecord = ConstPortRecord::kMsnAssignment;
/// Exchange A's operating mode; 4 means exchange B is there.
constexpr std::size_t kOperatingModeOffset =
    ConstCfgImage::kNumberPlan[0] + ConstNumberPlan::kOperatingMode;
constexpr std::uint8_t kNetworkedMode = static_cast<std::uint8_t>(OperatingMode::Networked);
/// Exchange B's operating-mode byte is set to this before B's blocks are read; B's own number
/// plan then replaces it.
constexpr std::size_t kOperatingModeOffsetB =
    ConstCfgImage::kNumberPlan[1] + ConstNumberPlan::kOperatingMode;
constexpr std::uint8_t kModeBeforeB = 5;

/// Block types of exchange B are those of A plus this.
constexpr std::uint8_t kExchangeBTypes = 0x10;
constexpr std::uint8_t kWriteTypes = 0x20;

constexpr std::uint8_t kBlockConnection = 0x00;
constexpr std::uint8_t kBlockMsn = 0x01;
constexpr std::uint8_t kBlockLocalArea = 0x07;
constexpr std::uint8_t kBlockBarred = 0x08;
constexpr std::uint8_t kBlockSpeedDialList = 0x09;
constexpr std::uint8_t kBlockSubscriber = 0x0B;

constexpr std::size_t kSpeedDialLists = 25;
constexpr std::size_t kSpeedDialsPerList = 8;
constexpr std::size_t kSpeedDialListSize = kSpeedDialsPerList * KwzImage::kNumberSize;

constexpr std::size_t kSubscriberRecordSize = TlnImage::kRecordSize;
/// A subscriber record is written from its second byte on; the first is the exchange's own.
constexpr std::size_t kSubscriberWriteSize = kSubscriberRecordSize - 1;

/// How long a subscriber read waits for the end of the configuration read it depends on before
/// it looks again (a job that ends wakes it earlier).
constexpr std::uint32_t kConfigurationReadWaitMs = 50;

/// A block at its place in an image.
struct BlockPlace {
    std::uint8_t type;
    std::uint32_t address; ///< index of a read, address of a write (LINK_ADDRESS_NONE: none)
    std::size_t offset;
    std::size_t length;
    std::string text;
};

/// A block each exchange keeps at its own place in the image, read with exchange A's type (B's
/// is kExchangeBTypes more, a write's kWriteTypes more).
struct ImageBlock {
    std::uint8_t type;
    std::array<std::size_t, kExchangeCount> offset;
    std::size_t length;
    std::string_view text;
};
/// The offset of a block an exchange does not have.
constexpr std::size_t kNoPlace = 0;

constexpr ImageBlock kNumberPlanBlock{0x02, ConstCfgImage::kNumberPlan, ConstNumberPlan::kSize,
                                      "Rufnummernzuordnung"};
constexpr ImageBlock kPermissionsBlock{0x03, ConstCfgImage::kPermissions,
                                       ConstPermissionBlock::kSize, "Berechtigung"};
constexpr ImageBlock kDistributionBlock{0x04, ConstCfgImage::kDistribution,
                                        ConstDistributionBlock::kSize, "Verteilung"};
constexpr ImageBlock kChargeSettingsBlock{0x05, ConstCfgImage::kChargeSettings,
                                          ConstChargeSettingsBlock::kSize, "Gebühren"};
constexpr ImageBlock kControlContactsBlock{0x06, ConstCfgImage::kControlContacts,
                                           ConstControlContactBlock::kSize, "Steuerkontakte"};
/// Only exchange A has signalling settings.
constexpr ImageBlock kSignallingBlock{
    0x0A, {ConstCfgImage::kSignalling, kNoPlace}, ConstSignallingBlock::kSize, "Zeichengabe"};

constexpr std::uint32_t kNone = LINK_ADDRESS_NONE;

std::size_t exchangeIndex(Exchange exchange) {
    return static_cast<std::size_t>(exchange);
}
std::size_t portCountOffset(Exchange exchange) {
    return ConstCfgImage::kExchangeType[exchangeIndex(exchange)];
}
std::size_t portRecordOffset(Exchange exchange, std::size_t port) {
    return ConstCfgImage::kPortRecords[exchangeIndex(exchange)] + kPortRecordSize * port;
}
std::string exchangeSuffix(Exchange exchange) {
    return exchange == Exchange::B ? "B" : "";
}

std::uint8_t exchangeTypes(Exchange exchange) {
    return exchange == Exchange::B ? kExchangeBTypes : 0;
}

void addBlock(std::vector<BlockPlace>& blocks, const ImageBlock& block, Exchange exchange,
              std::uint8_t typeOffset, std::uint32_t address) {
    const std::size_t offset = block.offset[exchangeIndex(exchange)];
    if (offset == kNoPlace)
        return;
    blocks.push_back({static_cast<std::uint8_t>(block.type + typeOffset + exchangeTypes(exchange)),
                      address, offset, block.length,
                      std::string(block.text) + (exchange == Exchange::B ? " B" : "")});
}

// What a configuration read asks for after the connection blocks of an exchange.
std::vector<BlockPlace> readTail(Exchange exchange) {
    std::vector<BlockPlace> blocks;
    for (const ImageBlock* block :
         {&kNumberPlanBlock, &kPermissionsBlock, &kDistributionBlock, &kSignallingBlock,
          &kControlContactsBlock, &kChargeSettingsBlock})
        addBlock(blocks, *block, exchange, 0, 0);
    return blocks;
}

// Everything a configuration write sends for an exchange, in the order the exchange takes it.
std::vector<BlockPlace> writeBlocks(Exchange exchange) {
    std::vector<BlockPlace> blocks;
    auto portBlocks = [&](std::uint8_t type, std::size_t inRecord, std::size_t length,
                          std::string_view text) {
        for (std::size_t port = 0; port < kPortsPerExchange; ++port)
            blocks.push_back(
                {static_cast<std::uint8_t>(type + kWriteTypes + exchangeTypes(exchange)),
                 static_cast<std::uint32_t>(port), portRecordOffset(exchange, port) + inRecord,
                 length, std::string(text) + std::to_string(port + 1) + exchangeSuffix(exchange)});
    };
    portBlocks(kBlockConnection, 0, kConnectionWriteSize, "Betriebsart ");
    addBlock(blocks, kSignallingBlock, exchange, kWriteTypes, kNone);
    addBlock(blocks, kNumberPlanBlock, exchange, kWriteTypes, kNone);
    portBlocks(kBlockMsn, kMsnInRecord, kMsnWriteSize, "MSN-Zuordnung ");
    for (const ImageBlock* block :
         {&kPermissionsBlock, &kDistributionBlock, &kChargeSettingsBlock, &kControlContactsBlock})
        addBlock(blocks, *block, exchange, kWriteTypes, kNone);
    return blocks;
}

bool networked(std::span<const std::uint8_t> cfg) {
    return cfg[kOperatingModeOffset] == kNetworkedMode;
}

// A subscriber is there when its internal number slot holds a number.
bool subscriberPresent(std::span<const std::uint8_t> cfg, Exchange exchange, SubscriberIndex k) {
    return ConstCfgImage(cfg).numberPlan(exchange).internalNumberSlot(k)[0] != 0;
}

std::size_t presentSubscribers(std::span<const std::uint8_t> cfg, Exchange exchange) {
    std::size_t count = 0;
    for (SubscriberIndex k = 0; k < kSubscriberCount; ++k)
        count += subscriberPresent(cfg, exchange, k) ? 1 : 0;
    return count;
}

void progress(LinkJob& job, std::string_view text) {
    ShowProgress(text, job, false);
}

// The blocks of a transfer report what went wrong in the job's window as it happens.
LinkResult readBlock(LinkJob& job, std::uint32_t type, std::uint32_t index,
                     std::span<std::uint8_t> dest, std::string_view text) {
    return ReportLinkResult(job, LinkReadBlock(job, type, index, dest, text));
}

LinkResult writeBlock(LinkJob& job, std::uint32_t type, std::uint32_t address,
                      std::span<const std::uint8_t> data, std::string_view text) {
    return ReportLinkResult(job, LinkWriteBlock(job, type, address, data, text));
}

void disconnect(LinkJob& job) {
    ReportLinkResult(job, LinkDisconnect(job));
    progress(job, kProgressDisconnected);
}

LinkResult readInto(LinkJob& job, std::span<std::uint8_t> image, const BlockPlace& block) {
    return readBlock(job, block.type, block.address, image.subspan(block.offset, block.length),
                     block.text);
}

LinkResult writeFrom(LinkJob& job, std::span<const std::uint8_t> image, const BlockPlace& block) {
    return writeBlock(job, block.type, block.address, image.subspan(block.offset, block.length),
                      block.text);
}

bool readAll(LinkJob& job, std::span<std::uint8_t> image, const std::vector<BlockPlace>& blocks) {
    return std::all_of(blocks.begin(), blocks.end(), [&](const BlockPlace& block) {
        return readInto(job, image, block) == LINK_OK;
    });
}

bool writeAll(LinkJob& job, std::span<const std::uint8_t> image,
              const std::vector<BlockPlace>& blocks) {
    return std::all_of(blocks.begin(), blocks.end(), [&](const BlockPlace& block) {
        return writeFrom(job, image, block) == LINK_OK;
    });
}

// The connection blocks of one exchange. The exchange reports its port count in the first byte
// of every connection block; the image keeps it minus one. Ports 2 and 3 pass through a scratch
// buffer because their blocks start with that count again, which must not land in front of the
// port record.
bool readConnections(LinkJob& job, std::span<std::uint8_t> cfg, Exchange exchange,
                     const std::function<void()>& learnt) {
    const std::uint8_t typeBase = exchange == Exchange::B ? kExchangeBTypes : 0;
    const std::string suffix = exchangeSuffix(exchange);
    const std::size_t countOffset = portCountOffset(exchange);

    if (readBlock(job, typeBase + kBlockConnection, 0,
                  cfg.subspan(countOffset, kConnectionReadSize),
                  "Anlagentyp" + std::string(suffix.empty() ? "" : " ") + suffix) != LINK_OK)
        return false;
    --cfg[countOffset];
    learnt();
    if (readBlock(job, typeBase + kBlockMsn, 0,
                  cfg.subspan(portRecordOffset(exchange, 0) + kMsnInRecord, kMsnReadSize),
                  "MSN-Zuordnung 1" + suffix) != LINK_OK)
        return false;

    // A fresh scratch buffer per exchange: what exchange A's port 3 left there says nothing
    // about exchange B.
    std::array<std::uint8_t, kConnectionReadSize> scratch{};
    for (std::size_t port = 1; port < kPortsPerExchange; ++port) {
        const bool wanted = port == 1 ? cfg[countOffset] >= 1 : scratch[0] >= 2;
        if (!wanted)
            break;
        const std::string number = std::to_string(port + 1);
        if (readBlock(job, typeBase + kBlockConnection, static_cast<std::uint32_t>(port), scratch,
                      "Anschlußart " + number + suffix) != LINK_OK)
            return false;
        std::copy(scratch.begin() + 1, scratch.end(),
                  cfg.begin() + static_cast<std::ptrdiff_t>(portRecordOffset(exchange, port)));
        if (readBlock(job, typeBase + kBlockMsn, static_cast<std::uint32_t>(port),
                      cfg.subspan(portRecordOffset(exchange, port) + kMsnInRecord, kMsnReadSize),
                      "MSN-Zuordnung " + number + suffix) != LINK_OK)
            return false;
    }
    return true;
}

std::size_t plannedConfigurationReadBlocks(std::span<const std::uint8_t> cfg) {
    constexpr std::size_t kPortBlocks = 2;
    // Port 3 follows whenever port 2 is read: the exchange's count in port 2's block is at least
    // 2 then.
    auto exchangeBlocks = [&](Exchange exchange, std::size_t tail) {
        const bool morePorts = cfg[portCountOffset(exchange)] >= 1;
        return kPortBlocks + (morePorts ? 2 * kPortBlocks : 0) + tail;
    };
    std::size_t blocks = exchangeBlocks(Exchange::A, readTail(Exchange::A).size());
    if (networked(cfg))
        blocks += exchangeBlocks(Exchange::B, readTail(Exchange::B).size());
    return blocks;
}

// A read fills a scratch image and hands it over only when every block has arrived: a read
// that breaks off or is cancelled leaves the data set exactly as it was, so that nothing half
// read can be saved over the user's file.
bool readConfiguration(LinkJob& job) {
    AppContext& context = *job.context;
    Bytes scratch(context.configuration.content.size(), 0);
    const std::span<std::uint8_t> cfg(scratch);
    // The progress count follows what the read has learnt of the exchange so far.
    std::atomic<std::size_t>& plan = context.linkState.configurationReadBlocks;
    auto learnt = [&] { plan = plannedConfigurationReadBlocks(cfg); };
    learnt();
    bool read =
        readConnections(job, cfg, Exchange::A, learnt) && readAll(job, cfg, readTail(Exchange::A));
    if (read && networked(cfg)) {
        cfg[kOperatingModeOffsetB] = kModeBeforeB;
        learnt();
        read = readConnections(job, cfg, Exchange::B, learnt) &&
               readAll(job, cfg, readTail(Exchange::B));
    }
    if (read) {
        std::copy(scratch.begin(), scratch.end(), context.configuration.content.begin());
        context.resetCheck.takeFrom(ConstCfgImage(std::span<const std::uint8_t>(cfg)));
        context.configuration.setSource(DataSet::kSourceExchange);
        // A failed block leaves the session open: the exchange drops it by itself.
        disconnect(job);
    }
    plan = 0;
    return read;
}

// Records of ports the exchange does not have go out cleared.
void clearMissingPorts(Bytes& copy, Exchange exchange) {
    const std::uint8_t ports = copy[portCountOffset(exchange)];
    for (std::size_t port = 1; port < kPortsPerExchange; ++port) {
        if (ports < port + 1) {
            const auto record =
                copy.begin() + static_cast<std::ptrdiff_t>(portRecordOffset(exchange, port));
            std::fill(record, record + kPortRecordSize, std::uint8_t{0});
        }
    }
}

void requestPageSetRebuild(AppContext& context) {
    PostToWindowThread(context, [&context] {
        if (PageSetView* pages = context.linkWindows.pageSet.load())
            pages->rebuildPageSet(false);
    });
}

bool writeConfiguration(LinkJob& job) {
    AppContext& context = *job.context;
    // The exchange counts its ports from 1 where the image counts from 0; the copy carries the
    // exchange's form so that the image stays as the pages know it.
    Bytes copy = context.configuration.content;
    ++copy[portCountOffset(Exchange::A)];
    ++copy[portCountOffset(Exchange::B)];
    clearMissingPorts(copy, Exchange::A);
    if (!writeAll(job, copy, writeBlocks(Exchange::A)))
        return false;
    if (networked(copy)) {
        clearMissingPorts(copy, Exchange::B);
        if (!writeAll(job, copy, writeBlocks(Exchange::B)))
            return false;
    }
    requestPageSetRebuild(context);
    disconnect(job);
    context.resetCheck.takeFrom(
        ConstCfgImage(std::span<const std::uint8_t>(context.configuration.content)));
    return true;
}

bool readSpeedDial(LinkJob& job, std::uint8_t sourceBefore) {
    DataSet& speedDial = job.context->speedDial;
    Bytes scratch = speedDial.content;
    const KwzImage kwz(scratch);
    for (const std::span<std::uint8_t> part :
         {kwz.names(), kwz.localAreaNumbers(), kwz.barredNumbers()})
        std::fill(part.begin(), part.end(), std::uint8_t{0});

    if (readBlock(job, kBlockLocalArea, 0, kwz.localAreaNumbers(), "Nahbereichsnummern") !=
            LINK_OK ||
        readBlock(job, kBlockBarred, 0, kwz.barredNumbers(), "Sperrnummern") != LINK_OK)
        return false;
    for (std::size_t list = 0; list < kSpeedDialLists; ++list) {
        const std::size_t first = list * kSpeedDialsPerList;
        if (readBlock(job, kBlockSpeedDialList, static_cast<std::uint32_t>(first),
                      kwz.numbers().subspan(first * KwzImage::kNumberSize, kSpeedDialListSize),
                      "Kurzwahlliste " + std::to_string(first)) != LINK_OK)
            return false;
    }
    // Names exist only in files: those of a loaded file go back to the numbers still there.
    if (sourceBefore == DataSet::kSourceFile) {
        const ConstKwzImage old(std::span<const std::uint8_t>(speedDial.content));
        ReattachSpeedDialNames(kwz, old.numbers(), old.names());
    }
    std::copy(scratch.begin(), scratch.end(), speedDial.content.begin());
    speedDial.setSource(DataSet::kSourceExchange);
    disconnect(job);
    return true;
}

bool writeSpeedDial(LinkJob& job) {
    const ConstKwzImage kwz(std::span<const std::uint8_t>(job.context->speedDial.content));
    bool written = true;
    for (std::size_t list = 0; list < kSpeedDialLists && written; ++list) {
        const std::size_t first = list * kSpeedDialsPerList;
        written =
            writeBlock(job, kBlockSpeedDialList + kWriteTypes, static_cast<std::uint32_t>(first),
                       kwz.numbers().subspan(first * KwzImage::kNumberSize, kSpeedDialListSize),
                       "Kurzwahlliste " + std::to_string(first)) == LINK_OK;
    }
    written = written &&
              writeBlock(job, kBlockLocalArea + kWriteTypes, LINK_ADDRESS_NONE,
                         kwz.localAreaNumbers(), "Nahbereichsnummern") == LINK_OK &&
              writeBlock(job, kBlockBarred + kWriteTypes, LINK_ADDRESS_NONE, kwz.barredNumbers(),
                         "Sperrnummern") == LINK_OK;
    disconnect(job);
    return written;
}

std::string subscriberText(Exchange exchange, SubscriberIndex k) {
    return "Teilnehmer " + std::to_string(k) + exchangeSuffix(exchange);
}

std::span<std::uint8_t> subscriberRecord(std::span<std::uint8_t> tln, Exchange exchange,
                                         SubscriberIndex k) {
    return TlnImage(tln).record(exchange, k).bytes();
}

bool readSubscribers(LinkJob& job) {
    AppContext& context = *job.context;
    const std::span<const std::uint8_t> cfg(context.configuration.content);
    Bytes scratch = context.subscribers.content;
    const std::span<std::uint8_t> tln(scratch);
    FillSubscriberDefaults(TlnImage(tln), ConstCfgImage(cfg));

    std::size_t requested = 0;
    LinkResult last;
    for (Exchange exchange : {Exchange::A, Exchange::B}) {
        if (exchange == Exchange::B && !networked(cfg))
            break;
        const std::uint8_t type =
            kBlockSubscriber + (exchange == Exchange::B ? kExchangeBTypes : 0);
        for (SubscriberIndex k = 0; k < kSubscriberCount && last == LINK_OK; ++k) {
            if (!subscriberPresent(cfg, exchange, k))
                continue;
            last = readBlock(job, type, k, subscriberRecord(tln, exchange, k),
                             subscriberText(exchange, k));
            ++requested;
        }
        if (last != LINK_OK)
            break;
    }
    // A record the exchange answered with a status ends the read like any other failure: the
    // records behind it were never asked for, and defaults must not pass for the exchange's.
    const bool read = requested > 0 && last == LINK_OK;
    if (read) {
        std::copy(scratch.begin(), scratch.end(), context.subscribers.content.begin());
        context.subscribers.setSource(DataSet::kSourceExchange);
    }
    disconnect(job);
    return last == LINK_OK;
}

bool writeSubscribers(LinkJob& job) {
    AppContext& context = *job.context;
    const std::span<const std::uint8_t> cfg(context.configuration.content);
    const std::span<std::uint8_t> tln(context.subscribers.content);
    bool written = true;
    for (Exchange exchange : {Exchange::A, Exchange::B}) {
        if (exchange == Exchange::B && !networked(cfg))
            break;
        const std::uint8_t type =
            kBlockSubscriber + kWriteTypes + (exchange == Exchange::B ? kExchangeBTypes : 0);
        for (SubscriberIndex k = 0; k < kSubscriberCount && written; ++k) {
            if (!subscriberPresent(cfg, exchange, k))
                continue;
            written =
                writeBlock(job, type, k,
                           subscriberRecord(tln, exchange, k).subspan(1, kSubscriberWriteSize),
                           subscriberText(exchange, k)) == LINK_OK;
        }
        if (!written)
            break;
    }
    disconnect(job);
    return written;
}

// A subscriber read started together with the configuration read it needs must not overtake
// it at the port mutex, or it would find no configuration and end without reading anything.
bool acquireAfterConfigurationRead(LinkJob& job) {
    LinkState& state = job.context->linkState;
    while (LinkAcquire(job)) {
        // Reset before the look: an end that comes after it posts again and cuts the wait short.
        state.jobEnded.reset();
        if ((state.load() & LINK_JOB_READ_CONFIGURATION) == 0)
            return true;
        LinkRelease(job);
        state.jobEnded.wait(kConfigurationReadWaitMs);
    }
    return false;
}

bool runBlocks(LinkJob& job, std::uint8_t speedDialSource) {
    switch (job.tag) {
    case TAG_READ_CONFIGURATION:
        return readConfiguration(job);
    case TAG_WRITE_CONFIGURATION:
        return writeConfiguration(job);
    case TAG_READ_SPEED_DIAL:
        return readSpeedDial(job, speedDialSource);
    case TAG_WRITE_SPEED_DIAL:
        return writeSpeedDial(job);
    case TAG_READ_SUBSCRIBERS:
        return readSubscribers(job);
    case TAG_WRITE_SUBSCRIBERS:
        return writeSubscribers(job);
    default:
        return false;
    }
}

} // namespace

const TransferKind* FindTransfer(std::uint32_t tag) {
    for (const TransferKind& kind : kTransfers) {
        if (kind.tag == tag)
            return &kind;
    }
    return nullptr;
}

const TransferKind* FindTransferByTitle(std::string_view title) {
    for (const TransferKind& kind : kTransfers) {
        if (kind.title == title)
            return &kind;
    }
    return nullptr;
}

DataSet& DataSetOf(AppContext& context, DataSetKind kind) {
    switch (kind) {
    case DataSetKind::SpeedDial:
        return context.speedDial;
    case DataSetKind::Subscribers:
        return context.subscribers;
    case DataSetKind::Configuration:
        break;
    }
    return context.configuration;
}

const DataSet& DataSetOf(const AppContext& context, DataSetKind kind) {
    return DataSetOf(const_cast<AppContext&>(context), kind);
}

bool IsFrameProgressText(std::string_view text) {
    return text == kProgressPortOpened || text == kProgressConnected ||
           text == kProgressDisconnected || text == kProgressPortClosed;
}

TransferResult RunTransferJob(LinkJob& job, const PortTiming& timing) {
    TransferResult result;
    result.tag = job.tag;
    const TransferKind* kind = FindTransfer(job.tag);
    if (!kind) {
        LinkEndJob(job, true);
        return result;
    }
    AppContext& context = *job.context;
    const std::uint8_t speedDialSource = context.speedDial.source();

    const bool acquired =
        kind->tag == TAG_READ_SUBSCRIBERS ? acquireAfterConfigurationRead(job) : LinkAcquire(job);
    if (acquired) {
        // Without a configuration there is nothing that tells which subscribers exist.
        const bool runs = kind->tag != TAG_READ_SUBSCRIBERS ||
                          context.configuration.source() != DataSet::kSourceNone;
        if (runs) {
            ShowProgress(kind->title, job, true);
            job.port = LinkOpenPort(context, kConfigPort, kLinkReadSeconds, timing);
            if (job.port) {
                progress(job, kProgressPortOpened);
                if (ReportLinkResult(job, LinkConnect(job, kind->sessionMode)).ok()) {
                    progress(job, kProgressConnected);
                    result.completed = runBlocks(job, speedDialSource);
                }
                LinkClosePort(context, std::move(job.port));
                progress(job, kProgressPortClosed);
            }
        }
        LinkRelease(job);
    }
    LinkEndJob(job, !kind->write);
    return result;
}

std::size_t PlannedTransferBlocks(std::uint32_t tag, const AppContext& context) {
    const std::span<const std::uint8_t> cfg(context.configuration.content);
    switch (tag) {
    case TAG_READ_CONFIGURATION:
        // While the read runs, the image it fills is its own, not the data set's.
        if (const std::size_t running = context.linkState.configurationReadBlocks; running != 0)
            return running;
        return plannedConfigurationReadBlocks(cfg);
    case TAG_WRITE_CONFIGURATION:
        return writeBlocks(Exchange::A).size() +
               (networked(cfg) ? writeBlocks(Exchange::B).size() : 0);
    case TAG_READ_SPEED_DIAL:
    case TAG_WRITE_SPEED_DIAL:
        return kSpeedDialLists + 2;
    case TAG_READ_SUBSCRIBERS:
    case TAG_WRITE_SUBSCRIBERS:
        return presentSubscribers(cfg, Exchange::A) +
               (networked(cfg) ? presentSubscribers(cfg, Exchange::B) : 0);
    default:
        return 0;
    }
}

} // namespace orvel
