/*
 * Maps a block type and an index to a stretch of the exchange's memory and copies bytes out of it
 * or into it. Both directions first check the type, then serve the system-wide blocks directly and
 * hand the others to one of two units. A write type is first turned into the matching read type,
 * so reads and writes use the same block constants. A refusal comes back as nullopt or false, and
 * a refused write has changed nothing.
 */
#include "SimBlocks.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace orvel::sim {

namespace {

// The subscriber block is tested apart from the range, so a type lying between the control
// contacts and the subscriber block does not count as one of exchange B.
bool IsExchangeBType(std::uint8_t readType) {
    return (readType >= kExchangeBOffset && readType <= kExchangeBOffset + kBlockControlContacts) ||
           readType == kExchangeBOffset + kBlockSubscriber;
}

// The exchange a configuration block belongs to; B only while the system is networked.
template <typename Memory>
auto UnitOf(Memory& memory, std::uint8_t readType) -> decltype(&memory.a) {
    // Memory is deduced as const for reads and non-const for writes, so the returned unit pointer
    // carries the same constness.
    if (!IsExchangeBType(readType)) {
        return &memory.a;
    }
    // Null makes both callers refuse the request, so B's blocks can be neither read nor written
    // until the system is networked.
    return memory.networked() ? &memory.b : nullptr;
}

// Folds a type of exchange B onto the matching type of exchange A, so one switch serves both
// units. UnitOf must get the unfolded type, because the folded one no longer tells which exchange
// was meant.
std::uint8_t BaseType(std::uint8_t readType) {
    return IsExchangeBType(readType) ? static_cast<std::uint8_t>(readType - kExchangeBOffset)
                                     : readType;
}

// Nothing is checked against the end of the source. The default count is the whole array whatever
// the offset, so a caller with a non-zero offset has to pass a count as well.
template <typename Container>
Bytes Copy(const Container& source, std::size_t offset = 0,
           std::size_t count = std::tuple_size_v<Container>) {
    return Bytes(source.begin() + static_cast<std::ptrdiff_t>(offset),
                 source.begin() + static_cast<std::ptrdiff_t>(offset + count));
}

// Joins up to perFrame records starting at record number first. With 10 records and 4 per frame,
// first 8 gives records 8 and 9, and first 10 gives empty data. That is an answer and not a
// refusal, so a reader can step past the end of the store.
template <typename Store>
Bytes StoreSlice(const Store& store, unsigned first, std::size_t perFrame) {
    Bytes data;
    for (std::size_t i = first; i < store.size() && i < first + perFrame; ++i) {
        data.insert(data.end(), store[i].begin(), store[i].end());
    }
    return data;
}

// Blocks without an index are asked for with index 0.
std::optional<Bytes> Unindexed(unsigned index, Bytes data) {
    if (index != 0) {
        return std::nullopt;
    }
    return data;
}

// The index counts entries, not lists or bytes, and has to be the first entry of a list. The read
// then copies a whole list without a bounds check, so the total must stay a whole number of lists.
bool IsSpeedDialIndex(unsigned index) {
    return index % kSpeedDialListEntries == 0 && index < kSpeedDialEntries;
}

// Expects the type already folded by BaseType. For the three indexed blocks the index is a port or
// subscriber number; the others accept index 0 only.
std::optional<Bytes> ReadUnitBlock(const ExchangeUnit& unit, std::uint8_t base, unsigned index) {
    const bool indexed =
        base == kBlockConnection || base == kBlockMsnAssignment || base == kBlockSubscriber;
    if (!indexed && index != 0) {
        return std::nullopt;
    }
    switch (base) {
    case kBlockConnection: {
        // The limit is the size of the port table and not portCount, so a port beyond the fitted
        // ones is still answered.
        if (index >= kMaxPorts) {
            return std::nullopt;
        }
        // The reply starts with the unit's port count, which is not part of the port's own bytes.
        // A connection write does not carry it, so read and write layouts differ by this byte.
        Bytes data{static_cast<std::uint8_t>(unit.portCount)};
        const Bytes setup = Copy(unit.ports[index], 0, kPortSetupSize);
        data.insert(data.end(), setup.begin(), setup.end());
        return data;
    }
    case kBlockMsnAssignment:
        if (index >= kMaxPorts) {
            return std::nullopt;
        }
        return Copy(unit.ports[index], kPortSetupSize, kMsnAssignmentSize);
    case kBlockNumberPlan:
        return Copy(unit.numberPlan);
    case kBlockPermissions:
        return Copy(unit.permissions);
    case kBlockDistribution:
        return Copy(unit.distribution);
    case kBlockChargeSettings:
        return Copy(unit.chargeSettings);
    case kBlockControlContacts:
        return Copy(unit.controlContacts);
    case kBlockSubscriber:
        // Also guards the array access below, so hasSubscriber has to refuse an index beyond the
        // table.
        if (!unit.hasSubscriber(index)) {
            return std::nullopt;
        }
        return Copy(unit.subscribers[index]);
    default:
        return std::nullopt;
    }
}

// Takes data of exactly the expected length and checks everything before copying, so a refused
// write leaves the target as it was.
template <std::size_t N>
bool Store(std::array<std::uint8_t, N>& target, std::size_t offset,
           std::span<const std::uint8_t> data, std::size_t expected) {
    if (data.size() != expected || offset + expected > N) {
        return false;
    }
    std::copy(data.begin(), data.end(), target.begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

// Handles two payload forms: blocks without an address use the whole payload as data, the other
// three take byte 0 as port or subscriber number and the rest as data.
bool WriteUnitBlock(ExchangeUnit& unit, std::uint8_t base, std::span<const std::uint8_t> payload) {
    const bool addressed =
        base == kBlockConnection || base == kBlockMsnAssignment || base == kBlockSubscriber;
    if (!addressed) {
        switch (base) {
        case kBlockNumberPlan:
            return Store(unit.numberPlan, 0, payload, kNumberPlanSize);
        case kBlockPermissions:
            return Store(unit.permissions, 0, payload, kPermissionsSize);
        case kBlockDistribution:
            return Store(unit.distribution, 0, payload, kDistributionSize);
        case kBlockChargeSettings:
            return Store(unit.chargeSettings, 0, payload, kChargeSettingsSize);
        case kBlockControlContacts:
            return Store(unit.controlContacts, 0, payload, kControlContactsSize);
        default:
            return false;
        }
    }
    // Must come before payload[0] and subspan(1), which both need at least one byte.
    if (payload.empty()) {
        return false;
    }
    const std::size_t address = payload[0];
    const auto data = payload.subspan(1);
    switch (base) {
    case kBlockConnection:
        // The port count is the hardware's; a connection write starts with the setup bytes and
        // runs on into the MSN assignment, which the MSN write then completes.
        return address < kMaxPorts && Store(unit.ports[address], 0, data, kConnectionWriteSize);
    case kBlockMsnAssignment:
        // Starts right behind the setup bytes, in the area a connection write reaches into. A
        // connection write sent after this one therefore replaces the start of the assignment
        // again.
        return address < kMaxPorts &&
               Store(unit.ports[address], kPortSetupSize, data, kMsnWriteSize);
    case kBlockSubscriber:
        // Byte 0 (the slot kind) is the exchange's own; the write brings bytes 1..123.
        return unit.hasSubscriber(address) &&
               Store(unit.subscribers[address], 1, data, kSubscriberWriteSize);
    default:
        return false;
    }
}

// A delete write: address 0 and nothing but zero bytes.
bool IsDeleteWrite(std::span<const std::uint8_t> payload, std::size_t dataSize) {
    // The address byte counts too: for a data size of 10 the payload must be 11 zero bytes.
    return payload.size() == 1 + dataSize &&
           std::all_of(payload.begin(), payload.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace

// Passing this test does not mean the read succeeds: ReadBlock can still refuse the index, an
// unhandled type or a block of exchange B.
bool IsReadBlockType(std::uint8_t type) {
    return type <= kBlockSubscriber || type == kBlockChargeStore || type == kBlockIncomingStore ||
           IsExchangeBType(type) || type == kBlockVersion || type == kBlockEpromChecksum ||
           type == kBlockEepromChecksum || type == kBlockProtocolLog;
}

bool IsWriteBlockType(std::uint8_t type) {
    // Keeps the subtraction below from wrapping: type 0x05 less 0x20 would become 0xE5 in a byte.
    if (type < kWriteOffset) {
        return false;
    }
    const auto read = static_cast<std::uint8_t>(type - kWriteOffset);
    // The version, both checksums and the protocol log are not listed, as they can only be read.
    return read <= kBlockSubscriber || read == kBlockChargeStore || read == kBlockIncomingStore ||
           IsExchangeBType(read);
}

std::optional<Bytes> ReadBlock(const ExchangeMemory& memory, std::uint8_t type, unsigned index,
                               bool wideIndex) {
    const bool store = type == kBlockChargeStore || type == kBlockIncomingStore;
    // The two record stores need the 2-byte index and the other blocks the short one; the wrong
    // width is refused even if the number would fit.
    if (!IsReadBlockType(type) || wideIndex != store) {
        return std::nullopt;
    }
    switch (type) {
    case kBlockChargeStore:
        return StoreSlice(memory.chargeStore, index, kChargeRecordsPerFrame);
    case kBlockIncomingStore:
        return StoreSlice(memory.incomingStore, index, kIncomingRecordsPerFrame);
    case kBlockSpeedDial:
        if (!IsSpeedDialIndex(index)) {
            return std::nullopt;
        }
        return Copy(memory.speedDial, index * kSpeedDialEntrySize, kSpeedDialListSize);
    case kBlockLocalArea:
        return Unindexed(index, Copy(memory.localArea));
    case kBlockBarred:
        return Unindexed(index, Copy(memory.barred));
    case kBlockSignalling:
        return Unindexed(index, Copy(memory.signalling));
    case kBlockVersion: {
        // A text longer than one frame's data is cut, since this block has no index to fetch the
        // rest with.
        const std::size_t size = std::min(memory.versionText.size(), kMaxFrameData);
        return Unindexed(index,
                         Bytes(memory.versionText.begin(),
                               memory.versionText.begin() + static_cast<std::ptrdiff_t>(size)));
    }
    case kBlockEpromChecksum:
    case kBlockEepromChecksum: {
        Bytes data(kChecksumReplySize);
        // The checksum goes into the first two bytes, low byte first.
        WriteLe16(data, 0,
                  type == kBlockEpromChecksum ? memory.epromChecksum : memory.eepromChecksum());
        return Unindexed(index, std::move(data));
    }
    case kBlockProtocolLog:
        return Unindexed(index, Copy(memory.protocolLog));
    default: {
        // What is left belongs to a unit. UnitOf picks it from the full type, then BaseType
        // reduces the type for the shared switch.
        const auto* unit = UnitOf(memory, type);
        return unit ? ReadUnitBlock(*unit, BaseType(type), index) : std::nullopt;
    }
    }
}

bool WriteBlock(ExchangeMemory& memory, std::uint8_t type, std::span<const std::uint8_t> payload) {
    if (!IsWriteBlockType(type)) {
        return false;
    }
    const auto read = static_cast<std::uint8_t>(type - kWriteOffset);
    switch (read) {
    case kBlockLocalArea:
        return Store(memory.localArea, 0, payload, kShortListSize);
    case kBlockBarred:
        return Store(memory.barred, 0, payload, kShortListSize);
    case kBlockSignalling:
        return Store(memory.signalling, 0, payload, kSignallingSize);
    case kBlockSpeedDial:
        // The address byte is an entry number, scaled here to a byte offset. The empty test must
        // stay first, because the later operands read payload[0].
        return !payload.empty() && IsSpeedDialIndex(payload[0]) &&
               Store(memory.speedDial, payload[0] * kSpeedDialEntrySize, payload.subspan(1),
                     kSpeedDialListSize);
    case kBlockChargeStore:
        // Single records cannot be written. The one accepted write is the delete form, and it
        // empties the whole store.
        if (!IsDeleteWrite(payload, kChargeDeleteSize)) {
            return false;
        }
        memory.chargeStore.clear();
        return true;
    case kBlockIncomingStore:
        if (!IsDeleteWrite(payload, kIncomingDeleteSize)) {
            return false;
        }
        memory.incomingStore.clear();
        return true;
    default:
        break;
    }
    auto* unit = UnitOf(memory, read);
    return unit != nullptr && WriteUnitBlock(*unit, BaseType(read), payload);
}

} // namespace orvel::sim
