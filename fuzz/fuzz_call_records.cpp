// Records as a record file holds them, of any of the three kinds: decoded into calls, the calls
// into rows, texts and exports. A logged call's 46 bytes decode and encode to themselves.

#include "CallsFuzz.h"

using namespace orvel;
using orvel::fuzz::FuzzInput;
using orvel::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    static constexpr CallListKind kKinds[] = {CallListKind::CALLS_LOG, CallListKind::CALLS_1000,
                                              CallListKind::CALLS_75};
    const CallListKind kind = kKinds[input.byte() % 3];
    const std::vector<std::uint8_t> nameBytes = input.piece(40);
    const std::string name(nameBytes.begin(), nameBytes.end());
    const std::span<const std::uint8_t> records = input.rest();

    const std::size_t recordSize = FileRecordSize(kind);
    std::vector<CallEntry> entries;
    for (std::size_t at = 0; at + recordSize <= records.size(); at += recordSize) {
        const auto record = records.subspan(at, recordSize);
        (void)IsFaultyFileRecord(kind, record);
        const auto number = static_cast<std::uint32_t>(entries.size());
        const CallEntry entry = FileRecordToEntry(kind, record, number);
        Require(entry.recordNumber == number);
        if (kind == CallListKind::CALLS_LOG) {
            CallEntry stored = entry;
            stored.recordNumber = LoadLe32(record.data() + CallEntry::kRecordNumber);
            const auto bytes = stored.toBytes();
            Require(std::equal(bytes.begin(), bytes.end(), record.begin()));
        }
        entries.push_back(entry);
    }
    (void)KindsForFileSize(records.size());
    fuzz::CheckRowsAndExports(kind, entries, name);
    return 0;
}
